#include "ui/uBaseMain.h"

#include <QAction>
#include <QIcon>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>

#include "engine/ProductInfo.h"
#include "engine/uFunctionLinks.h"
#include "ui/BrellixApplication.h"
#include "ui/UAbout.h"
#include "ui/UiFonts.h"
#include "ui/uLinkMessage.h"

// The icon lives in this static library's resources; registering them here
// keeps the linker from dropping them.
static void InitBrellixResources() {
  Q_INIT_RESOURCE(brellix);
}

namespace brellix {

TBaseForm::TBaseForm(QWidget* parent) : QMainWindow(parent), m_client(new QWidget(this)) {
  setObjectName(QStringLiteral("BaseForm"));
  setFont(DesignFont(false));
  setWindowIcon(ProgramIcon());

  MainMenu = menuBar();
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  m1 = MainMenu->addAction(QStringLiteral("About"));
  m1->setObjectName(QStringLiteral("m1"));
  m2 = MainMenu->addAction(QStringLiteral("Help"));
  m2->setObjectName(QStringLiteral("m2"));
  connect(m1, &QAction::triggered, this, [this] { m1Click(m1); });
  connect(m2, &QAction::triggered, this, [this] { m2Click(m2); });

  m_client->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(m_client);
  // The window takes exactly the size of its menu and client area.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TBaseForm::~TBaseForm() = default;

QIcon TBaseForm::ProgramIcon() {
  InitBrellixResources();
  return QIcon(QStringLiteral(":/brellix/brellix.png"));
}

void TBaseForm::FormCreate(QObject*) {
  if (m_trayIcon == nullptr) {
    m_trayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
    m_trayIcon->setToolTip(QStringLiteral("Moxtrel"));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { WMTrayIcon(reason); });
    m_trayIcon->show();
  }
  setWindowTitle(QString::fromLatin1(ProductInfo::kProductTitle));
  if (TApplication* app = TApplication::Instance()) {
    QPointer<TBaseForm> self(this);
    app->SetOnException([self](QObject* Sender, const std::exception* E) {
      if (self) self->IgnoreException(Sender, E);
    });
  }
}

void TBaseForm::FormClose(QObject*) {
  if (m_trayIcon != nullptr) {
    m_trayIcon->hide();
    delete m_trayIcon;
    m_trayIcon = nullptr;
  }
}

void TBaseForm::WMTrayIcon(QSystemTrayIcon::ActivationReason Reason) {
  if (Reason == QSystemTrayIcon::Trigger || Reason == QSystemTrayIcon::DoubleClick) {
    setVisible(!isVisible());
  }
}

void TBaseForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Without a tray there is no icon to bring a hidden window back: the
  // window then stays minimised in the task bar, where the user finds it.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
      QSystemTrayIcon::isSystemTrayAvailable()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
  }
}

void TBaseForm::LockRadioButtons(QWidget* Control, bool Lock) {
  if (Control == nullptr) return;
  for (QObject* child : Control->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr) continue;
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      radio->setEnabled(!Lock);
    } else {
      LockRadioButtons(widget, Lock);
    }
  }
}

void TBaseForm::IgnoreException(QObject*, const std::exception*) {}

void TBaseForm::m1Click(QObject*) {
  // Modal to the main window, which takes no input meanwhile, but without an
  // event loop of its own: a run's ticks never wait for the box.
  auto* about = new TFMAbout(this);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->setAttribute(Qt::WA_QuitOnClose, false);
  about->open();
}

void TBaseForm::m2Click(QObject*) {
  OpenLink(this, OpenHelpPage);
}

}  // namespace brellix
