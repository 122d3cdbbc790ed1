#pragma once

namespace brellix::platform {

// Makes the process DPI-aware, so that the screen copy, the search and the
// cursor all count physical pixels: per-monitor (v2) where the system offers
// it, else per-monitor through shcore, else system-wide. An awareness that is
// already set (by the manifest, by Qt, or by an earlier call) counts as done.
// True when the process is aware afterwards.
bool MakeProcessDpiAware();

}  // namespace brellix::platform
