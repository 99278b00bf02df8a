// A console reporter that also keeps each benchmark's real time per
// iteration by name, for the ratio tables the programs print after their
// runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
    }
  }
  // The time of `theirs` over the time of `ours`; 0 when either did not run.
  double Ratio(const std::string& theirs, const std::string& ours) const {
    auto a = times.find(theirs);
    auto b = times.find(ours);
    return a == times.end() || b == times.end() || b->second <= 0.0 ? 0.0 : a->second / b->second;
  }
  std::map<std::string, double> times;
};
