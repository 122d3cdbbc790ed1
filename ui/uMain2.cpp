#include "ui/uMain2.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "ui/TUpDown.h"
#include "ui/uFRMDefine.h"

namespace brellix {

TMainForm::TMainForm(platform::IScreenCapture& Screen, platform::IPointer& Pointer,
                     platform::THotKeyService& HotKeys, QWidget* parent)
    : TMForm(Screen, Pointer, HotKeys, parent) {
  setObjectName(QStringLiteral("MainForm"));
  // A single border that does not resize; system menu and minimise only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  ClientArea()->setFixedSize(413, 390);

  frmDefine->setGeometry(8, 2, 401, 347);
  frmDefine->edIntSecond->setText(QStringLiteral("10"));
  frmDefine->UpDown3->SetPosition(10);

  btnExit->setGeometry(283, 354, 117, 29);
  btnStart->setGeometry(10, 354, 117, 29);
  btnStop->setGeometry(146, 354, 117, 29);

  // The panel first, then EXIT, START and STOP.
  QWidget* last = frmDefine->lblRanE;
  for (QWidget* next : {static_cast<QWidget*>(btnExit), static_cast<QWidget*>(btnStart),
                        static_cast<QWidget*>(btnStop)}) {
    setTabOrder(last, next);
    last = next;
  }

  FormCreate(this);
  adjustSize();
  // Not resizable: equal minimum and maximum sizes also tell the window
  // manager to offer no maximise command.
  setFixedSize(size());
}

TMainForm::~TMainForm() = default;

void TMainForm::showEvent(QShowEvent* event) {
  if (!m_placed) {
    m_placed = true;
    // Centred on the primary screen, the first time only.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->geometry();
      const QSize outer = frameGeometry().size();
      move(area.x() + (area.width() - outer.width()) / 2,
           area.y() + (area.height() - outer.height()) / 2);
    }
  }
  TMForm::showEvent(event);
}

}  // namespace brellix
