// What each control of the definition panel does, shown as its tooltip.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/TUpDown.h"
#include "ui/uFRMDefine.h"

namespace brellix {

namespace {

// Gives `text` to every control listed, and to the label of a labelled edit.
void Tip(std::initializer_list<QWidget*> controls, const QString& text) {
  // Every pointer is used unchecked, so the controls must exist before a call.
  for (QWidget* control : controls) {
    control->setToolTip(text);
    // The cast gives null for other widgets. A labelled edit's caption is a separate widget beside
    // it and would show no tip of its own.
    if (auto* labeled = qobject_cast<TLabeledEdit*>(control))
      labeled->EditLabel()->setToolTip(text);
  }
}

}  // namespace

// Called once from the constructor, after the controls are made. Several texts repeat limits set
// in uFRMDefine.cpp, such as 60 to 100 or 1 to 32766, and must be changed along with them.
void TfrmDefine::SetToolTips() {
  Tip({btnBMP},
      QStringLiteral("Hides this window and freezes the screen: drag over the picture to click "
                     "on. Esc or a right click cancels."));
  // The preview takes the size of its bitmap, so a small picture leaves part of the panel bare;
  // both carry the text.
  Tip({Panel1, ImageBMP},
      QStringLiteral("The picture a run looks for, in screen pixels. Its centre is clicked."));
  Tip({Label18, edBMPSimilar, UpDown7, Label19},
      QStringLiteral("How alike a place on the screen must be to the picture, in percent, 60 "
                     "to 100. 100 is an exact match; lower values allow small colour "
                     "differences."));
  Tip({rbFulll}, QStringLiteral("Looks for the picture on the whole primary screen."));
  Tip({rbPart},
      QStringLiteral("Looks for the picture only inside the rectangle L, T, R, B below."));
  Tip({Button1},
      QStringLiteral("Hides this window and freezes the screen: drag over the area to search. "
                     "Fills L, T, R, B and selects Part screen to search."));
  // The shared ending of the four edge tips, without a full stop because each tip adds it. As R
  // and B lie outside, L 100 and R 300 cover the columns 100 to 299, a width of 200.
  const QString edges = QStringLiteral(
      "in screen pixels from the primary screen's top-left corner; R and B lie "
      "just outside the area");
  Tip({Label13, edColorL}, QStringLiteral("Left edge of the area to search, ") + edges + u'.');
  Tip({Label15, edColorR}, QStringLiteral("Right edge of the area to search, ") + edges + u'.');
  Tip({Label14, edColorT}, QStringLiteral("Top edge of the area to search, ") + edges + u'.');
  Tip({Label16, edColorB}, QStringLiteral("Bottom edge of the area to search, ") + edges + u'.');

  Tip({Label6, cbButton}, QStringLiteral("The mouse button a click uses."));
  Tip({Label7, cbClick},
      QStringLiteral("What the button does at the picture: a single click, a double click, "
                     "only a press, or only a release."));
  Tip({cbReturn},
      QStringLiteral("Return the pointer after each click: it goes back to where it was when "
                     "the tick began, so a button that looks different under the pointer is "
                     "found again. Where the pointer cannot be read (Wayland) it goes back to "
                     "where Brellix last left it."));

  Tip({rbStopOrder},
      QStringLiteral("The run goes on until STOP, the stop hot key or brellix --stop."));
  // The range is stated for the arrows because edStopTimes is made without a length limit of its
  // own, so longer numbers can be typed.
  Tip({rbStopClick, edStopTimes, UpDown6, Label3},
      QStringLiteral("The run ends by itself after this many clicks (1 to 32766 with the "
                     "arrows)."));

  Tip({Label8, Label4, cbHKStart},
      QStringLiteral("Ctrl with this key starts a run from anywhere (X11 and Windows)."));
  Tip({Label10, Label9, cbHKStop},
      QStringLiteral("Ctrl with this key stops the run from anywhere (X11 and Windows)."));

  // The four fields form one sum: 0 hours, 1 minute, 30 seconds and 5 tenths make 90.5 seconds.
  Tip({rbFixInt},
      QStringLiteral("The same time between two clicks: hours, minutes, seconds and tenths of "
                     "a second, added up."));
  // The edit accepts two typed digits, while its arrows stop at 23.
  Tip({edIntHour, UpDown1}, QStringLiteral("Hours between two clicks (0 to 23 with the arrows)."));
  Tip({edIntMinute, UpDown2}, QStringLiteral("Minutes between two clicks, 0 to 59."));
  Tip({edIntSecond, UpDown3}, QStringLiteral("Seconds between two clicks, 0 to 59."));
  Tip({edIntTen, UpDown4}, QStringLiteral("Tenths of a second between two clicks, 0 to 9."));
  // The units of the bounds differ, so the plain numbers can't be compared: a lower bound of 5 and
  // an upper bound of 2 mean 0.5 to 2 seconds.
  Tip({rbRandInt},
      QStringLiteral("A new time between two clicks drawn after every click, between the lower "
                     "bound (tenths of a second) and the upper bound (seconds)."));
  Tip({lblRanB, UpDown5},
      QStringLiteral("Lower bound of the random time between clicks, in tenths of a second "
                     "(0 to 999)."));
  Tip({lblRanE, UpDown10},
      QStringLiteral("Upper bound of the random time between clicks, in seconds (0 to 999)."));
  // Label1 is the word between the two bounds, so its tip speaks of both.
  Tip({Label1}, QStringLiteral("The random time lies between the two bounds."));
}

}  // namespace brellix
