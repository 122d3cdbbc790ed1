// The definition panel's layout: its controls made, named, placed and
// captioned as the panel's design has them, with the edit and preview
// widgets it is made of. The fields' conversion and checks are in
// uDefineFields.cpp, the capture commands in uCapture.cpp.
#include "ui/uFRMDefine.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <algorithm>

#include "image/BitmapData.h"
#include "image/BitmapDataQt.h"
#include "ui/TUpDown.h"
#include "ui/UiFonts.h"
#include "ui/uCopy.h"
#include "ui/uDefineFields.h"

namespace brellix {

namespace {

// A push button whose caption wraps onto several lines when it does not fit.
class TWrapButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // The style draws a button's caption on a single line, so the work is split: the style paints
  // the button without text, then the painter adds the caption with word wrap.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The caption is kept in a copy first. If the text stayed in the option, the style would draw
    // it too and it would appear twice.
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    // Text drawn straight by the painter gets no disabled look from the style, so the colour group
    // is chosen here.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // Three pixels stay free on each side for the button's edge: a button of 63 by 56 leaves 57 by
    // 50 for the caption.
    painter.drawText(rect().adjusted(3, 3, -3, -3), Qt::AlignCenter | Qt::TextWordWrap, caption);
  }
};

// Hands back the widget with its own type, so a control can be created, named, placed and assigned
// to its member in one expression. The position is relative to the widget's parent.
template <class Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// A label that takes the size of its caption, as the panel's labels do.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  SetDesignFont(label, false, Qt::black);
  // Must follow the font: the size is worked out from the caption in the font set at that moment.
  label->adjustSize();
  label->move(left, top);
  return label;
}

// The outer flag goes to DesignFont and also picks the caption's colour, blue for the panel's main
// boxes and black for a box nested in one of them.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, int left, int top,
                     int width, int height, bool outer) {
  auto* group = Place(new QGroupBox(caption, parent), name, left, top, width, height);
  // The caption's style; the controls inside set their own.
  group->setFont(DesignFont(outer));
  // A changed copy is set back, so the palette's other roles stay as they were.
  QPalette palette = group->palette();
  palette.setColor(QPalette::WindowText, outer ? Qt::blue : Qt::black);
  group->setPalette(palette);
  return group;
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height, bool bold = false) {
  auto* radio = Place(new QRadioButton(caption, parent), name, left, top, width, height);
  SetDesignFont(radio, bold, Qt::black);
  return radio;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int left, int top,
                    int width, int height, int maxLength) {
  auto* edit = Place(new QLineEdit(text, parent), name, left, top, width, height);
  SetDesignFont(edit, false, Qt::black);
  // Zero means no limit of its own: the edit keeps Qt's default length. A limit shorter than the
  // text already in the edit would cut that text.
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

// Sets no geometry: the caller either wraps the call in Place or, as for plMain, leaves the size
// to a layout.
QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  // A lowered outer bevel around a raised inner one.
  panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  // With this sunken box style a line width of 1 gives a frame two pixels thick, which is why
  // ImageBMP starts at 2, 2 inside Panel1.
  panel->setLineWidth(1);
  return panel;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, int index,
                     int left, int top, int width, int height) {
  auto* combo = Place(new QComboBox(parent), name, left, top, width, height);
  SetDesignFont(combo, false, Qt::black);
  combo->setEditable(false);
  combo->addItems(items);
  // Comes after the items, because an index can't be selected in a combo that is still empty.
  combo->setCurrentIndex(index);
  return combo;
}

// The arrows have a fixed size of 16 by 21, as high as the edits. The callers pass the edit's left
// plus its width, so the two touch: edBMPSimilar at 109, 31 wide, puts UpDown7 at 140.
TUpDown* MakeUpDown(QWidget* parent, const char* name, QLineEdit* associate, int left, int top,
                    int min, int max, int position, int increment = 1) {
  auto* upDown = Place(new TUpDown(associate, parent), name, left, top, 16, 21);
  upDown->SetRange(min, max);
  upDown->SetIncrement(increment);
  upDown->SetPosition(position);
  return upDown;
}

}  // namespace

// ---- TLabeledEdit ----------------------------------------------------------

TLabeledEdit::TLabeledEdit(const QString& name, const QString& caption, QWidget* parent)
    : QLineEdit(parent), m_label(new QLabel(caption, parent)) {
  // The label is a child of the edit's parent, not of the edit, since a child would be clipped to
  // the edit's rectangle. It therefore doesn't follow when the edit is moved, hidden or deleted by
  // itself.
  setObjectName(name);
  m_label->setObjectName(name + QStringLiteral("Label"));
  SetDesignFont(this, false, Qt::black);
  SetDesignFont(m_label, false, Qt::black);
  m_label->setBuddy(this);
  // No layout sizes the label, and SetBounds reads its height, so the size has to be right from
  // here on.
  m_label->adjustSize();
}

