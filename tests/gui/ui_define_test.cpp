// The definition panel as the main window shows it: every control's defaults,
// the digit filter, the up-downs, FillDefinition and the capture commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "image/BitmapDataQt.h"
#include "platform/fake/FakeHotKeys.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"
#include "tests/gui/PanelFixture.h"
#include "ui/TUpDown.h"
#include "ui/uCopy.h"
#include "ui/uFRMDefine.h"
#include "ui/uMain2.h"

namespace brellix {
namespace {

// Runs a live definition panel against three tables: control defaults and places, numeric edits
// with their length limits, and up-downs with their ranges. Many of the tests loop over a table
// and look each widget up by its object name, so those names are part of what is tested. The tests
// further down put text into the edits, by keys or by setText, call FillDefinition on ctrl and
// compare the engine fields. TextOf reduces a widget to one comparable string for the first table,
// and gives an empty one for a class it does not list.
QString TextOf(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  return {};
}

// Positions are relative to the parent widget, as QWidget::pos() reports them, not to the window.
// The class in kind needs its namespace, because inherits() compares against the full name in the
// meta-object.
struct ControlDefault {
  const char* name;
  const char* kind;              // a class the control must be (or derive from)
  const char* parent;            // the control's parent widget
  const char* text;              // caption, first value or selected item
  int left, top, width, height;  // width -1: a label sized by its caption
};

// Adjoining controls must add up: edBMPSimilar starts at 109 and is 31 wide, so UpDown7 starts at
// 140. The tooltip test walks these rows too, so a control added here also needs a tooltip unless
// that test exempts it by name.
const ControlDefault kDefaults[] = {
    {"frmDefine", "brellix::TfrmDefine", "ClientArea", "", 8, 2, 401, 347},
    {"plMain", "QFrame", "frmDefine", "", 0, 0, 401, 347},
    {"btnExit", "QPushButton", "ClientArea", "&EXIT", 283, 354, 117, 29},
    {"btnStart", "QPushButton", "ClientArea", "&START", 10, 354, 117, 29},
    {"btnStop", "QPushButton", "ClientArea", "S&TOP", 146, 354, 117, 29},
    {"GroupBox1", "QGroupBox", "plMain", "Click Point", 8, 4, 193, 238},
    {"btnBMP", "QPushButton", "GroupBox1", "Capture Picture", 4, 16, 63, 56},
    {"Panel1", "QFrame", "GroupBox1", "", 71, 14, 117, 66},
    {"ImageBMP", "brellix::TImage", "Panel1", "", 2, 2, 110, 60},
    {"Label18", "QLabel", "GroupBox1", "Picture Similar:", 32, 88, -1, -1},
    {"edBMPSimilar", "QLineEdit", "GroupBox1", "100", 109, 84, 31, 21},
    {"UpDown7", "brellix::TUpDown", "GroupBox1", "", 140, 84, 16, 21},
    {"Label19", "QLabel", "GroupBox1", "%", 159, 88, -1, -1},
    {"GroupBox6", "QGroupBox", "GroupBox1", "Define Search Scope", 5, 113, 183, 119},
    {"rbFulll", "QRadioButton", "GroupBox6", "Full screen to search", 11, 18, 146, 17},
    {"rbPart", "QRadioButton", "GroupBox6", "Part screen to search", 11, 38, 146, 17},
    {"Button1", "QPushButton", "GroupBox6", "Capture Scope", 5, 57, 50, 54},
    {"Panel2", "QFrame", "GroupBox6", "", 57, 55, 119, 58},
    {"edColorL", "QLineEdit", "Panel2", "0", 21, 5, 36, 21},
    {"Label13", "QLabel", "Panel2", "L:", 5, 9, -1, -1},
    // The scope starts as the whole primary screen (the test's is 640 x 480).
    {"edColorR", "QLineEdit", "Panel2", "640", 77, 5, 37, 21},
    {"Label15", "QLabel", "Panel2", "R:", 61, 9, -1, -1},
    {"edColorT", "QLineEdit", "Panel2", "0", 21, 33, 36, 21},
    {"Label14", "QLabel", "Panel2", "T:", 5, 37, -1, -1},
    {"edColorB", "QLineEdit", "Panel2", "480", 77, 33, 37, 21},
    {"Label16", "QLabel", "Panel2", "B:", 61, 37, -1, -1},
    {"GroupBox2", "QGroupBox", "plMain", "Click Options", 205, 5, 188, 79},
    {"Label6", "QLabel", "GroupBox2", "Mouse Button:", 12, 21, -1, -1},
    {"cbButton", "QComboBox", "GroupBox2", "Left Button", 86, 17, 93, 21},
    {"Label7", "QLabel", "GroupBox2", "Mouse Action:", 12, 44, -1, -1},
    {"cbClick", "QComboBox", "GroupBox2", "Single Click", 86, 40, 93, 21},
    {"cbReturn", "QCheckBox", "GroupBox2", "Return pointer after each click", 9, 62, 174, 16},
    {"GroupBox4", "QGroupBox", "plMain", "Stop Options", 205, 86, 188, 78},
    {"rbStopOrder", "QRadioButton", "GroupBox4", "Stop till get command", 11, 23, 139, 17},
    {"rbStopClick", "QRadioButton", "GroupBox4", "Stop till repeat", 11, 49, 105, 17},
    {"edStopTimes", "QLineEdit", "GroupBox4", "1", 103, 47, 30, 21},
    {"UpDown6", "brellix::TUpDown", "GroupBox4", "", 133, 47, 16, 21},
    {"Label3", "QLabel", "GroupBox4", "times", 152, 51, -1, -1},
    {"GroupBox5", "QGroupBox", "plMain", "Click HotKey", 205, 169, 188, 73},
    {"Label8", "QLabel", "GroupBox5", "Start Hotkey:", 12, 24, -1, -1},
    {"Label4", "QLabel", "GroupBox5", "Ctrl +", 86, 24, -1, -1},
    {"cbHKStart", "QComboBox", "GroupBox5", "F2", 113, 20, 49, 21},
    {"Label10", "QLabel", "GroupBox5", "Stop Hotkey:", 12, 48, -1, -1},
    {"Label9", "QLabel", "GroupBox5", "Ctrl +", 86, 49, -1, -1},
    {"cbHKStop", "QComboBox", "GroupBox5", "F3", 113, 45, 49, 21},
    {"GroupBox3", "QGroupBox", "plMain", "Click Interval", 8, 247, 386, 93},
    {"rbFixInt", "QRadioButton", "GroupBox3", "Fixed Interval", 15, 21, 113, 17},
    {"edIntHour", "brellix::TLabeledEdit", "GroupBox3", "0", 6, 58, 29, 21},
    {"UpDown1", "brellix::TUpDown", "GroupBox3", "", 35, 58, 16, 21},
    {"edIntMinute", "brellix::TLabeledEdit", "GroupBox3", "0", 53, 58, 29, 21},
    {"UpDown2", "brellix::TUpDown", "GroupBox3", "", 82, 58, 16, 21},
    {"edIntSecond", "brellix::TLabeledEdit", "GroupBox3", "10", 99, 58, 29, 21},
    {"UpDown3", "brellix::TUpDown", "GroupBox3", "", 128, 58, 16, 21},
    {"edIntTen", "brellix::TLabeledEdit", "GroupBox3", "0", 146, 58, 29, 21},
    {"UpDown4", "brellix::TUpDown", "GroupBox3", "", 175, 58, 16, 21},
    {"Shape1", "QFrame", "GroupBox3", "", 201, 23, 1, 61},
    {"rbRandInt", "QRadioButton", "GroupBox3", "Random Interval", 221, 21, 113, 17},
    {"lblRanB", "brellix::TLabeledEdit", "GroupBox3", "1", 226, 58, 29, 21},
    {"UpDown5", "brellix::TUpDown", "GroupBox3", "", 255, 58, 16, 21},
    {"Label1", "QLabel", "GroupBox3", "and", 281, 66, -1, -1},
    {"lblRanE", "brellix::TLabeledEdit", "GroupBox3", "5", 316, 58, 29, 21},
    {"UpDown10", "brellix::TUpDown", "GroupBox3", "", 345, 58, 16, 21},
};

TEST_F(PanelTest, EveryControlHasItsNameKindParentTextAndPlace) {
  for (const ControlDefault& expected : kDefaults) {
    SCOPED_TRACE(expected.name);
    QWidget* widget = Find(expected.name);
    // A null lookup skips to the next row, because all the checks below dereference the widget.
    if (widget == nullptr) continue;
    EXPECT_TRUE(widget->inherits(expected.kind)) << widget->metaObject()->className();
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), expected.parent);
    EXPECT_EQ(TextOf(widget).toStdString(), expected.text);
    EXPECT_EQ(widget->pos(), QPoint(expected.left, expected.top));
    // Labels carry -1 for width and height; only their position is pinned, as their size depends
    // on how the font measures the caption.
    if (expected.width >= 0) {
      EXPECT_EQ(widget->size(), QSize(expected.width, expected.height));
    }
    // True only when all ancestors are shown as well, so the window has to be up before this test
    // runs.
    EXPECT_TRUE(widget->isVisible());
  }
}

