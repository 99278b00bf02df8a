// Fuzz target: a room record of a saved game read into a fresh room of the
// small game, written back and read again alike, then freed.
#include <cstdint>

#include "data/room.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "run/room_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzWorld_Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBuffer input(data, size);
  auto* room = new CRoom();
  if (room->Deserialise(input.get(), false)) {
    Buffer_Standard first(0, eBuffer_Grow, 1), second(0, eBuffer_Grow, 1);
    room->Serialise(&first);
    first.Seek(eSeek_Start, 0);
    auto* again = new CRoom();
    FUZZ_CHECK(again->Deserialise(&first, false));
    again->Serialise(&second);
    FUZZ_CHECK(Fuzz_Bytes(&first) == Fuzz_Bytes(&second));
    Run_DeleteRoomWithoutEvents(again);
  }
  Run_DeleteRoomWithoutEvents(room);
  return 0;
}
