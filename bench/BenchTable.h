#pragma once

// Collects the benchmark figures of one run and prints them as a table: each
// case with its time, the memory floor or other reference it is held
// against, the ratio, the goal, and the plain scan of the same case.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace brellix::bench {

// The least of a benchmark's repetitions.
double LeastOf(const std::vector<double>& values);

class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // Milliseconds per iteration of a benchmark (the least of its repetitions,
  // the figure least disturbed by other work on the machine);
  // negative when it did not run.
  // `cpu`: the processor time of the benchmark's own thread instead of the
  // time on the wall, which on a shared machine also counts waits for a core.
  double Millis(const std::string& name, bool cpu) const;

 private:
  struct Times {
    double real = -1;
    double cpu = -1;
  };
  std::map<std::string, Times> m_single;
  std::map<std::string, Times> m_least;
};

// One row: `name` held against `reference` (a ratio of at most `goal`),
// with the plain scan's benchmark `plain` ("" for none).
struct Row {
  std::string label;
  std::string name;
  std::string reference;
  double goal;
  std::string goalText;
  std::string plain;
};

void PrintTable(const TableReporter& figures, const std::string& title,
                const std::vector<Row>& rows, bool cpu);

}  // namespace brellix::bench
