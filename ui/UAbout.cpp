#include "ui/UAbout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "engine/ProductInfo.h"
#include "engine/uFunctionLinks.h"
#include "ui/uLinkMessage.h"

namespace brellix {

namespace {

constexpr int kClientWidth = 237;
// The labels' area, 118 pixels high, and below it a row for Close.
constexpr int kClientHeight = 150;
constexpr int kCloseWidth = 75;
constexpr int kCloseHeight = 24;

// A label is clicked when the left button is released over it, as a button
// would be: a release dragged off the label is no click.
bool IsLeftClickOn(const QWidget* widget, const QMouseEvent* event) {
  return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

// The look of the two link labels: blue, underlined, smaller, a hand cursor.
void MakeLink(QLabel* label) {
  QFont font = label->font();
  font.setPixelSize(11);
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(palette);
  label->setCursor(Qt::PointingHandCursor);
}

}  // namespace

TFMAbout::TFMAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FMAbout"));
  setWindowTitle(QStringLiteral("About Brellix"));
  QFont boxFont(QStringLiteral("MS Sans Serif"));
  boxFont.setPixelSize(13);
  setFont(boxFont);
  setFixedSize(kClientWidth, kClientHeight);

  m_label1 = AddLabel("Label1", 38, 11, 183, 16);
  QFont titleFont = m_label1->font();
  titleFont.setBold(true);
  m_label1->setFont(titleFont);

  m_label2 = AddLabel("Label2", 18, 34, 220, 18);
  m_label2->setText(QString::fromUtf8(ProductInfo::kMakerNotice));

  // "Web: " and "Email: " take the size of their text.
  m_label4 = AddLabel("Label4", 22, 65, 35, 16);
  m_label4->setText(QStringLiteral("Web: "));
  m_label4->adjustSize();

  m_label5 = AddLabel("Label5", 64, 67, 227, 13);
  m_label5->setText(QString::fromLatin1(ProductInfo::kWebPageAddress));
  MakeLink(m_label5);

  m_label6 = AddLabel("Label6", 22, 89, 40, 16);
  m_label6->setText(QStringLiteral("Email: "));
  m_label6->adjustSize();

  // The mail label shows the bare address; its click adds "mailto:".
  m_label7 = AddLabel("Label7", 64, 91, 213, 13);
  m_label7->setText(QString::fromLatin1(ProductInfo::kSupportMailAddress));
  MakeLink(m_label7);

  m_close = new QPushButton(QStringLiteral("Close"), this);
  m_close->setObjectName(QStringLiteral("btnClose"));
  m_close->setGeometry(kClientWidth - kCloseWidth - 10, kClientHeight - kCloseHeight - 6,
                       kCloseWidth, kCloseHeight);
  m_close->setDefault(true);
  connect(m_close, &QPushButton::clicked, this, [this] { FormClick(m_close); });

  // Centred on the desktop's primary screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->geometry();
    move(desktop.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
  }
}

QLabel* TFMAbout::AddLabel(const char* name, int left, int top, int width, int height) {
  auto* label = new QLabel(this);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(left, top, width, height);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A click on a label is the label's own: it never reaches the box's
  // background, so only the two link labels react to clicks.
  label->setAttribute(Qt::WA_NoMousePropagation);
  label->installEventFilter(this);
  return label;
}

void TFMAbout::FormShow(QObject* /*Sender*/) {
  m_label1->setText(QString::fromLatin1(ProductInfo::kProductTitle));
}

void TFMAbout::FormClick(QObject* /*Sender*/) {
  close();
}

void TFMAbout::Label5Click(QObject* /*Sender*/) {
  OpenLink(this, OpenWebPage);
}

void TFMAbout::Label7Click(QObject* /*Sender*/) {
  OpenLink(this, OpenMailMessage);
}

void TFMAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow(this);
}

void TFMAbout::mouseReleaseEvent(QMouseEvent* event) {
  if (IsLeftClickOn(this, event)) {
    FormClick(this);
    return;
  }
  QDialog::mouseReleaseEvent(event);
}

bool TFMAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == m_label5 && IsLeftClickOn(m_label5, mouse)) {
      Label5Click(m_label5);
      return true;
    }
    if (watched == m_label7 && IsLeftClickOn(m_label7, mouse)) {
      Label7Click(m_label7);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace brellix
