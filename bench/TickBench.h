#pragma once

// The grab and the whole click tick on the live X display ($DISPLAY): the
// bare XShm grab, its conversion to 24-bit rows, the grab as the finder does
// it (a fresh buffer and CopyScreen), and FindPicturePoint.

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTable.h"

namespace brellix::bench {

class TickBench {
 public:
  // Empty with `error` set when the display or its shared memory is missing.
  static std::unique_ptr<TickBench> Create(std::string& error);
  virtual ~TickBench() = default;
  // Registers the benchmarks and adds their table rows.
  virtual void Register(std::vector<Row>& rows) = 0;
  virtual std::string Title() const = 0;
};

}  // namespace brellix::bench
