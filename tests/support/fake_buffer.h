// A byte buffer with the typed writes and reads the runtime core uses,
// little-endian, bounds-checked: a read past the end fails and moves
// nothing.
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

  // Appends raw bytes (for building broken records).
  void PutInt32(int32_t number);
  void PutDouble(double number);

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
