#pragma once

// The layout of the outputs of a headless KWin session, changed through
// KWin's output management as a display settings program would.

#include <string>

namespace brellix::test {

// Swaps the places of the first two outputs (KWin's virtual outputs lie side
// by side from (0, 0)): the one at (0, 0), KWin's primary, goes to (x, y)
// and the other to (0, 0). False with `error` when KWin does not apply it.
bool MoveFirstOutput(int x, int y, std::string& error);

}  // namespace brellix::test
