// Built-in calls by the three roads compiled code and the interpreter take:
// abs and point_direction called directly (their direct-call forms), by
// function number (Function_CallByIndex, as compiled code calls a built-in
// it has no direct form for) and from bytecode (the interpreter's call of a
// built-in, its argument pushes and the pop of its result included; 1,000
// calls in one body). After the runs a table gives each road's time per
// call as a ratio to the direct form's, from the fastest repetition (run
// with --benchmark_repetitions=N for steadier ratios).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/function_call.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "gamedata/writer.h"
#include "vmasm/vmasm.h"

namespace {

// Shared by the body builder, the item counts and the reporter's division, so a body's length and
// the per-call time stay in step when it changes.
constexpr int kCallsPerBody = 1000;

SValue Number(double x) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_REAL;
  value.real = x;
  return value;
}

// Looks in the registry that Setup fills, so callers go through TheSetup() first.
int32_t IdOf(const char* name) {
  int32_t id = -1;
  Function_ResolveName(name, &id);
  return id;
}

// The families registered once, and two bodies of 1,000 calls each.
class Setup {
 public:
  // The registration comes before the two Make calls because the resolver looks up each built-in's
  // number while the text is assembled.
  Setup() : m_assembler(m_writer, Resolver()) {
    Math_InitFunctions();
    g_RunnerCompiledCode = false;
    std::string abs, direction;
    for (int i = 0; i < kCallsPerBody; ++i) {
      // Each call pops its own result, so the stack is back at its starting depth before the next
      // of the 1,000.
      abs += "push.d -2.5\nconv.d.v\ncall.i abs(argc=1)\npopz.v\n";
      // Arguments are pushed last to first: 4, 3, 2, 1 here is point_direction(1, 2, 3, 4), the
      // same call the other two roads make.
      direction += "push.d 4\nconv.d.v\npush.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\n"
                   "call.i point_direction(argc=4)\npopz.v\n";
    }
    absBody = Make(abs + "exit.i\n", "vdl_Script_abs");
    directionBody = Make(direction + "exit.i\n", "vdl_Script_direction");
  }
  ~Setup() { m_codes.clear(); }
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  // Borrowed pointers: m_codes owns both bodies, and they live as long as the Setup.
  CCode* absBody = nullptr;
  CCode* directionBody = nullptr;

 private:
  // Static because it runs in the constructor's initializer list, before m_assembler exists; it
  // touches no member.
  static vmasm::Resolver Resolver() {
    vmasm::Resolver resolver;
    resolver.function = [](std::string_view name) -> std::optional<int32_t> {
      const int32_t id = IdOf(std::string(name).c_str());
      // An unknown name becomes an empty result instead of a call to number -1.
      if (id < 0) return std::nullopt;
      return id;
    };
    return resolver;
  }

  CCode* Make(const std::string& text, const char* name) {
    const vmasm::AssembleResult assembled = m_assembler.Assemble(text, name);
    if (!assembled.ok()) {
      std::fprintf(stderr, "%s: %s", name, assembled.ErrorText().c_str());
      std::abort();
    }
    const vmasm::Body& body = m_assembler.bodies()[static_cast<size_t>(assembled.code_index)];
    auto code = std::make_unique<CCode>(-1, 0);
    // The body gets its own copy of the bytecode, so it does not lean on the assembler's storage
    // when the next text is assembled.
    auto* bytes = static_cast<uint8_t*>(VD_MALLOC(body.bytecode.size()));
    std::memcpy(bytes, body.bytecode.data(), body.bytecode.size());
    code->m_buffer = new VMBuffer(bytes, static_cast<int32_t>(body.bytecode.size()), body.locals, body.arguments);
    code->m_name = name;
    m_codes.push_back(std::move(code));
    // The vector holds pointers, so a later push_back may move its elements but not the CCode; the
    // address returned for the first body survives the second Make.
    return m_codes.back().get();
  }

  gamedata::Writer m_writer;
  vmasm::Assembler m_assembler;
  std::vector<std::unique_ptr<CCode>> m_codes;
};

// Built on the first call, which the benchmarks make ahead of their timed loops, so registration
// and assembly stay out of the measured time.
Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void DirectAbs(benchmark::State& state) {
  double x = -2.5;
  for (auto _ : state) {
    // Hides the value from the optimizer, which could otherwise work out the result for -2.5 once
    // and leave an empty loop.
    benchmark::DoNotOptimize(x);
    double r = Direct_Abs(x);
    benchmark::DoNotOptimize(r);
  }
}

