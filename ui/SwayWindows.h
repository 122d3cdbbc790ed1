#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "engine/SearchAreas.h"

namespace brellix {

// Where a program's windows are on a sway desktop. A Wayland client cannot
// learn its windows' places, but sway tells them to any client of its IPC
// socket ($SWAYSOCK): the layout tree gives each window's rectangle in
// logical layout pixels, and the outputs their places and scales.
//
// From the answers of get_tree and get_outputs: the screen areas (buffer
// pixels of the primary output, the one at layout (0, 0), else the first)
// of the windows of process `Pid` that sway shows, title bars included, and
// in `Windows` how many windows of that process sway knows, shown or not.
// False when the answers cannot be read or the primary output is rotated.
bool SwayWindowAreas(const QByteArray& Tree, const QByteArray& Outputs, qint64 Pid,
                     std::vector<TArea>& Areas, int& Windows);

// Asks the sway of $SWAYSOCK for get_tree or get_outputs; empty when there
// is no sway or it does not answer within a short time.
QByteArray AskSway(int Type);
inline constexpr int kSwayGetTree = 4;
inline constexpr int kSwayGetOutputs = 3;

}  // namespace brellix