void TLabeledEdit::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  // Leaves a gap of three pixels: with top 58 and a label 13 pixels high, the label goes to 42 and
  // ends at 55.
  m_label->move(left, top - m_label->height() - 3);
}

// ---- TImage ----------------------------------------------------------------

TImage::TImage(QWidget* parent) : QLabel(parent), m_bitmap(std::make_unique<TBitmap>()) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Defined here because the header only declares TBitmap, and the unique_ptr needs the complete
// type to delete it.
TImage::~TImage() = default;

void TImage::BitmapChanged() {
  // The first call remembers the size the panel's design gave the preview. That call must come
  // after Place and before any other resize, or a later empty bitmap would return to the wrong
  // size.
  if (m_designSize.isEmpty()) m_designSize = size();
  const QImage& image = m_bitmap->image;
  // An empty bitmap removes the old pixmap and gives the preview its design size again, as a
  // former picture may have changed it.
  if (image.isNull()) {
    clear();
    resize(m_designSize);
    return;
  }
  // The picture is in screen pixels: one of them per device pixel.
  const qreal ratio = devicePixelRatioF();
  QPixmap pixmap = QPixmap::fromImage(image);
  // Set before the label takes its copy of the pixmap. At a ratio of 2, an image of 220 by 120
  // pixels measures 110 by 60 logical units.
  pixmap.setDevicePixelRatio(ratio);
  setPixmap(pixmap);
  resize(CoveringArea(QRect(QPoint(0, 0), image.size()), ratio).size());
}

