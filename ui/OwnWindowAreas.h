#pragma once

#include <QRect>
#include <vector>

#include "engine/SearchAreas.h"

class QScreen;

namespace brellix {

// The screen pixels (counted from the primary screen's top-left corner) that
// a window covers, frame included, from its device-independent frame
// geometry on `Screen`: Qt keeps a screen's top-left corner in device
// pixels and scales what lies right of and below it by the screen's device
// pixel ratio. Partly covered pixels count as covered.
TArea ScreenPixelsOf(const QRect& FrameGeometry, const QRect& ScreenGeometry, qreal Ratio,
                     const QPoint& PrimaryTopLeft);

// The screen areas of every window of this program that is shown now (the
// main window, the picker, message boxes, the About box, menus). On Wayland,
// where no client learns where its windows are, sway's IPC tells. False when
// a window is shown whose place the program cannot know (another Wayland
// compositor, or a popup sway does not list); `Areas` then holds nothing.
bool ShownOwnWindowAreas(std::vector<TArea>& Areas);

}  // namespace brellix
