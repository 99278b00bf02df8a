// Costs of the value operations compiled code does most: copying and
// freeing a string value (a count change, no text copied) against copying a
// std::string of the same length, and element writes into arrays, in place
// by the owner and with the copy-on-write clone by a sharer, against a
// std::vector copy and write.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/value.h"

namespace {

SValue Undefined() {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  return value;
}

SValue Number(double d) {
  SValue value = Undefined();
  value.kind = VALUE_REAL;
  value.real = d;
  return value;
}

void BM_StringValueCopyFree(benchmark::State& state) {
  std::string text(static_cast<size_t>(state.range(0)), 's');
  SValue source = Undefined();
  Value_SetString(&source, text.c_str());
  SValue copy = Undefined();
  for (auto _ : state) {
    Value_Copy(&copy, &source);
    benchmark::DoNotOptimize(copy.str);
    Value_Free(&copy);
    benchmark::ClobberMemory();
  }
  Value_Free(&source);
}
BENCHMARK(BM_StringValueCopyFree)->Arg(8)->Arg(64)->Arg(1024);

void BM_StdStringCopy(benchmark::State& state) {
  std::string text(static_cast<size_t>(state.range(0)), 's');
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StdStringCopy)->Arg(8)->Arg(64)->Arg(1024);

// The owner writes one element of its array in place.
void BM_ArrayWriteByOwner(benchmark::State& state) {
  const int32_t length = static_cast<int32_t>(state.range(0));
  SValue array = Undefined();
  for (int32_t i = 0; i < length; ++i) {
    SValue item = Number(i);
    Value_AssignIndexed(&array, &item, i);
  }
  int32_t at = 0;
  for (auto _ : state) {
    SValue item = Number(at);
    Value_AssignIndexed(&array, &item, at);
    at = at + 1 == length ? 0 : at + 1;
    benchmark::ClobberMemory();
  }
  Value_Free(&array);
}
BENCHMARK(BM_ArrayWriteByOwner)->Arg(16)->Arg(1000);

// A sharer takes the array, writes one element (cloning it) and lets go.
void BM_ArrayWriteCopyOnWrite(benchmark::State& state) {
  const int32_t length = static_cast<int32_t>(state.range(0));
  SValue owner = Undefined();
  for (int32_t i = 0; i < length; ++i) {
    SValue item = Number(i);
    Value_AssignIndexed(&owner, &item, i);
  }
  SValue sharer = Undefined();
  for (auto _ : state) {
    Value_AssignIndexed(&sharer, &owner, ARRAY_INDEX_WHOLE);
    SValue item = Number(-1);
    Value_AssignIndexed(&sharer, &item, 0);
    benchmark::DoNotOptimize(sharer.arr);
    Value_Free(&sharer);
    sharer = Undefined();
    benchmark::ClobberMemory();
  }
  Value_Free(&owner);
}
BENCHMARK(BM_ArrayWriteCopyOnWrite)->Arg(16)->Arg(1000);

void BM_StdVectorCopyAndWrite(benchmark::State& state) {
  std::vector<double> owner(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < owner.size(); ++i) owner[i] = static_cast<double>(i);
  for (auto _ : state) {
    std::vector<double> copy = owner;
    copy[0] = -1;
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StdVectorCopyAndWrite)->Arg(16)->Arg(1000);

}  // namespace
