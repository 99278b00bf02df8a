// A console reporter that also keeps each benchmark's real time per
// iteration by name, for the ratio tables the programs print after their
// runs (benchmarks compared in one table share a time unit). With
// repetitions the median stands for a benchmark; runs that failed are left
// out.
//
// Paired runs (RunPaired below) time our work and the peer's in turn within
// one benchmark, so that both see the machine in the same state; the
// reporter keeps the median of their per-pair ratios by name.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

// The seconds one call of f takes.
template <class F>
double SecondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs ours() and then each peer in turn; each callable
// returns the seconds its timed part took (SecondsOf, or its own timing when
// it has untimed set-up). The counters "ratio" (the first peer) and
// "ratio2", "ratio3"... (the others) are the medians of ours / peer over
// the iterations; "ours" and "peer" the medians of the two times (seconds)
// of the first pair. Google Benchmark's runs that size the iteration count
// come first and serve as the warm-up.
template <class Ours, class... Peers>
void RunPaired(benchmark::State& state, Ours&& ours, Peers&&... peers) {
  constexpr size_t kPeers = sizeof...(Peers);
  std::vector<double> ratios[kPeers];
  std::vector<double> oursTimes;
  std::vector<double> peerTimes;
  for (auto _ : state) {
    const double mine = ours();
    oursTimes.push_back(mine);
    size_t at = 0;
    const auto pair = [&](double theirs) {
      if (at == 0) peerTimes.push_back(theirs);
      ratios[at++].push_back(mine / std::max(theirs, 1e-12));
    };
    (pair(peers()), ...);
  }
  const auto median = [](std::vector<double>& r) {
    std::sort(r.begin(), r.end());
    return r[r.size() / 2];
  };
  if (oursTimes.empty()) return;
  for (size_t i = 0; i < kPeers; ++i)
    state.counters[i == 0 ? std::string("ratio") : "ratio" + std::to_string(i + 1)] = median(ratios[i]);
  state.counters["ours"] = median(oursTimes);
  state.counters["peer"] = median(peerTimes);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        for (const auto& [counter, value] : run.counters) {
          pairedRatios[name + "#" + counter].push_back(value.value);
        }
      }
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[name] = run.GetAdjustedRealTime();
        cpuTimes[name] = run.GetAdjustedCPUTime();
        medians.insert(name);
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && medians.count(name) == 0) {
        times[name] = run.GetAdjustedRealTime();
        cpuTimes[name] = run.GetAdjustedCPUTime();
      }
    }
  }
  // The time of `theirs` over the time of `ours`; 0 when either did not run.
  double Ratio(const std::string& theirs, const std::string& ours) const {
    auto a = times.find(theirs);
    auto b = times.find(ours);
    return a == times.end() || b == times.end() || b->second <= 0.0 ? 0.0 : a->second / b->second;
  }
  // The median of a paired run's ratio counter ("ratio", "ratio2"...), or
  // of another counter it reports, over its repetitions; 0 when it did not
  // run.
  double Paired(const std::string& name, const char* counter = "ratio") const {
    auto found = pairedRatios.find(name + "#" + counter);
    if (found == pairedRatios.end() || found->second.empty()) return 0.0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  std::map<std::string, std::vector<double>> pairedRatios;
  std::map<std::string, double> times;     // per iteration, in each run's time unit
  std::map<std::string, double> cpuTimes;  // the same, the benchmark thread's CPU time
  std::set<std::string> medians;
};

// One row of a ratio table: the workload and the two benchmarks whose
// times are divided (numerator over denominator).
struct RatioRow {
  const char* what;
  const char* numerator;
  const char* denominator;
};

// Prints the table under its heading: each row whose benchmarks both ran,
// its ratio with the given number of decimals.
template <size_t N>
void PrintRatioTable(const RatioReporter& reporter, int whatWidth, const char* heading, int ratioWidth,
                     const RatioRow (&rows)[N], int decimals) {
  std::printf("\n%-*s %*s\n", whatWidth, "workload", ratioWidth, heading);
  for (const RatioRow& row : rows) {
    const double ratio = reporter.Ratio(row.numerator, row.denominator);
    if (ratio > 0.0) std::printf("%-*s %*.*f\n", whatWidth, row.what, ratioWidth, decimals, ratio);
  }
}

// One row of a table of paired ratios: the workload, the paired benchmark
// and its counter.
struct PairedRow {
  const char* what;
  const char* name;
  const char* counter = "ratio";
};

// Prints the table under its heading: each row whose benchmark ran.
template <size_t N>
void PrintPairedTable(const RatioReporter& reporter, int whatWidth, const char* heading, int ratioWidth,
                      const PairedRow (&rows)[N], int decimals) {
  std::printf("\n%-*s %*s\n", whatWidth, "workload", ratioWidth, heading);
  for (const PairedRow& row : rows) {
    const double ratio = reporter.Paired(row.name, row.counter);
    if (ratio > 0.0) std::printf("%-*s %*.*f\n", whatWidth, row.what, ratioWidth, decimals, ratio);
  }
}
