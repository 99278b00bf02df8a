// A console reporter that also keeps each benchmark's real time per
// iteration by name, for the ratio tables the programs print after their
// runs (benchmarks compared in one table share a time unit). With
// repetitions the median stands for a benchmark; runs that failed are left
// out.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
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
