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

  // Appends raw bytes (for building broken records).
  void PutInt32(int32_t number);
  void PutDouble(double number);

  std::vector<uint8_t> bytes;
  size_t position = 0;  // read position
};