void CallByIndexAbs(benchmark::State& state) {
  // Called only for its side effect: without the registration IdOf would have no abs to find.
  TheSetup();
  const int32_t id = IdOf("abs");
  SValue argument = Number(-2.5);
  SValue* arguments[] = {&argument};
  SValue result = Number(0);
  for (auto _ : state) {
    Function_CallByIndex(nullptr, nullptr, &result, 1, id, arguments);
    benchmark::DoNotOptimize(result.real);
  }
}

void InterpretedAbs(benchmark::State& state) {
  CCode* body = TheSetup().absBody;
  for (auto _ : state) {
    // One iteration is a whole body, so setting up and freeing this result is spread over 1,000
    // calls.
    SValue result = Number(0);
    Code_Execute(nullptr, nullptr, body, &result, true);
    Value_Free(&result);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerBody);
}

void DirectPointDirection(benchmark::State& state) {
  float x1 = 1, y1 = 2, x2 = 3, y2 = 4;
  for (auto _ : state) {
    // Hiding x1 and y2 is enough: one feeds the horizontal difference and the other the vertical,
    // so neither can be folded to a constant.
    benchmark::DoNotOptimize(x1);
    benchmark::DoNotOptimize(y2);
    float r = Direct_PointDirection(x1, y1, x2, y2);
    benchmark::DoNotOptimize(r);
  }
}

void CallByIndexPointDirection(benchmark::State& state) {
  TheSetup();
  const int32_t id = IdOf("point_direction");
  SValue values[] = {Number(1), Number(2), Number(3), Number(4)};
  SValue* arguments[] = {&values[0], &values[1], &values[2], &values[3]};
  SValue result = Number(0);
  for (auto _ : state) {
    Function_CallByIndex(nullptr, nullptr, &result, 4, id, arguments);
    benchmark::DoNotOptimize(result.real);
  }
}

void InterpretedPointDirection(benchmark::State& state) {
  CCode* body = TheSetup().directionBody;
  for (auto _ : state) {
    SValue result = Number(0);
    Code_Execute(nullptr, nullptr, body, &result, true);
    Value_Free(&result);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerBody);
}

BENCHMARK(DirectAbs);
BENCHMARK(CallByIndexAbs);
// The unit changes only the console's display; the reporter below works from the raw accumulated
// time.
BENCHMARK(InterpretedAbs)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectPointDirection);
BENCHMARK(CallByIndexPointDirection);
BENCHMARK(InterpretedPointDirection)->Unit(benchmark::kMicrosecond);

// The fastest repetition of each benchmark, per call.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the library also reports aggregates such as mean and median; those are
      // skipped, as are failed runs and a zero count that would divide by zero.
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      // rfind at position 0 is a prefix test. An interpreted run of 0.02 s over 400 iterations is
      // 50 us per body, and so 50 ns per call.
      const double calls = name.rfind("Interpreted", 0) == 0 ? kCallsPerBody : 1;
      const double time = run.real_accumulated_time / double(run.iterations) / calls;
      // Repetitions share the function name as their key, so a later one replaces the entry only
      // when it is faster.
      auto found = times.find(name);
      if (found == times.end() || time < found->second) times[name] = time;
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-16s %22s %22s\n", "built-in", "by index / direct", "interpreted / direct");
  // These endings are joined to Direct, CallByIndex and Interpreted to form the keys, so they must
  // match the benchmark functions' names.
  for (const char* builtin : {"Abs", "PointDirection"}) {
    auto direct = reporter.times.find(std::string("Direct") + builtin);
    auto index = reporter.times.find(std::string("CallByIndex") + builtin);
    auto interpreted = reporter.times.find(std::string("Interpreted") + builtin);
    // A filter on the command line can leave a road unmeasured; the row is then dropped, since a
    // ratio needs both times.
    if (direct == reporter.times.end() || index == reporter.times.end() || interpreted == reporter.times.end())
      continue;
    // Both times are per call in the same unit, which cancels: 20 ns by index against 2 ns direct
    // prints 10.0.
    std::printf("%-16s %22.1f %22.1f\n", builtin, index->second / direct->second,
                interpreted->second / direct->second);
  }
  benchmark::Shutdown();
  return 0;
}