// With a picture present QLabel's own painting is bypassed, so the pixels come straight from the
// bitmap and not from the label's pixmap. A repaint thus shows whatever the bitmap holds now, but
// the widget's size follows only through BitmapChanged.
void TImage::paintEvent(QPaintEvent* event) {
  if (m_bitmap->image.isNull()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  DrawScreenPixels(painter, m_bitmap->image, event->rect(), devicePixelRatioF());
}

// ---- TfrmDefine ------------------------------------------------------------

TfrmDefine::TfrmDefine(platform::IScreenCapture& Screen, QWidget* parent)
    : QFrame(parent), m_screen(Screen) {
  setObjectName(QStringLiteral("frmDefine"));
  setFont(DesignFont(false));
  // The panel covers the whole frame, which paints no background of its own.
  setAutoFillBackground(false);
  resize(402, 357);

  plMain = MakePanel(this, "plMain");
  // Replaces the box style MakePanel gave it with a single raised edge.
  plMain->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(plMain);

  // The order matters: the control pointers have no value until these calls set them. The five
  // Create functions use plMain as a parent, and the tab order, the filter loop and the tooltips
  // then read the controls.
  CreateClickPoint();
  CreateClickOptions();
  CreateStopOptions();
  CreateHotKeys();
  CreateInterval();
  SetTabOrder();

  // The casts are needed because a braced list in a loop must have one element type, and the last
  // six edits are TLabeledEdit pointers.
  for (QLineEdit* edit : {edColorL, edColorR, edColorT, edColorB, edBMPSimilar, edStopTimes,
                          static_cast<QLineEdit*>(edIntHour), static_cast<QLineEdit*>(edIntMinute),
                          static_cast<QLineEdit*>(edIntSecond), static_cast<QLineEdit*>(edIntTen),
                          static_cast<QLineEdit*>(lblRanB), static_cast<QLineEdit*>(lblRanE)}) {
    // Typed characters must arrive as key presses for the filter to see them.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The panel's eventFilter now gets each event of these edits before the edit itself does.
    edit->installEventFilter(this);
  }

  SetToolTips();
  // The panel is the connection's context object, so the connection ends when the panel is
  // destroyed.
  connect(btnBMP, &QPushButton::clicked, this, [this] { btnBMPClick(btnBMP); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
}

TfrmDefine::~TfrmDefine() = default;

void TfrmDefine::CreateClickPoint() {
  GroupBox1 = MakeGroup(plMain, "GroupBox1", QStringLiteral("Click Point"), 8, 4, 193, 238, true);

  btnBMP =
      Place(new TWrapButton(QStringLiteral("Capture Picture"), GroupBox1), "btnBMP", 4, 16, 63, 56);
  SetDesignFont(btnBMP, false, Qt::black);
  Panel1 = Place(MakePanel(GroupBox1, "Panel1"), "Panel1", 71, 14, 117, 66);
  // A child of Panel1 outside any layout: BitmapChanged may resize it freely, and the panel clips
  // a picture larger than itself.
  ImageBMP = Place(new TImage(Panel1), "ImageBMP", 2, 2, 110, 60);
  Label18 = MakeLabel(GroupBox1, "Label18", QStringLiteral("Picture Similar:"), 32, 88);
  // The text and the arrows' position state the same starting value, 100, and have to be changed
  // together. The arrows move in steps of 5 between 60 and 100.
  edBMPSimilar = MakeEdit(GroupBox1, "edBMPSimilar", QStringLiteral("100"), 109, 84, 31, 21, 0);
  UpDown7 = MakeUpDown(GroupBox1, "UpDown7", edBMPSimilar, 140, 84, 60, 100, 100, 5);
  Label19 = MakeLabel(GroupBox1, "Label19", QStringLiteral("%"), 159, 88);

  GroupBox6 = MakeGroup(GroupBox1, "GroupBox6", QStringLiteral("Define Search Scope"), 5, 113, 183,
                        119, false);
  rbFulll = MakeRadio(GroupBox6, "rbFulll", QStringLiteral("Full screen to search"), 11, 18, 146,
                      17, true);
  rbPart = MakeRadio(GroupBox6, "rbPart", QStringLiteral("Part screen to search"), 11, 38, 146, 17,
                     true);
  // One of the pair is checked from the start, and the exclusive button group keeps it so:
  // checking one clears the other.
  rbFulll->setChecked(true);
  m_scopeGroup = new QButtonGroup(this);
  m_scopeGroup->addButton(rbFulll);
  m_scopeGroup->addButton(rbPart);
  Button1 =
      Place(new TWrapButton(QStringLiteral("Capture Scope"), GroupBox6), "Button1", 5, 57, 50, 54);
  SetDesignFont(Button1, false, Qt::black);

  Panel2 = Place(MakePanel(GroupBox6, "Panel2"), "Panel2", 57, 55, 119, 58);
  edColorL = MakeEdit(Panel2, "edColorL", QStringLiteral("0"), 21, 5, 36, 21, 4);
  Label13 = MakeLabel(Panel2, "Label13", QStringLiteral("L:"), 5, 9);
  // The scope starts as the whole primary screen.
  const int32_t screenWidth = m_screen.ScreenWidth() > 0 ? m_screen.ScreenWidth() : 1024;
  // A screen that reports no size falls back to 1024 by 768, so the starting scope is never empty.
  const int32_t screenHeight = m_screen.ScreenHeight() > 0 ? m_screen.ScreenHeight() : 768;
  // Created empty, because the limit of 4 would cut a longer number: 15360 would become 1536.
  // WriteScopeEdge fills it in further down.
  edColorR = MakeEdit(Panel2, "edColorR", QString(), 77, 5, 37, 21, 4);
  Label15 = MakeLabel(Panel2, "Label15", QStringLiteral("R:"), 61, 9);
  edColorT = MakeEdit(Panel2, "edColorT", QStringLiteral("0"), 21, 33, 36, 21, 4);
  Label14 = MakeLabel(Panel2, "Label14", QStringLiteral("T:"), 5, 37);
  edColorB = MakeEdit(Panel2, "edColorB", QString(), 77, 33, 37, 21, 4);
  Label16 = MakeLabel(Panel2, "Label16", QStringLiteral("B:"), 61, 37);
  for (QLineEdit* edit : {edColorL, edColorR, edColorT, edColorB}) {
    // Keeps the original limit where the handler below can find it after maxLength has been
    // widened. It must be stored before the first WriteScopeEdge.
    edit->setProperty(kTypingLimitProperty, edit->maxLength());
    // A longer edge written by Capture Scope widens the limit for as long as
    // the text exceeds it; once the text fits, typing is held to it again.
    connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
      // For example, with 15360 in the edit the limit has been widened to 5. Deleting one digit
      // leaves four characters, so the limit returns to 4 and nothing is cut, since the text
      // already fits.
      const int typingLimit = edit->property(kTypingLimitProperty).toInt();
      if (edit->maxLength() > typingLimit && text.size() <= typingLimit) {
        edit->setMaxLength(typingLimit);
      }
    });
  }
  // Width and height serve as edges just outside the screen: on a screen 1920 wide the last column
  // is 1919 and R is 1920.
  WriteScopeEdge(edColorR, screenWidth);
  WriteScopeEdge(edColorB, screenHeight);

  edBMPSimilar->setProperty(kFieldNameProperty, QStringLiteral("Picture Similar"));
  edColorL->setProperty(kFieldNameProperty, QStringLiteral("Search Scope L"));
  edColorR->setProperty(kFieldNameProperty, QStringLiteral("Search Scope R"));
  edColorT->setProperty(kFieldNameProperty, QStringLiteral("Search Scope T"));
  edColorB->setProperty(kFieldNameProperty, QStringLiteral("Search Scope B"));
}

void TfrmDefine::CreateClickOptions() {
  // Six pixels taller than the other boxes of its column, and its rows two
  // pixels higher, to make room for the return choice under them.
  GroupBox2 =
      MakeGroup(plMain, "GroupBox2", QStringLiteral("Click Options"), 205, 5, 188, 79, true);
  Label6 = MakeLabel(GroupBox2, "Label6", QStringLiteral("Mouse Button:"), 12, 21);
  cbButton = MakeCombo(GroupBox2, "cbButton",
                       {QStringLiteral("Left Button"), QStringLiteral("Right Button"),
                        QStringLiteral("Middle Button")},
                       0, 86, 17, 93, 21);
  Label7 = MakeLabel(GroupBox2, "Label7", QStringLiteral("Mouse Action:"), 12, 44);
  cbClick = MakeCombo(GroupBox2, "cbClick",
                      {QStringLiteral("Single Click"), QStringLiteral("Double Click"),
                       QStringLiteral("Button Down"), QStringLiteral("Button Up")},
                      0, 86, 40, 93, 21);
  // On by default: a button drawn differently under the pointer looks as it
  // was captured again by the next tick.
  cbReturn = Place(new QCheckBox(QStringLiteral("Return pointer after each click"), GroupBox2),
                   "cbReturn", 9, 62, 174, 16);
  SetDesignFont(cbReturn, false, Qt::black);
  cbReturn->setChecked(true);
}

// This box starts at 86, two pixels under Click Options, which ends at 5 + 79 = 84. Its own end at
// 164 leaves five pixels before the hot key box at 169.
void TfrmDefine::CreateStopOptions() {
  GroupBox4 =
      MakeGroup(plMain, "GroupBox4", QStringLiteral("Stop Options"), 205, 86, 188, 78, true);
  rbStopOrder =
      MakeRadio(GroupBox4, "rbStopOrder", QStringLiteral("Stop till get command"), 11, 23, 139, 17);
  rbStopClick =
      MakeRadio(GroupBox4, "rbStopClick", QStringLiteral("Stop till repeat"), 11, 49, 105, 17);
  rbStopOrder->setChecked(true);
  m_stopGroup = new QButtonGroup(this);
  m_stopGroup->addButton(rbStopOrder);
  m_stopGroup->addButton(rbStopClick);
  edStopTimes = MakeEdit(GroupBox4, "edStopTimes", QStringLiteral("1"), 103, 47, 30, 21, 0);
  // The numbers are left 133, top 47, minimum 1, maximum 32766 and position 1; the step keeps its
  // default of 1. The position repeats the edit's text.
  UpDown6 = MakeUpDown(GroupBox4, "UpDown6", edStopTimes, 133, 47, 1, 32766, 1);
  Label3 = MakeLabel(GroupBox4, "Label3", QStringLiteral("times"), 152, 51);
  edStopTimes->setProperty(kFieldNameProperty, QStringLiteral("Stop till repeat"));
}

void TfrmDefine::CreateHotKeys() {
  GroupBox5 =
      MakeGroup(plMain, "GroupBox5", QStringLiteral("Click HotKey"), 205, 169, 188, 73, true);
  QStringList keys;
  // The item at index i holds the key F(i + 1), so the starting indexes 1 and 2 below select F2
  // for start and F3 for stop.
  for (int i = 1; i <= 12; ++i) keys << QStringLiteral("F%1").arg(i);
  Label8 = MakeLabel(GroupBox5, "Label8", QStringLiteral("Start Hotkey:"), 12, 24);
  Label4 = MakeLabel(GroupBox5, "Label4", QStringLiteral("Ctrl +"), 86, 24);
  cbHKStart = MakeCombo(GroupBox5, "cbHKStart", keys, 1, 113, 20, 49, 21);
  Label10 = MakeLabel(GroupBox5, "Label10", QStringLiteral("Stop Hotkey:"), 12, 48);
  Label9 = MakeLabel(GroupBox5, "Label9", QStringLiteral("Ctrl +"), 86, 49);
  cbHKStop = MakeCombo(GroupBox5, "cbHKStop", keys, 2, 113, 45, 49, 21);
}

void TfrmDefine::CreateInterval() {
  GroupBox3 =
      MakeGroup(plMain, "GroupBox3", QStringLiteral("Click Interval"), 8, 247, 386, 93, true);
  rbFixInt = MakeRadio(GroupBox3, "rbFixInt", QStringLiteral("Fixed Interval"), 15, 21, 113, 17);
  rbFixInt->setChecked(true);

  // One row describes an edit and its arrows. The first two members point at the panel's own
  // pointers, so the loop can store the new controls in them.
  struct LabeledSpec {
    TLabeledEdit** edit;
    TUpDown** upDown;
    const char* name;
    const char* upDownName;
    const char* caption;
    const char* field;
    const char* text;
    int left;
    int maxLength;
    int max;
  };
  // The length limit matches the digits of each maximum, such as 2 for 59 and 3 for 999. The
  // starting texts give a fixed interval of one second and a random one from 0.1 to 5 seconds, as
  // lblRanB counts tenths and lblRanE whole seconds.
  const LabeledSpec specs[] = {
      {&edIntHour, &UpDown1, "edIntHour", "UpDown1", "Hours", "Fixed Interval Hours", "0", 6, 2,
       23},
      {&edIntMinute, &UpDown2, "edIntMinute", "UpDown2", "Minutes", "Fixed Interval Minutes", "0",
       53, 2, 59},
      {&edIntSecond, &UpDown3, "edIntSecond", "UpDown3", "Seconds", "Fixed Interval Seconds", "1",
       99, 2, 59},
      {&edIntTen, &UpDown4, "edIntTen", "UpDown4", "1/10 S", "Fixed Interval 1/10 S", "0", 146, 1,
       9},
      {&lblRanB, &UpDown5, "lblRanB", "UpDown5", "1/10 S", "Random Interval 1/10 S", "1", 226, 3,
       999},
      {&lblRanE, &UpDown10, "lblRanE", "UpDown10", "Seconds", "Random Interval Seconds", "5", 316,
       3, 999},
  };
  // The Minutes row, for instance, puts its edit at 53 and its arrows at 53 + 29 = 82, with a
  // range of 0 to 59. The arrows' position is read from the row's text, so the two agree at the
  // start.
  for (const LabeledSpec& spec : specs) {
    auto* edit = new TLabeledEdit(QString::fromLatin1(spec.name), QString::fromLatin1(spec.caption),
                                  GroupBox3);
    edit->SetBounds(spec.left, 58, 29, 21);
    edit->setMaxLength(spec.maxLength);
    edit->setText(QString::fromLatin1(spec.text));
    edit->setProperty(kFieldNameProperty, QString::fromLatin1(spec.field));
    *spec.edit = edit;
    *spec.upDown = MakeUpDown(GroupBox3, spec.upDownName, edit, spec.left + 29, 58, 0, spec.max,
                              QString::fromLatin1(spec.text).toInt());
  }

  // A line one pixel wide between the fixed and the random half. It has no frame, so the filled
  // background is what makes it visible.
  Shape1 = Place(new QFrame(GroupBox3), "Shape1", 201, 23, 1, 61);
  Shape1->setAutoFillBackground(true);
  QPalette shapePalette = Shape1->palette();
  shapePalette.setColor(QPalette::Window, Qt::blue);
  Shape1->setPalette(shapePalette);

  rbRandInt =
      MakeRadio(GroupBox3, "rbRandInt", QStringLiteral("Random Interval"), 221, 21, 113, 17);
  m_intervalGroup = new QButtonGroup(this);
  m_intervalGroup->addButton(rbFixInt);
  m_intervalGroup->addButton(rbRandInt);
  // Stands in the gap between the two bounds: the arrows of lblRanB end at 226 + 29 + 16 = 271 and
  // lblRanE starts at 316.
  Label1 = MakeLabel(GroupBox3, "Label1", QStringLiteral("and"), 281, 66);
}

void TfrmDefine::SetTabOrder() {
  // Group boxes in the order Click Point, Click Options, Stop Options, Click
  // HotKey, Click Interval; the arrow buttons take no focus.
  const QList<QWidget*> order = {
      rbFulll,     rbPart,       Button1,  edColorL,  edColorR,    edColorT,    edColorB,
      btnBMP,      edBMPSimilar, cbButton, cbClick,   cbReturn,    rbStopClick, edStopTimes,
      rbStopOrder, cbHKStart,    cbHKStop, edIntHour, edIntMinute, edIntSecond, edIntTen,
      rbFixInt,    rbRandInt,    lblRanB,  lblRanE,
  };
  // Each call puts the second widget right after the first, so the pairs must be linked from front
  // to back. A control added to the panel needs a place in the list to be part of this chain.
  for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

}  // namespace brellix
