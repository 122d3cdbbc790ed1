/*
 * Builds the interface font and applies it, with a text colour, to a single widget.
 */
#include "ui/UiFonts.h"

#include <QPalette>
#include <QWidget>

namespace brellix {

QFont DesignFont(bool bold) {
  QFont font;
  // Qt tries the families in order; the style hint guides the fallback when none is installed.
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

void SetDesignFont(QWidget* widget, bool bold, const QColor& color) {
  widget->setFont(DesignFont(bold));
  // Disabled controls keep the style's grey text.
  QPalette palette = widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    // Labels draw their text with WindowText and buttons with ButtonText, so both are set.
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::ButtonText, color);
  }
  widget->setPalette(palette);
}

}  // namespace brellix
