// A mod's field read through the Lua bridge (h.x in Lua: the instance
// metatable's var_get, a script request through the bridge block, the
// game's answer and the resume) against the same read done directly from
// compiled code (the variable's slot of the instance, copied out).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/object_model.h"
#include "library.h"
#include "ratio_reporter.h"

namespace {

std::vector<uint8_t> g_block(65536);

uint32_t GetU32(size_t at) {
  uint32_t v;
  std::memcpy(&v, &g_block[at], 4);
  return v;
}

// The game's side of one var_get request: the instance's variable by name.
void Serve(VXObjectBase* instance, const std::map<std::string, int32_t>& slots) {
  // Request: script, count, then the id (tag 4) and the name (tag 5).
  size_t at = 8 + 9 + 1;
  const std::string name(reinterpret_cast<const char*>(&g_block[at]));
  const SValue* value = instance->GetSlot(slots.at(name));
  const uint32_t one = 1;
  std::memcpy(&g_block[0], &one, 4);
  g_block[4] = 4;
  std::memcpy(&g_block[5], &value->real, 8);
}

void LuaVarGet(benchmark::State& state) {
  VXObjectBase* instance = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  SValue* x = instance->GetSlot(3);
  x->kind = VALUE_REAL;
  x->real = 12.5;
  const std::map<std::string, int32_t> slots = {{"x", 3}};
  luabridge_init_raw(reinterpret_cast<const char*>(g_block.data()));
  const double lua = lua_state_create();
  std::ifstream in(VD_PRELUDE_PATH);
  const std::string prelude((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lua_add_code_raw(lua, prelude.c_str());
  lua_add_code_raw(lua, "function read(id) instance_add_metatable(id) return id.x end");
  double sum = 0;
  for (auto _ : state) {
    // The argument list: one real, the instance id.
    const uint32_t count = 1;
    const double id = 100001;
    std::memcpy(&g_block[0], &count, 4);
    g_block[4] = 4;
    std::memcpy(&g_block[5], &id, 8);
    double status = lua_call_raw(lua, "read");
    while (status == 1) {
      Serve(instance, slots);
      status = luabridge_continue();
    }
    double result;
    std::memcpy(&result, &g_block[5], 8);
    sum += result;
  }
  benchmark::DoNotOptimize(sum);
  if (GetU32(0) != 1 || sum != 12.5 * static_cast<double>(state.iterations())) state.SkipWithError("wrong result");
  instance->Release();
  VXObjectBase::FlushPool();
}

void DirectGet(benchmark::State& state) {
  VXObjectBase* instance = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  SValue* x = instance->GetSlot(3);
  x->kind = VALUE_REAL;
  x->real = 12.5;
  VXObjectBase* const target = instance;
  for (auto _ : state) {
    SValue copy;
    Value_Copy(&copy, target->GetSlot(3));
    benchmark::DoNotOptimize(copy);
    Value_Free(&copy);
  }
  instance->Release();
  VXObjectBase::FlushPool();
}

BENCHMARK(LuaVarGet);
BENCHMARK(DirectGet);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RatioRow rows[] = {{"instance field read", "LuaVarGet", "DirectGet"}};
  PrintRatioTable(reporter, 22, "Lua / direct", 14, rows, 1);
  benchmark::Shutdown();
  return 0;
}