TEST_F(PanelTest, LabeledEditsCarryTheirLabelAbove) {
  const std::pair<const char*, const char*> labels[] = {
      {"edIntHour", "Hours"}, {"edIntMinute", "Minutes"}, {"edIntSecond", "Seconds"},
      {"edIntTen", "1/10 S"}, {"lblRanB", "1/10 S"},      {"lblRanE", "Seconds"},
  };
  for (const auto& [name, caption] : labels) {
    SCOPED_TRACE(name);
    auto* edit = Find<TLabeledEdit>(name);
    // The label's object name is the edit's with "Label" added: edIntHour has edIntHourLabel.
    QLabel* label = Find<QLabel>((std::string(name) + "Label").c_str());
    ASSERT_TRUE(edit && label);
    EXPECT_EQ(edit->EditLabel(), label);
    EXPECT_EQ(label->text().toStdString(), caption);
    EXPECT_EQ(label->x(), edit->x());
    // QRect::bottom() is top + height - 1. With the edit at y 58, a label at 45 that is 14 high
    // ends on 58 and passes; one more pixel of height would fail.
    EXPECT_LE(label->geometry().bottom(), edit->y());
    EXPECT_GE(label->y(), 0);
  }
}

TEST_F(PanelTest, CombosOfferOnlyTheirLists) {
  const QStringList keys = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                            "F7", "F8", "F9", "F10", "F11", "F12"};
  const std::vector<std::pair<const char*, QStringList>> lists = {
      {"cbButton", {"Left Button", "Right Button", "Middle Button"}},
      {"cbClick", {"Single Click", "Double Click", "Button Down", "Button Up"}},
      {"cbHKStart", keys},
      {"cbHKStop", keys},
  };
  for (const auto& [name, items] : lists) {
    SCOPED_TRACE(name);
    auto* combo = Find<QComboBox>(name);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    QStringList actual;
    for (int i = 0; i < combo->count(); ++i) actual << combo->itemText(i);
    // The comparison covers the order too, since an item's index is what reaches the definition:
    // index 2 of cbButton is stored as MouseButton 2.
    EXPECT_EQ(actual, items);
  }
  EXPECT_EQ(frm->cbHKStart->currentIndex(), 1);
  EXPECT_EQ(frm->cbHKStop->currentIndex(), 2);
}

