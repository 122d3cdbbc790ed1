#include "ui/uFMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "engine/ProductInfo.h"
#include "engine/uBaseCtrl.h"
#include "platform/HotKeys.h"
#include "ui/BrellixApplication.h"
#include "ui/UiFonts.h"
#include "ui/uDefinitionFiles.h"
#include "ui/uFRMDefine.h"

namespace brellix {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

TMForm::TMForm(platform::IScreenCapture& Screen, platform::IPointer& Pointer,
               platform::THotKeyService& HotKeys, QWidget* parent)
    : TBaseForm(parent), m_screen(Screen), m_pointer(Pointer), m_hotKeys(HotKeys) {
  setObjectName(QStringLiteral("MForm"));
  frmDefine = new TfrmDefine(Screen, ClientArea());
  btnExit = MakeButton(ClientArea(), "btnExit", QStringLiteral("&EXIT"));
  btnStart = MakeButton(ClientArea(), "btnStart", QStringLiteral("&START"));
  btnStop = MakeButton(ClientArea(), "btnStop", QStringLiteral("S&TOP"));
  SetDesignFont(btnStart, true, Qt::blue);
  SetDesignFont(btnStop, true, Qt::blue);
  for (QPushButton* button : {btnExit, btnStart, btnStop}) button->setAutoDefault(false);
  Files = new TDefinitionFiles(*this);

  connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(btnExit); });
  connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(btnStop); });
  connect(frmDefine->cbHKStart, &QComboBox::currentIndexChanged, this,
          [this] { frmDefinecbHKStartChange(frmDefine->cbHKStart); });
  connect(frmDefine->cbHKStop, &QComboBox::currentIndexChanged, this,
          [this] { frmDefinecbHKStartChange(frmDefine->cbHKStop); });
  // After the capture command has finished with the picker and the window.
  connect(frmDefine, &TfrmDefine::PickerClosed, this, &TMForm::RunAfterPicker,
          Qt::QueuedConnection);
  // A hot key arrives from the desktop, not through a window event: its
  // errors go to the application's handler here.
  connect(&m_hotKeys, &platform::THotKeyService::HotKeyPressed, this,
          [this](uint32_t modifiers, uint32_t key) {
            TApplication::Guarded(this, [&] { WMHotKey(modifiers, key); });
          });
}

TMForm::~TMForm() = default;

QString TMForm::IdleCaption() {
  return QString::fromLatin1(ProductInfo::kProductTitle);
}

QString TMForm::RunningCaption() {
  return IdleCaption() + QStringLiteral("  running..");
}

void TMForm::FormCreate(QObject* Sender) {
  TBaseForm::FormCreate(Sender);
  SetUpMainForm();
  CreateTrayMenu();
  UpdateTrayTip();
  Files->KeepDefaults();
}

void TMForm::SetUpMainForm() {
  MouseCtrl = new TBaseCtrl(m_screen, m_pointer, this);
  MouseCtrl->setObjectName(QStringLiteral("MouseCtrl"));
  btnStart->setEnabled(true);
  btnStop->setEnabled(false);
  RegisterHotKeys();
  connect(btnStart, &QPushButton::clicked, this, [this] { StartClicking(); });
}

void TMForm::StartClicking() {
  if (MouseCtrl == nullptr || m_closed || !StartAllowed()) return;
  // Every field is converted before anything changes, so that a field that
  // does not convert neither hides the window nor touches the controller.
  TPanelValues values;
  try {
    values = frmDefine->ReadDefinition();
  } catch (const EFieldError& error) {
    StartFailed(error.Edit, error.Message);
    return;
  }
  // A run without a picture could never click: it is refused the same way.
  if (!values.Picture || values.Picture->Size() == 0) {
    StartFailed(frmDefine->btnBMP, NoPictureMessage());
    return;
  }
  SetCaption(RunningCaption());
  hide();
  btnStart->setEnabled(false);
  btnStop->setEnabled(true);
  LockRadioButtons(this, true);
  frmDefine->plMain->setEnabled(false);
  TfrmDefine::WriteDefinition(values, *MouseCtrl);
  MouseCtrl->Start(this);
  m_lastSeen.start();
  m_ownPlaceUnknown = false;
  UpdateTrayTip();
}

QString TMForm::NoPictureMessage() {
  return QStringLiteral("Capture Picture: capture a picture to click on first.");
}

void TMForm::StartFailed(QWidget* focus, const QString& message) {
  btnStopClick(nullptr);
  const auto point = [focus] {
    focus->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
  };
  point();
  QMessageBox::warning(this, QStringLiteral("Brellix"), message);
  point();
}

