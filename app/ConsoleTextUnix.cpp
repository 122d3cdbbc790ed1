#include "app/ConsoleText.h"

namespace brellix {

// The standard streams are the caller's terminal, pipe or file already.
void UseCallersConsole() {}

}  // namespace brellix
