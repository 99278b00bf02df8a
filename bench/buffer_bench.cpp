// buffer_write of 4,096 values in a loop, as a script calls it (through the
// registry, a fresh argument list each call), against memcpy of the same
// bytes: u8 (4 KB) and f32 (16 KB) into a fixed buffer and into a grow
// buffer that starts at one byte and doubles. After the runs a table gives
// buffer_write time / memcpy time per workload (how many times slower the
// scripted writes are).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/value.h"
#include "ratio_reporter.h"
#include "storage/buffer.h"
#include "storage/buffer_functions.h"

namespace {

constexpr int kValues = 4096;

int32_t WriteId() {
  static const int32_t id = [] {
    Buffer_InitFunctions();
    int32_t found = -1;
    Function_ResolveName("buffer_write", &found);
    return found;
  }();
  return id;
}

SValue Real(double number) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_REAL;
  value.real = number;
  return value;
}

void ScriptWrites(benchmark::State& state, int type, int bufferType) {
  const int32_t id = WriteId();
  const int32_t size = bufferType == eBuffer_Grow ? 1 : kValues * Buffer_TypeSize(type);
  for (auto _ : state) {
    const int32_t index = Buffer_Create(size, bufferType, 1);
    SValue result = Real(0);
    for (int i = 0; i < kValues; ++i) {
      SValue args[3] = {Real(index), Real(type), Real(i & 0xff)};
      SValue* pointers[3] = {&args[0], &args[1], &args[2]};
      Function_CallByIndex(nullptr, nullptr, &result, 3, id, pointers);
    }
    benchmark::DoNotOptimize(Buffer_At(index)->GetData());
    Buffer_Free(index);
  }
}

void Memcpy(benchmark::State& state, int type) {
  const size_t bytes = static_cast<size_t>(kValues) * static_cast<size_t>(Buffer_TypeSize(type));
  std::vector<uint8_t> from(bytes, 7), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

void WriteU8Fixed(benchmark::State& state) { ScriptWrites(state, eBuffer_U8, eBuffer_Fixed); }
void WriteU8Grow(benchmark::State& state) { ScriptWrites(state, eBuffer_U8, eBuffer_Grow); }
void WriteF32Fixed(benchmark::State& state) { ScriptWrites(state, eBuffer_F32, eBuffer_Fixed); }
void WriteF32Grow(benchmark::State& state) { ScriptWrites(state, eBuffer_F32, eBuffer_Grow); }
void MemcpyU8(benchmark::State& state) { Memcpy(state, eBuffer_U8); }
void MemcpyF32(benchmark::State& state) { Memcpy(state, eBuffer_F32); }

BENCHMARK(WriteU8Fixed);
BENCHMARK(WriteU8Grow);
BENCHMARK(WriteF32Fixed);
BENCHMARK(WriteF32Grow);
BENCHMARK(MemcpyU8);
BENCHMARK(MemcpyF32);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RatioRow rows[] = {
      {"u8 x 4,096, fixed buffer", "WriteU8Fixed", "MemcpyU8"},
      {"u8 x 4,096, grow buffer from 1 byte", "WriteU8Grow", "MemcpyU8"},
      {"f32 x 4,096, fixed buffer", "WriteF32Fixed", "MemcpyF32"},
      {"f32 x 4,096, grow buffer from 1 byte", "WriteF32Grow", "MemcpyF32"},
  };
  PrintRatioTable(reporter, 40, "buffer_write / memcpy", 24, rows, 1);
  Buffer_DeleteAll();
  Function_FreeAll();
  benchmark::Shutdown();
  return 0;
}
