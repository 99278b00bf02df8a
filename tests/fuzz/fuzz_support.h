// Shared pieces of the libFuzzer targets: quiet consoles and error hooks,
// a check that makes a broken promise a finding, and a binary buffer over
// the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "storage/buffer.h"

// Every console silent, run-time errors reported nowhere and never ending
// the process (a reader's refusal is no finding; a crash, a leak, a hang or
// a huge allocation is).
void Fuzz_Quiet();

// A broken promise of the code under test: report and abort, so that the
// fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

// A fixed buffer over a copy of the input of exactly its size, so that a
// read past the end is caught.
class InputBuffer {
 public:
  InputBuffer(const uint8_t* data, size_t size)
      : m_bytes(data, data + size), m_buffer(m_bytes.empty() ? nullptr : m_bytes.data(), int32_t(size), eBuffer_Fixed,
                                             1, false) {}
  IBuffer* get() { return &m_buffer; }

 private:
  std::vector<uint8_t> m_bytes;
  Buffer_Standard m_buffer;
};

// The bytes a buffer holds up to its used size.
std::vector<uint8_t> Fuzz_Bytes(IBuffer* buffer);