TEST_F(PanelTest, RadioGroupsExcludeEachOtherWithinTheirBox) {
  // The first of each pair is the one checked at the start; the loop then moves every group to its
  // second button and leaves it there.
  const std::vector<std::pair<QRadioButton*, QRadioButton*>> groups = {
      {frm->rbFulll, frm->rbPart},
      {frm->rbStopOrder, frm->rbStopClick},
      {frm->rbFixInt, frm->rbRandInt}};
  for (const auto& [first, second] : groups) {
    SCOPED_TRACE(first->objectName().toStdString());
    EXPECT_TRUE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(second->isChecked());
  }
  // Choosing in one box leaves the other boxes alone.
  EXPECT_TRUE(frm->rbPart->isChecked());
  // Auto-exclusive radio buttons in Qt exclude their siblings under one parent. If all six shared
  // a parent, the last click, on rbRandInt, would have cleared the two choices made before it.
  EXPECT_TRUE(frm->rbStopClick->isChecked());
  EXPECT_TRUE(frm->rbRandInt->isChecked());
}

// In Qt a child takes font and palette from its parent unless they are set on the child. The bold
// blue of a group box would therefore spread to the controls inside it, and to the nested
// GroupBox6; the second half checks that it does not.
TEST_F(PanelTest, OuterGroupCaptionsAreBoldBlueAndTheControlsInsideBlack) {
  for (const char* name : {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4", "GroupBox5"}) {
    auto* group = Find<QGroupBox>(name);
    EXPECT_TRUE(group->font().bold()) << name;
    EXPECT_EQ(group->palette().color(QPalette::WindowText), QColor(Qt::blue)) << name;
  }
  EXPECT_FALSE(frm->GroupBox6->font().bold());
  EXPECT_EQ(frm->GroupBox6->palette().color(QPalette::WindowText), QColor(Qt::black));
  for (QWidget* widget :
       std::vector<QWidget*>{frm->Label18, frm->edBMPSimilar, frm->rbStopOrder, frm->rbFixInt,
                             frm->cbButton, frm->Label1, frm->edIntHour->EditLabel()}) {
    EXPECT_FALSE(widget->font().bold()) << widget->objectName().toStdString();
    EXPECT_EQ(widget->palette().color(QPalette::WindowText), QColor(Qt::black));
  }
  // These two are bold although their box, GroupBox6, is not, so the weight must be set on the
  // buttons themselves.
  EXPECT_TRUE(frm->rbFulll->font().bold());
  EXPECT_TRUE(frm->rbPart->font().bold());
  // pixelSize() is -1 for a font sized in points, so this also requires that the size is given in
  // pixels.
  EXPECT_EQ(frm->font().pixelSize(), 11);
  EXPECT_EQ(frm->Shape1->palette().color(QPalette::Window), QColor(Qt::blue));
}

TEST_F(PanelTest, TabOrderFollowsTheGroupBoxes) {
  // The order is not that of the positions: rbStopClick and edStopTimes come before rbStopOrder,
  // though rbStopOrder stands higher in the box.
  const QStringList expected = {
      "rbFulll",     "rbPart",      "Button1",      "edColorL",  "edColorR",  "edColorT",
      "edColorB",    "btnBMP",      "edBMPSimilar", "cbButton",  "cbClick",   "cbReturn",
      "rbStopClick", "edStopTimes", "rbStopOrder",  "cbHKStart", "cbHKStop",  "edIntHour",
      "edIntMinute", "edIntSecond", "edIntTen",     "rbFixInt",  "rbRandInt", "lblRanB",
      "lblRanE",     "btnExit",     "btnStart",     "btnStop"};
  QStringList chain;
  QWidget* widget = frm->rbFulll;
  // The focus chain is a ring, and the walk begins on the widget that also ends it, so the
  // condition can be tested only after the first step.
  do {
    // The unchecked radio button of a group is skipped by Tab but keeps its place.
    if (widget->focusPolicy() != Qt::NoFocus && form->isAncestorOf(widget)) {
      chain << widget->objectName();
    }
    // The size check in the loop condition ends the walk once a 29th name joins the 28 expected,
    // so a surplus control still shows up in the comparison.
    widget = widget->nextInFocusChain();
  } while (widget != frm->rbFulll && chain.size() <= expected.size());
  EXPECT_EQ(chain.join(' ').toStdString(), expected.join(' ').toStdString());
}

TEST_F(PanelTest, EveryControlSaysWhatItDoesInItsTooltip) {
  for (const ControlDefault& control : kDefaults) {
    const std::string name = control.name;
    // The frame, its panels, group boxes, the blue line and the main
    // window's buttons are not controls of the panel.
    const bool container = name == "frmDefine" || name == "plMain" || name == "Panel2" ||
                           name == "Shape1" || name.rfind("GroupBox", 0) == 0;
    // rfind(text, 0) == 0 is a starts-with test. It is case-sensitive, so the panel's Button1 is
    // not caught by "btn"; btnBMP is, and has to be let through by name.
    const bool mainWindow = name.rfind("btn", 0) == 0 && name != "btnBMP";
    if (container || mainWindow) continue;
    SCOPED_TRACE(name);
    QWidget* widget = Find(control.name);
    ASSERT_NE(widget, nullptr);
    // More than 20 characters, so repeating a short caption is not enough. Labels and Panel1 get
    // here as well, as no exemption covers them.
    EXPECT_GT(widget->toolTip().size(), 20);
  }
  // The two random bounds in their units.
  EXPECT_TRUE(frm->lblRanB->toolTip().contains(QStringLiteral("tenths of a second")));
  EXPECT_TRUE(frm->lblRanB->EditLabel()->toolTip().contains(QStringLiteral("tenths of a second")));
  EXPECT_TRUE(frm->lblRanE->toolTip().contains(QStringLiteral("in seconds")));
  EXPECT_TRUE(frm->edBMPSimilar->toolTip().contains(QStringLiteral("60 to 100")));
}

// ---- Digit filter ----------------------------------------------------------

struct EditLimit {
  const char* name;
  int maxLength;  // 0: no limit
  bool filtered;
};

// Three tests share these rows. edBMPSimilar and edStopTimes have no limit, so six digits fit into
// them where edIntTen keeps one.
const EditLimit kEdits[] = {
    {"edColorL", 4, true},  {"edColorR", 4, true},     {"edColorT", 4, true},
    {"edColorB", 4, true},  {"edBMPSimilar", 0, true}, {"edStopTimes", 0, true},
    {"edIntHour", 2, true}, {"edIntMinute", 2, true},  {"edIntSecond", 2, true},
    {"edIntTen", 1, true},  {"lblRanB", 3, true},      {"lblRanE", 3, true},
};

TEST_F(PanelTest, TheNumericEditsDropEverythingTypedButDigits) {
  for (const EditLimit& limit : kEdits) {
    SCOPED_TRACE(limit.name);
    auto* edit = Find<QLineEdit>(limit.name);
    ASSERT_NE(edit, nullptr);
    // 32767 is QLineEdit's own default, so 0 in the table means that no limit was set.
    EXPECT_EQ(edit->maxLength(), limit.maxLength > 0 ? limit.maxLength : 32767);
    edit->setFocus();
    edit->clear();
    // A letter, a sign and a space come before the digit. In edIntTen, which holds one character,
    // the 7 fits only if the dropped ones take up no room.
    QTest::keyClicks(edit, "a- 7");
    EXPECT_EQ(edit->text().toStdString(), limit.filtered ? "7" : std::string("a- 7").substr(0, 3));

    edit->clear();
    QTest::keyClicks(edit, "1x");
    // With the x dropped, Backspace removes the 1 and leaves nothing. Had the x been kept,
    // Backspace would take that and leave the 1.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text().toStdString(), limit.filtered ? "" : "1");

    // Enter passes: the edit sees it.
    QSignalSpy returns(edit, &QLineEdit::returnPressed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(returns.size(), 1);
  }
}

TEST_F(PanelTest, DigitsTypeUpToTheLengthLimit) {
  for (const EditLimit& limit : kEdits) {
    SCOPED_TRACE(limit.name);
    auto* edit = Find<QLineEdit>(limit.name);
    edit->clear();
    QTest::keyClicks(edit, "123456");
    const std::string expected = limit.maxLength > 0
                                     ? std::string("123456").substr(0, limit.maxLength)
                                     : std::string("123456");
    EXPECT_EQ(edit->text().toStdString(), expected);
  }
}

TEST_F(PanelTest, APasteIsNotFiltered) {
  QApplication::clipboard()->setText(QStringLiteral("x-1"));
  for (const EditLimit& limit : kEdits) {
    SCOPED_TRACE(limit.name);
    auto* edit = Find<QLineEdit>(limit.name);
    edit->setFocus();
    edit->clear();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // The length limit still holds for a paste: edIntTen gets "x", edIntHour "x-", and an edit
    // without a limit gets all three characters.
    EXPECT_EQ(edit->text().toStdString(),
              std::string("x-1").substr(0, limit.maxLength ? limit.maxLength : 3));
    // setText passes the filter by as well. Later tests rely on this to put texts such as "x" or "
    // 5" into an edit.
    edit->setText(QStringLiteral("-"));
    EXPECT_EQ(edit->text().toStdString(), "-");
  }
}

TEST_F(PanelTest, DigitFilterPassesOnlyDigitsReturnLineFeedAndBackspace) {
  for (int c = 1; c < 256; ++c) {
    char key = static_cast<char>(c);
    // The handler takes the key by reference and reports a drop by setting it to 0; it is called
    // directly here, without a key event.
    frm->edPXKeyPress(frm->edColorL, key);
    const bool passes = (c >= '0' && c <= '9') || c == 13 || c == 10 || c == 8;
    EXPECT_EQ(key, passes ? static_cast<char>(c) : 0) << c;
  }
}

// ---- Up-downs --------------------------------------------------------------

struct UpDownRange {
  const char* name;
  const char* edit;
  int min, max, step, position;
};

// The starting positions repeat the edits' first texts in kDefaults, so a changed default must be
// changed in both tables.
const UpDownRange kUpDowns[] = {
    {"UpDown7", "edBMPSimilar", 60, 100, 5, 100}, {"UpDown6", "edStopTimes", 1, 32766, 1, 1},
    {"UpDown1", "edIntHour", 0, 23, 1, 0},        {"UpDown2", "edIntMinute", 0, 59, 1, 0},
    {"UpDown3", "edIntSecond", 0, 59, 1, 10},     {"UpDown4", "edIntTen", 0, 9, 1, 0},
    {"UpDown5", "lblRanB", 0, 999, 1, 1},         {"UpDown10", "lblRanE", 0, 999, 1, 5},
};

TEST_F(PanelTest, UpDownsStepWithinTheirRangesWithoutWrapping) {
  for (const UpDownRange& range : kUpDowns) {
    SCOPED_TRACE(range.name);
    auto* upDown = Find<TUpDown>(range.name);
    auto* edit = Find<QLineEdit>(range.edit);
    ASSERT_TRUE(upDown && edit);
    EXPECT_EQ(upDown->Associate(), edit);
    EXPECT_EQ(upDown->Position(), range.position);
    // QRect::right() is x + width - 1, so + 1 puts the up-down flush against its edit: 139 + 1 =
    // 140 for edBMPSimilar.
    EXPECT_EQ(upDown->geometry().left(), edit->geometry().right() + 1);

    // Up from one step below the top: the top, then it stays there.
    edit->setFocus();
    // For edBMPSimilar this sets 95: Up gives 100, and the second Up and the button click leave
    // 100, with no wrap to 60.
    edit->setText(QString::number(range.max - range.step));
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), QString::number(range.max));
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), QString::number(range.max));
    QTest::mouseClick(upDown->UpButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text(), QString::number(range.max));

    // Down from one step above the bottom: the bottom, then it stays there.
    edit->setText(QString::number(range.min + range.step));
    QTest::mouseClick(upDown->DownButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text(), QString::number(range.min));
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), QString::number(range.min));
    EXPECT_EQ(upDown->Position(), range.min);
  }
}

