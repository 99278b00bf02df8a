// A console reporter that also keeps each benchmark's time per iteration,
// so that a program can print ratios between runs after they finish.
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
  // The time of `name` over that of `over`; 0 when either did not run.
  double Ratio(const std::string& name, const std::string& over) const {
    auto a = times.find(name), b = times.find(over);
    return a == times.end() || b == times.end() || b->second == 0.0 ? 0.0 : a->second / b->second;
  }
  std::map<std::string, double> times;
};
