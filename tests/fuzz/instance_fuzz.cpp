// Fuzz target: an instance record of a saved game read into a blank
// instance of the small game (joined to its object's lists or not), its
// box and collisions computed, written back and read again alike.
#include <cstdint>

#include "core/instance.h"
#include "fuzz_support.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzWorld_Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool join = (data[0] & 1) != 0;
  InputBuffer input(data + 1, size - 1);
  CInstance read(0.0f, 0.0f, 0, 0, false);
  if (read.Deserialise(input.get(), join)) {
    read.ComputeBoundingBox(false);
    (void)read.CollisionPoint(read.x, read.y, true);
    (void)read.CollisionRectangle(read.x - 8, read.y - 8, read.x + 8, read.y + 8, true);
    Buffer_Standard first(0, eBuffer_Grow, 1), second(0, eBuffer_Grow, 1);
    read.Serialise(&first);
    first.Seek(eSeek_Start, 0);
    CInstance again(0.0f, 0.0f, 0, 0, false);
    FUZZ_CHECK(again.Deserialise(&first, false));
    again.Serialise(&second);
    FUZZ_CHECK(Fuzz_Bytes(&first) == Fuzz_Bytes(&second));
  }
  return 0;
}