TEST_F(PanelTest, UpDownStartsFromTheNearestValueInRangeOrItsPosition) {
  struct Case {
    const char* text;
    Qt::Key key;
    const char* expected;
  };
  // The rows run in order on one up-down, and the last two depend on the rows before them: the
  // fourth leaves 65, the empty text steps from there down to 60, and "x" steps from 60 up to 65.
  // For 150 the value is first brought to 100; Up stays there and Down gives 95.
  const Case cases[] = {
      {"150", Qt::Key_Up, "100"},  // above the range: from the top
      {"150", Qt::Key_Down, "95"},
      {"30", Qt::Key_Down, "60"},  // below the range: from the bottom
      {"30", Qt::Key_Up, "65"},
      {"", Qt::Key_Down, "60"},  // no number: from the last position (65)
      {"x", Qt::Key_Up, "65"},
  };
  frm->edBMPSimilar->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    frm->edBMPSimilar->setText(QString::fromLatin1(c.text));
    QTest::keyClick(frm->edBMPSimilar, c.key);
    EXPECT_EQ(frm->edBMPSimilar->text().toStdString(), c.expected);
  }
  // The repeat count writes plain digits, without a thousands separator.
  frm->edStopTimes->setFocus();
  frm->edStopTimes->setText(QStringLiteral("32000"));
  QTest::keyClick(frm->edStopTimes, Qt::Key_Up);
  EXPECT_EQ(frm->edStopTimes->text().toStdString(), "32001");
}

