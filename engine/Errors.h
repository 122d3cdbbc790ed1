#pragma once

#include <stdexcept>

namespace brellix {

// A text that does not read as the value asked for (a number, a colour, a
// picture text). Raised by the conversions; the caller decides what the user sees.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace brellix
