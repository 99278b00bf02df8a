// A byte buffer with the typed writes and reads the runtime core uses,
// little-endian, bounds-checked: a read past the end fails and moves
// nothing. Reads give the value kinds the real buffers give (int32 for s32,
// int64 for u32 and u64, numbers for f32 and f64). Size and used size are
// the bytes held; the type is eBuffer_Grow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ibuffer.h"

class FakeBuffer : public IBuffer {
 public:
  int Write(int type, SValue* value) override;
  bool Read(int type, SValue* value) override;
  // Moves the read and the write position together.
  int32_t Seek(int base, int32_t offset) override;
  int32_t Tell() const override {
    return static_cast<int32_t>(writePosition < bytes.size() ? writePosition : bytes.size());
  }
  // Fixed-size number types inside the bytes only; no wrap.
  void Peek(int32_t offset, int type, SValue* value) override;
  void Poke(int32_t offset, int type, SValue* value) override;
  bool Resize(int32_t size) override;
  // Written like the typed writes; read from the read position.
  int32_t WriteBlock(const void* data, int32_t elementSize, int32_t count) override;
  int32_t ReadBlock(void* destination, int32_t elementSize, int32_t count) override;
  int32_t GetSize() const override { return static_cast<int32_t>(bytes.size()); }
  int32_t GetUsedSize() const override { return static_cast<int32_t>(bytes.size()); }
  uint8_t* GetData() override { return bytes.data(); }
  int GetType() const override { return eBuffer_Grow; }

  // Appends raw bytes (for building broken records).
  void PutInt32(int32_t number);
  void PutDouble(double number);
  // For reading back what was written: the next `size` bytes (1 to 8) from
  // the read position as a little-endian number, moving past them. A read
  // past the end fails the test, gives 0 and moves past the end.
  uint64_t TakeBits(size_t size);

  std::vector<uint8_t> bytes;
  size_t position = 0;       // read position
  // Writes append, except after a seek inside the data: they then
  // overwrite from there.
  static constexpr size_t kAppend = static_cast<size_t>(-1);
  size_t writePosition = kAppend;

 private:
  template <class T>
  void Put(T number);
};