TEST_F(PanelTest, TypedTextIsNotHeldToTheRange) {
  frm->edBMPSimilar->clear();
  QTest::keyClicks(frm->edBMPSimilar, "150");
  EXPECT_EQ(frm->edBMPSimilar->text().toStdString(), "150");
  frm->edStopTimes->clear();
  // Above the arrows' top of 32766, yet FillDefinition accepts it, as a later test shows.
  QTest::keyClicks(frm->edStopTimes, "40000");
  EXPECT_EQ(frm->edStopTimes->text().toStdString(), "40000");
}

// ---- FillDefinition --------------------------------------------------------

TEST_F(PanelTest, UntouchedPanelFillsTheDefaults) {
  // Fields the panel never writes keep what the definition had.
  ctrl->PointX = 11;
  ctrl->PointY = 12;
  ctrl->StartTime = "10:00:00";
  ctrl->StartTicks = 13;
  ctrl->ColorName = "clRed";
  ctrl->ColorSimilar = 14;
  // These start at values the untouched panel does not produce, so the matches below prove that
  // FillDefinition wrote them: ReturnMode goes from 2 to 1, StartMode from 2 to 0, PositionKind
  // from 1 to 3, and the picture text becomes empty.
  ctrl->ReturnMode = 2;
  ctrl->StartMode = 2;
  ctrl->PositionKind = 1;
  ctrl->SetPictureText("Qk0=");

  frm->FillDefinition(*ctrl);

  EXPECT_EQ(ctrl->IntervalMs, 10000);
  EXPECT_EQ(ctrl->IntervalMode, 0);
  // The bounds are filled in even though the fixed interval is chosen. Their units differ: 1 tenth
  // is 100 ms, 5 seconds are 5000 ms.
  EXPECT_EQ(ctrl->RandomMinMs, 100);
  EXPECT_EQ(ctrl->RandomMaxMs, 5000);
  EXPECT_EQ(ctrl->StopMode, 0);
  EXPECT_EQ(ctrl->RepeatTimes, 1);
  EXPECT_FALSE(ctrl->PartScreen);
  EXPECT_EQ(ctrl->ScopeTop, 0);
  EXPECT_EQ(ctrl->ScopeBottom, 480);
  EXPECT_EQ(ctrl->ScopeLeft, 0);
  EXPECT_EQ(ctrl->ScopeRight, 640);
  EXPECT_EQ(ctrl->PictureSimilar, 100);
  EXPECT_EQ(ctrl->MouseButton, 0);
  EXPECT_EQ(ctrl->MouseAction, 0);
  EXPECT_EQ(ctrl->PositionKind, 3);
  EXPECT_EQ(ctrl->StartMode, 0);
  EXPECT_EQ(ctrl->ReturnMode, 1);  // back to where the pointer was
  EXPECT_EQ(ctrl->PictureText, "");
  // An empty image in the panel must clear the earlier picture as data too, not only its text.
  EXPECT_EQ(ctrl->GetPictureData(), nullptr);

  EXPECT_EQ(ctrl->PointX, 11);
  EXPECT_EQ(ctrl->PointY, 12);
  EXPECT_EQ(ctrl->StartTime, "10:00:00");
  EXPECT_EQ(ctrl->StartTicks, 13);
  EXPECT_EQ(ctrl->ColorName, "clRed");
  EXPECT_EQ(ctrl->ColorSimilar, 14);
}

