#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace brellix {

// The windows' typeface: "MS Sans Serif" where it exists, else a sans-serif
// face, 11 pixels high.
QFont DesignFont(bool bold);

// Gives a control its own font and text colour, so that it does not take the
// bold blue caption style of the group box it sits in.
void SetDesignFont(QWidget* widget, bool bold, const QColor& color);

}  // namespace brellix
