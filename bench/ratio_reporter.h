// The console report of a benchmark program that also keeps each run's
// time per iteration (seconds, by benchmark name), so the program can print
// its comparisons as ratios after the runs. Runs that failed are left out.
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
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
        times[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
    }
  }
  std::map<std::string, double> times;
};