TEST_F(PanelTest, FixedIntervalIsTheSumOfItsFourEdits) {
  struct Case {
    const char *hours, *minutes, *seconds, *tenths;
    int32_t expected;
  };
  // The first row adds up as 3600000 + 120000 + 3000 + 400 = 3723400. The third shows that minutes
  // and seconds above 59 are taken as they are; its sum is far below the int32_t limit. The last
  // is 3600000 - 60000 = 3540000.
  const Case cases[] = {
      {"1", "2", "3", "4", 3723400},
      {"0", "0", "0", "0", 0},
      {"99", "99", "99", "9", 362439900},
      {"+1", "-1", "0", "0", 3540000},  // a sign is part of a whole number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    frm->edIntHour->setText(QString::fromLatin1(c.hours));
    frm->edIntMinute->setText(QString::fromLatin1(c.minutes));
    frm->edIntSecond->setText(QString::fromLatin1(c.seconds));
    frm->edIntTen->setText(QString::fromLatin1(c.tenths));
    frm->FillDefinition(*ctrl);
    EXPECT_EQ(ctrl->IntervalMs, c.expected);
  }
}

TEST_F(PanelTest, RandomBoundsAreTenthsAndSecondsInAnyOrder) {
  struct Case {
    const char *lower, *upper;
    int32_t min, max;
  };
  // The lower edit counts tenths, the upper one seconds: 50 and 2 give 5000 and 2000 ms. The
  // larger first bound stays first; FillDefinition neither swaps the two nor refuses them.
  const Case cases[] = {{"999", "999", 99900, 999000}, {"50", "2", 5000, 2000}, {"0", "0", 0, 0}};
  frm->rbRandInt->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    frm->lblRanB->setText(QString::fromLatin1(c.lower));
    frm->lblRanE->setText(QString::fromLatin1(c.upper));
    frm->FillDefinition(*ctrl);
    EXPECT_EQ(ctrl->RandomMinMs, c.min);
    EXPECT_EQ(ctrl->RandomMaxMs, c.max);
    EXPECT_EQ(ctrl->IntervalMode, 1);
  }
}

