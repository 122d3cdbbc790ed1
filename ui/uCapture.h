#pragma once

#include <functional>
#include <memory>

#include "platform/ScreenCapture.h"
#include "ui/uCopy.h"

namespace brellix {

// How a capture waits for a screen that shows the desktop as it is once the
// main window has gone: up to kHiddenGrabs grabs until one no longer shows
// the screen as it was with the window, then up to kSteadyGrabs until two in
// a row agree, so that no frame taken during a transition (a fade, a hover
// being drawn) is kept. The caller's wait between grabs is about
// kGrabPauseMs.
inline constexpr int kHiddenGrabs = 20;
inline constexpr int kSteadyGrabs = 5;
inline constexpr unsigned long kGrabPauseMs = 50;
// A grab shows the window gone once some channel differs from the screen
// with the window by more than this: GNOME's screen cast dithers the desktop
// by a few levels from frame to frame, which is no change.
inline constexpr int kDitherLevels = 8;

// Whether a screen of this size can be held whole (the picker's bound).
bool HoldableScreen(int32_t Width, int32_t Height);

// The whole of `Screen` once it has settled as described above; `Shown` is
// the screen before the window was hidden (unread: no wait for a change).
// `Pause` runs between two grabs. When the bounds run out the last frame
// serves. The result is unread when the screen could not be read.
std::unique_ptr<TFrozenScreen> FreezeSettled(platform::IScreenCapture& Screen,
                                             const TFrozenScreen& Shown,
                                             const std::function<void()>& Pause);

}  // namespace brellix