void TMForm::btnStopClick(QObject*) {
  if (m_closed) return;
  if (MouseCtrl != nullptr) MouseCtrl->Stop();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  btnStart->setEnabled(true);
  btnStop->setEnabled(false);
  frmDefine->plMain->setEnabled(true);
  LockRadioButtons(this, false);
  // Under some window managers raise() alone does nothing: show, raise and
  // activate together bring the window to the front.
  show();
  raise();
  activateWindow();
  SetCaption(IdleCaption());
  UpdateTrayTip();
}

void TMForm::ShowWindow() {
  if (m_closed) return;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TMForm::btnExitClick(QObject*) {
  // A picker that is open goes first: the capture command it belongs to
  // then ends without touching the panel or showing the window again.
  frmDefine->CancelPicker();
  close();
}

void TMForm::frmDefinecbHKStartChange(QObject*) {
  if (!m_closed) RegisterHotKeys();
}

void TMForm::RegisterHotKeys() {
  m_hotKeys.Unregister(StartHotKeyId);
  m_hotKeys.Unregister(StopHotKeyId);
  StartHotKeyCode = platform::VK_F1_CODE +
                    static_cast<uint32_t>(std::max(0, frmDefine->cbHKStart->currentIndex()));
  StopHotKeyCode = platform::VK_F1_CODE +
                   static_cast<uint32_t>(std::max(0, frmDefine->cbHKStop->currentIndex()));
  // The start key first: when both boxes name the same key, start holds it.
  StartHotKeyId = m_hotKeys.AddAtom("KOHUHotKeyStart");
  m_hotKeys.Register(StartHotKeyId, platform::MOD_CONTROL_FLAG, StartHotKeyCode);
  StopHotKeyId = m_hotKeys.AddAtom("KOHUHotKeyStop");
  m_hotKeys.Register(StopHotKeyId, platform::MOD_CONTROL_FLAG, StopHotKeyCode);
}

void TMForm::WMHotKey(uint32_t Modifiers, uint32_t Key) {
  if (MouseCtrl == nullptr || m_closed) return;
  if (Modifiers != platform::MOD_CONTROL_FLAG) return;
  if (Key == StartHotKeyCode && !MouseCtrl->Running()) {
    StartClicking();  // refused while the picker is open
  } else if (Key == StopHotKeyCode) {
    AfterPicker([this] { btnStopClick(nullptr); });
  }
}

void TMForm::SetCaption(const QString& caption) {
  m_caption = caption;
  const QString name = Files != nullptr ? Files->CurrentName() : QString();
  setWindowTitle(caption == IdleCaption() && !name.isEmpty()
                     ? caption + QStringLiteral(" - ") + name
                     : caption);
  // Every click of a run sets the caption: the tip follows the count, and a
  // click, whatever its point, is no sign of a picture gone.
  if (MouseCtrl != nullptr && MouseCtrl->Running()) {
    m_lastSeen.restart();
    UpdateTrayTip();
  }
}

void TMForm::RefreshCaption() {
  SetCaption(m_caption.isEmpty() ? IdleCaption() : m_caption);
}

void TMForm::CloseWithoutAsking() {
  m_askBeforeClose = false;
  btnExitClick(nullptr);
}

void TMForm::FormClose(QObject* Sender) {
  m_hotKeys.Unregister(StartHotKeyId);
  m_hotKeys.Unregister(StopHotKeyId);
  if (TBaseCtrl* ctrl = MouseCtrl) {
    MouseCtrl = nullptr;
    ctrl->Stop();
    // A close handled inside one of the controller's ticks frees it once
    // that tick has ended.
    if (ctrl->InTick()) {
      connect(ctrl, &TBaseCtrl::TickFinished, ctrl, &QObject::deleteLater);
    } else {
      delete ctrl;
    }
  }
  TBaseForm::FormClose(Sender);
}

void TMForm::closeEvent(QCloseEvent* event) {
  // Unsaved changes to an opened or saved definition: Save, Discard or
  // Cancel, which keeps the window open.
  if (!m_closed && m_askBeforeClose && Files != nullptr && !Files->MayDiscard()) {
    event->ignore();
    return;
  }
  const bool first = !m_closed;
  if (first) {
    m_closed = true;
    m_afterPicker.clear();
    FormClose(this);
  }
  TBaseForm::closeEvent(event);
  // A hidden window (during a run, or while the picker is shown) closes
  // without Qt noticing a last visible window: the program ends here.
  if (first) emit Closed();
}

}  // namespace brellix
