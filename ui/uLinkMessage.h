#pragma once

#include <QString>

#include "engine/uFunctionLinks.h"

class QWidget;

namespace brellix {

// Opens one of the program's links (OpenWebPage or OpenMailMessage). When
// the desktop cannot open it, at once or when its handler gives up, a
// message box over `parent` says so and shows the address, so the user can
// copy it. Never waits: a run goes on meanwhile.
void OpenLink(QWidget* parent, bool (*open)(const LinkFailed& failed));

// The message box itself: not modal to the application, deleted when
// closed, its text selectable. Over `parent` when it is given (and then
// modal to that window only); closing it never ends the program.
void ShowLinkFailed(QWidget* parent, const QString& address);

}  // namespace brellix