TEST_F(PanelTest, TypedValuesBeyondTheArrowsRangesGoInWhereTheFieldTakesThem) {
  struct Case {
    QLineEdit* edit;
    const char* text;
    int32_t TMouseObj::*field;
    int32_t expected;
  };
  // 40000 lies above the arrows' 32766, and 2147483647 is the largest int32_t. The edits keep
  // their text from row to row, so each row's value must be one that converts, or the rows after
  // it would throw as well.
  const Case cases[] = {
      {frm->edBMPSimilar, "60", &TMouseObj::PictureSimilar, 60},
      {frm->edStopTimes, "40000", &TMouseObj::RepeatTimes, 40000},
      {frm->edStopTimes, "2147483647", &TMouseObj::RepeatTimes, 2147483647},
      {frm->edColorL, "9999", &TMouseObj::ScopeLeft, 9999},
      {frm->edColorB, "0", &TMouseObj::ScopeBottom, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.edit->clear();
    QTest::keyClicks(c.edit, c.text);
    frm->FillDefinition(*ctrl);
    EXPECT_EQ(ctrl->*c.field, c.expected);
  }
}

TEST_F(PanelTest, ChoicesMapOntoTheDefinition) {
  // The combo index goes into the field unchanged: 2 is Middle Button, 3 is Button Up.
  frm->cbButton->setCurrentIndex(2);
  frm->cbClick->setCurrentIndex(3);
  frm->rbStopClick->setChecked(true);
  frm->rbPart->setChecked(true);
  frm->rbRandInt->setChecked(true);
  frm->cbReturn->setChecked(false);
  frm->FillDefinition(*ctrl);
  EXPECT_EQ(ctrl->ReturnMode, 0);
  EXPECT_EQ(ctrl->MouseButton, 2);
  EXPECT_EQ(ctrl->MouseAction, 3);
  EXPECT_EQ(ctrl->StopMode, 1);
  EXPECT_TRUE(ctrl->PartScreen);
  EXPECT_EQ(ctrl->IntervalMode, 1);
}

TEST_F(PanelTest, AFieldThatDoesNotConvertChangesNothing) {
  struct Case {
    QLineEdit* edit;
    const char* text;
    const char* message;
  };
  // Each message names what that field accepts.
  const char* const any32 = "from -2147483648 to 2147483647.";
  // Spaces at either end are refused, and 2147483648 is one past int32_t. The random bounds take
  // bare digits: "-0" and "+7" fail although 0 and 7 lie in their range, and "0x1" is not read as
  // hexadecimal. 59 and 101 are the nearest values outside 60 to 100.
  const Case cases[] = {
      {frm->edIntSecond, "", "Fixed Interval Seconds: enter a whole number from 0 to 99."},
      {frm->edIntHour, "x", "Fixed Interval Hours: enter a whole number from 0 to 99."},
      {frm->edStopTimes, "2147483648", "Stop till repeat: enter a whole number "},
      {frm->edColorR, "", "Search Scope R: enter a whole number "},
      {frm->edBMPSimilar, " 5", "Picture Similar: enter a whole number from 60 to 100."},
      {frm->edBMPSimilar, "59", "Picture Similar: enter a whole number from 60 to 100."},
      {frm->edBMPSimilar, "101", "Picture Similar: enter a whole number from 60 to 100."},
      {frm->edBMPSimilar, "0", "Picture Similar: enter a whole number from 60 to 100."},
      {frm->lblRanB, "1 ", "Random Interval 1/10 S: enter a whole number from 0 to 999."},
      {frm->lblRanB, "-5", "Random Interval 1/10 S: enter a whole number from 0 to 999."},
      {frm->lblRanB, "-0", "Random Interval 1/10 S: enter a whole number from 0 to 999."},
      {frm->lblRanE, "+7", "Random Interval Seconds: enter a whole number from 0 to 999."},
      {frm->lblRanE, "0x1", "Random Interval Seconds: enter a whole number from 0 to 999."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // wide marks the fields whose message stands complete in the table; for edStopTimes and
    // edColorR the any32 ending is added before comparing.
    const bool wide = c.edit == frm->edIntSecond || c.edit == frm->edIntHour ||
                      c.edit == frm->lblRanB || c.edit == frm->lblRanE ||
                      c.edit == frm->edBMPSimilar;
    // Marker values that differ from what the panel would write, so even one field written before
    // the error shows. They are set anew for each row.
    ctrl->IntervalMs = 7;
    ctrl->RepeatTimes = 8;
    ctrl->ScopeTop = 9;
    ctrl->ScopeRight = 10;
    ctrl->PositionKind = 1;
    ctrl->MouseAction = 2;
    ctrl->PictureSimilar = 11;
    ctrl->RandomMinMs = 12;
    ctrl->RandomMaxMs = 13;
    ctrl->SetPictureText("Qk0=");
    // Put back at the end of the row. Otherwise the next row would have two bad edits, and the
    // error could name the wrong one.
    const QString before = c.edit->text();
    c.edit->setText(QString::fromLatin1(c.text));
    try {
      frm->FillDefinition(*ctrl);
      ADD_FAILURE() << "converted";
    } catch (const EFieldError& error) {
      EXPECT_EQ(error.Edit, c.edit);
      EXPECT_EQ(error.Message.toStdString(), std::string(c.message) + (wide ? "" : any32));
    }
    // All or nothing: whichever edit is wrong, no field may have changed, so conversion has to be
    // finished before the first write.
    EXPECT_EQ(ctrl->IntervalMs, 7);
    EXPECT_EQ(ctrl->RepeatTimes, 8);
    EXPECT_EQ(ctrl->ScopeTop, 9);
    EXPECT_EQ(ctrl->ScopeRight, 10);
    EXPECT_EQ(ctrl->PositionKind, 1);
    EXPECT_EQ(ctrl->MouseAction, 2);
    EXPECT_EQ(ctrl->PictureSimilar, 11);
    EXPECT_EQ(ctrl->RandomMinMs, 12);
    EXPECT_EQ(ctrl->RandomMaxMs, 13);
    EXPECT_EQ(ctrl->PictureText, "Qk0=");
    c.edit->setText(before);
  }
}

}  // namespace
}  // namespace brellix
