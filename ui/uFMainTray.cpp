// The main window's tray side: the tray icon's menu and the tip that says
// what the program is doing, and the commands that wait for the region
// picker to close.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "engine/ProductInfo.h"
#include "engine/uBaseCtrl.h"
#include "ui/BrellixApplication.h"
#include "ui/OwnWindowAreas.h"
#include "ui/uFMain.h"
#include "ui/uFRMDefine.h"

namespace brellix {

QString TMForm::IdleTip() {
  return QString::fromLatin1(ProductInfo::kProductTitle) + QStringLiteral(": idle");
}

QString TMForm::RunningTip(int32_t Clicks, int64_t UnseenSeconds) {
  QString tip = QString::fromLatin1(ProductInfo::kProductTitle) + QStringLiteral(": running, ") +
                QString::number(Clicks) +
                (Clicks == 1 ? QStringLiteral(" click") : QStringLiteral(" clicks"));
  if (UnseenSeconds >= kUnseenTipSeconds) {
    tip += QStringLiteral("; the picture has not been seen for %1 s").arg(UnseenSeconds);
  }
  return tip;
}

QString TMForm::TrayTip() const {
  // The start sets the window's buttons; STOP and the end of a counted run
  // set them back: START disabled means a run is on.
  if (MouseCtrl == nullptr || btnStart->isEnabled()) return IdleTip();
  const int64_t unseen = m_lastSeen.isValid() ? m_lastSeen.elapsed() / 1000 : 0;
  const QString tip = RunningTip(MouseCtrl->Running() ? MouseCtrl->Count() : 0, unseen);
  return m_ownPlaceUnknown ? tip + QStringLiteral("; no clicks while a Brellix window is shown")
                           : tip;
}

bool TMForm::OwnWindowAreas(std::vector<TArea>& Areas) {
  const bool known = ShownOwnWindowAreas(Areas);
  if (known == m_ownPlaceUnknown) {
    m_ownPlaceUnknown = !known;
    UpdateTrayTip();
  }
  return known;
}

void TMForm::UpdateTrayTip() {
  QSystemTrayIcon* tray = TrayIcon();
  if (tray == nullptr) return;
  const QString tip = TrayTip();
  // Set only when it changes: the tip is asked for on every tick.
  if (tray->toolTip() != tip) tray->setToolTip(tip);
}

void TMForm::PictureSearched(bool found) {
  if (found) m_lastSeen.restart();
  UpdateTrayTip();
}

void TMForm::CreateTrayMenu() {
  QSystemTrayIcon* tray = TrayIcon();
  if (tray == nullptr || m_trayMenu != nullptr) return;
  m_trayMenu = new QMenu(this);
  m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
  const auto add = [this](const char* name, const QString& text, std::function<void()> action) {
    QAction* item = m_trayMenu->addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this,
            [this, action] { TApplication::Guarded(this, action); });
  };
  add("trayShow", QStringLiteral("Show"), [this] { AfterPicker([this] { ShowWindow(); }); });
  // As the start hot key: nothing during a run's click phase.
  add("trayStart", QStringLiteral("Start"), [this] {
    if (MouseCtrl != nullptr && !MouseCtrl->Running()) StartClicking();
  });
  add("trayStop", QStringLiteral("Stop"),
      [this] { AfterPicker([this] { btnStopClick(nullptr); }); });
  add("trayQuit", QStringLiteral("Quit"), [this] { btnExitClick(nullptr); });
  tray->setContextMenu(m_trayMenu);
}

bool TMForm::StartAllowed() const {
  return !frmDefine->PickerOpen();
}

void TMForm::AfterPicker(std::function<void()> action) {
  if (m_closed) return;
  if (!frmDefine->PickerOpen()) {
    action();
    return;
  }
  m_afterPicker.push_back(std::move(action));
}

void TMForm::RunAfterPicker() {
  // A new picker may have opened meanwhile: the rest waits for that one.
  while (!m_afterPicker.empty() && !m_closed && !frmDefine->PickerOpen()) {
    const std::function<void()> action = m_afterPicker.front();
    m_afterPicker.erase(m_afterPicker.begin());
    TApplication::Guarded(this, action);
  }
}

}  // namespace brellix
