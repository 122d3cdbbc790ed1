/*
 * Gathers benchmark times by name while the library reports them, then prints them as a table of
 * comparisons. ReportRuns converts each usable run to milliseconds and files it as a single run or
 * as the least of several; Millis looks a name up in both. PrintTable relies on its negative
 * answer to leave out cases without a figure, so it has to be called after the benchmarks have run
 * with this reporter.
 */
#include "bench/BenchTable.h"

#include <algorithm>
#include <cstdio>

namespace brellix::bench {

namespace {

// A run that reported an error (or was skipped) gives no figures. Google
// Benchmark 1.7 (Debian 12) flags it with error_occurred; 1.8 and later
// (Debian 13) replaced that with skipped.
template <typename R>
bool RunFailed(const R& run) {
  // The test depends on R, so the branch naming a member this library version lacks is discarded
  // instead of failing to compile.
  if constexpr (requires { run.error_occurred; }) {
    return run.error_occurred;
  } else {
    return run.skipped != 0;
  }
}

}  // namespace

double LeastOf(const std::vector<double>& values) {
  // An empty list has no least element to dereference, hence the 0.
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (RunFailed(run)) continue;
    // The multiplier is the number of units in a second: for microseconds 1000 / 1000000 = 0.001,
    // so 250 us is stored as 0.25 ms.
    const double scale = 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    const Times times{run.GetAdjustedRealTime() * scale, run.GetAdjustedCPUTime() * scale};
    // The bare registered name, without suffixes such as "/real_time", so rows can look a case up
    // by the name it was registered with.
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Aggregate) {
      // This aggregate exists for benchmarks registered with a "min" statistic, as LeastOf
      // provides; mean, median and the like are dropped.
      if (run.aggregate_name == "min") m_least[name] = times;
    } else if (run.repetition_index <= 0) {
      // Of several repetitions just the first is kept here, as a fallback for benchmarks without a
      // "min".
      m_single[name] = times;
    }
  }
  // The base class still prints its usual console lines, failed runs included.
  ConsoleReporter::ReportRuns(runs);
}

double TableReporter::Millis(const std::string& name, bool cpu) const {
  // The least of the repetitions when there were several, else the single run.
  const auto pick = [cpu](const Times& times) { return cpu ? times.cpu : times.real; };
  // Looked up first because a repeated benchmark has an entry in both maps.
  if (const auto least = m_least.find(name); least != m_least.end()) return pick(least->second);
  if (const auto single = m_single.find(name); single != m_single.end()) {
    return pick(single->second);
  }
  return -1;
}

void PrintTable(const TableReporter& figures, const std::string& title,
                const std::vector<Row>& rows, bool cpu) {
  std::printf("\n%s\n", title.c_str());
  std::printf("| %-44s | %9s | %-14s | %9s | %6s | %-6s | %-3s | %10s | %8s |\n", "case", "ms",
              "against", "its ms", "ratio", "goal", "met", "plain ms", "plain/ms");
  // Each dash run is its column's width plus the two spaces around it, such as 44 + 2 = 46; change
  // them together with both row formats.
  std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(),
              std::string(11, '-').c_str(), std::string(16, '-').c_str(),
              std::string(11, '-').c_str(), std::string(8, '-').c_str(),
              std::string(8, '-').c_str(), std::string(5, '-').c_str(),
              std::string(12, '-').c_str(), std::string(10, '-').c_str());
  for (const Row& row : rows) {
    const double ms = figures.Millis(row.name, cpu);
    if (ms < 0) continue;
    char against[64] = "";
    char ratio[32] = "";
    char met[8] = "";
    if (!row.reference.empty()) {
      const double ref = figures.Millis(row.reference, cpu);
      // A missing reference (-1) or a zero time leaves ratio and verdict blank and avoids dividing
      // by zero.
      if (ref > 0) {
        std::snprintf(against, sizeof against, "%9.3f", ref);
        std::snprintf(ratio, sizeof ratio, "%6.2f", ms / ref);
        // A goal text of "-" shows the ratio without judging it. Otherwise 2.1 ms against 2.0 ms
        // gives 1.05, which meets a goal of 1.1.
        if (row.goalText != "-") {
          std::snprintf(met, sizeof met, "%s", ms / ref <= row.goal ? "yes" : "NO");
        }
      }
    }
    char plain[32] = "";
    char speedup[32] = "";
    if (!row.plain.empty()) {
      const double plainMs = figures.Millis(row.plain, cpu);
      if (plainMs > 0) {
        std::snprintf(plain, sizeof plain, "%10.3f", plainMs);
        // The inverse sense of the ratio above: a plain scan of 40 ms against 2 ms prints 20.0x,
        // and larger is better.
        std::snprintf(speedup, sizeof speedup, "%7.1fx", plainMs / ms);
      } else {
        // Tells a plain scan that has no figure from a row that names none, which stays blank.
        std::snprintf(plain, sizeof plain, "%10s", "not run");
      }
    }
    // The reference's name without the common prefix reads better.
    std::string refLabel = row.reference;
    // "tick/xshm-grab" is shown as "xshm-grab"; a name without a slash stays whole.
    if (const size_t slash = refLabel.rfind('/'); slash != std::string::npos) {
      refLabel = refLabel.substr(slash + 1);
    }
    std::printf("| %-44s | %9.3f | %-14s | %9s | %6s | %-6s | %-3s | %10s | %8s |\n",
                row.label.c_str(), ms, refLabel.c_str(), against, ratio, row.goalText.c_str(), met,
                plain, speedup);
  }
  std::fflush(stdout);
}

}  // namespace brellix::bench
