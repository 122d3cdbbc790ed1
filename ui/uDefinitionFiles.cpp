/*
 * Keeps the definition panel and a file on disk in step. Reading goes from Peek, which leaves the
 * panel alone, to Load; writing goes through SaveTo; both paths end in Became, which records the
 * path, a snapshot of the panel and the recent list. That snapshot is what HasUnsavedChanges
 * compares the panel with. Commands that replace the panel first pass RefuseDuringRun and
 * MayDiscard, and files from the recent list or a drop share OpenWithMessage. KeepDefaults has to
 * run before New can bring the window's own defaults back.
 */
#include "ui/uDefinitionFiles.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>

#include "ui/uFMain.h"
#include "ui/uFRMDefine.h"

namespace brellix {

namespace {

// Lists already saved are found under this key; another name would start users with an empty list.
const char* const kRecentKey = "recentFiles";
// Tests dropped files and completes names in SaveAs. FileFilter and the name SaveAs suggests spell
// the suffix out themselves, so a change has to be made there too.
const char* const kSuffix = ".brellix";

QString FileFilter() {
  return QStringLiteral("Brellix definitions (*.brellix);;All files (*)");
}

// The user's configuration: $XDG_CONFIG_HOME/Brellix/Brellix.ini on Linux.
QSettings UserSettings() {
  // QSettings cannot be copied: the object has to be returned as it is created, since a named
  // local would not compile.
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brellix"),
                   QStringLiteral("Brellix"));
}

// For menu texts and messages only; the paths that are stored and opened keep Qt's forward
// slashes.
QString Shown(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// The one .brellix file a drag carries, or an empty text.
QString DroppedDefinition(const QMimeData* data) {
  // Two files dragged together are refused rather than one of them being picked.
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return QString();
  const QUrl url = data->urls().front();
  // A web link dragged from a browser is a URL too, but has no local path to open.
  if (!url.isLocalFile()) return QString();
  const QString path = url.toLocalFile();
  return path.endsWith(QLatin1String(kSuffix), Qt::CaseInsensitive) ? path : QString();
}

}  // namespace

// The window owns this object as its QObject parent. Its menu bar and panel must exist by now:
// insertMenu uses MainMenu and m1, and findChildren finds only the edits already created.
TDefinitionFiles::TDefinitionFiles(TMForm& form) : QObject(&form), m_form(form) {
  setObjectName(QStringLiteral("DefinitionFiles"));
  FileMenu = new QMenu(QStringLiteral("&File"), &form);
  FileMenu->setObjectName(QStringLiteral("mFile"));
  // Entries appear in the order of these calls, which is why the recent submenu is added between
  // Open and Save.
  const auto add = [this](const char* name, const QString& text, QKeySequence::StandardKey key) {
    QAction* action = FileMenu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    return action;
  };
  actNew = add("mNew", QStringLiteral("&New"), QKeySequence::New);
  actOpen = add("mOpen", QStringLiteral("&Open..."), QKeySequence::Open);
  RecentMenu = FileMenu->addMenu(QStringLiteral("Open &Recent"));
  RecentMenu->setObjectName(QStringLiteral("mRecent"));
  actSave = add("mSave", QStringLiteral("&Save"), QKeySequence::Save);
  actSaveAs = add("mSaveAs", QStringLiteral("Save &As..."), QKeySequence::SaveAs);
  // Not every desktop's key bindings have one for Save As.
  if (actSaveAs->shortcut().isEmpty())
    actSaveAs->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  // The File menu comes first; "About" and "Help" stay as they are.
  form.MainMenu->insertMenu(form.m1, FileMenu);

  connect(actNew, &QAction::triggered, this, [this] { New(); });
  connect(actOpen, &QAction::triggered, this, [this] { OpenWithDialog(); });
  connect(actSave, &QAction::triggered, this, [this] { Save(); });
  connect(actSaveAs, &QAction::triggered, this, [this] { SaveAs(); });
  // Filled as the File menu opens: a submenu that is disabled while empty
  // would never open to fill itself.
  connect(FileMenu, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  FillRecentMenu();

  // Without this Qt sends the window no drag or drop events, and the filter would see only those
  // of the edits.
  form.setAcceptDrops(true);
  form.installEventFilter(this);
  // The edits take dropped text of their own: a definition file dropped on
  // one opens all the same.
  for (QLineEdit* edit : form.findChildren<QLineEdit*>()) edit->installEventFilter(this);
}

TDefinitionFiles::~TDefinitionFiles() = default;

// A panel that cannot be read at this point leaves New with a default-constructed definition
// instead of an exception during start-up.
void TDefinitionFiles::KeepDefaults() {
  try {
    m_defaults = m_form.frmDefine->StoreValues();
  } catch (const EFieldError&) {
    m_defaults = TDefinitionFile();
  }
}

QString TDefinitionFiles::CurrentName() const {
  return m_path.isEmpty() ? QString() : QFileInfo(m_path).fileName();
}

bool TDefinitionFiles::HasUnsavedChanges() const {
  if (m_path.isEmpty() || !m_saved) return false;
  try {
    // The panel is compared with the snapshot, not with the file, so a value changed from 5 to 6
    // and back to 5 no longer counts as a change.
    return !(m_form.frmDefine->StoreValues() == *m_saved);
  } catch (const EFieldError&) {
    return true;  // a field no longer holds a value the file could
  }
}

bool TDefinitionFiles::Open(const QString& path, QString& error) {
  TDefinitionFile values;
  if (!Peek(path, values, error)) return false;
  Load(path, values);
  return true;
}

void TDefinitionFiles::Load(const QString& path, const TDefinitionFile& values) {
  // The panel is filled before Became takes its snapshot from it. The other way round, the
  // snapshot would hold the old values and a freshly opened file would count as changed.
  m_form.frmDefine->LoadValues(values);
  Became(QFileInfo(path).absoluteFilePath());
}

// Each step that fails puts its reason in `problem`; if that is still empty at the end, the file
// was read and accepted.
bool TDefinitionFiles::Peek(const QString& path, TDefinitionFile& values, QString& error) const {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QFile file(absolute);
  QString problem;
  if (!file.open(QIODevice::ReadOnly)) {
    problem = file.errorString();
  } else if (file.size() > kMaxDefinitionFileBytes) {
    // The division is a whole one in units of 1000000 bytes, so a limit of 2500000 would be shown
    // as 2 MB.
    problem = QStringLiteral(
                  "the file is larger than %1 MB, the most a definition with the "
                  "largest picture takes")
                  .arg(kMaxDefinitionFileBytes / 1000000);
  } else {
    // The read is bounded as well, because a file can grow after its size was taken and some
    // special files report a size of 0.
    const QByteArray bytes = file.read(kMaxDefinitionFileBytes + 1);
    std::string why;
    // Asked before parsing: a failed read gives short or empty bytes, which would otherwise be
    // reported as a faulty definition.
    if (file.error() != QFileDevice::NoError) {
      problem = file.errorString();
    } else if (!ReadDefinitionText(std::string_view(bytes.constData(), bytes.size()), values,
                                   why)) {
      problem = QString::fromStdString(why);
    }
  }
  if (!problem.isEmpty()) {
    error = QStringLiteral("%1: %2").arg(Shown(absolute), problem);
    return false;
  }
  return true;
}

bool TDefinitionFiles::SaveTo(const QString& path, QString& error) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const auto fail = [&](const QString& why) {
    error = QStringLiteral("%1: not saved: %2").arg(Shown(absolute), why);
    return false;
  };
  TDefinitionFile values;
  try {
    // Reading and checking the panel come before the file is opened, so a bad field costs the user
    // nothing on disk.
    values = m_form.frmDefine->StoreValues();
  } catch (const EFieldError& field) {
    return fail(field.Message);
  }
  std::string why;
  if (!CheckDefinition(values, why)) return fail(QString::fromStdString(why));
  const std::string text = WriteDefinitionText(values);
  // The old file is replaced only by a complete new one.
  QSaveFile file(absolute);
  // Unbuffered, so that a write the system refuses reports its own reason.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
  // Fewer bytes taken than offered is a failure too, not only the -1 of an outright error.
  if (file.write(text.data(), static_cast<qint64>(text.size())) !=
      static_cast<qint64>(text.size())) {
    // A write cut short by a full disk or a size limit may come without
    // a reason of its own.
    QString reason = file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error")) {
      reason = QStringLiteral("the file could not be written whole (is the disk full?)");
    }
    // The reason is fetched before this call, since cancelling sets an error of its own.
    file.cancelWriting();
    return fail(reason);
  }
  // The new content takes the file's place only here, so Became must wait until this has
  // succeeded.
  if (!file.commit()) return fail(file.errorString());
  Became(absolute);
  return true;
}

// Expects an absolute path, as Load and SaveTo pass it: the recent list compares paths as plain
// text, so a relative spelling would be listed a second time.
void TDefinitionFiles::Became(const QString& path) {
  m_path = path;
  try {
    // Taken from the panel and not from the values loaded, so that anything a control makes of a
    // value is not mistaken for a user's edit.
    m_saved = std::make_unique<TDefinitionFile>(m_form.frmDefine->StoreValues());
  } catch (const EFieldError&) {
    m_saved.reset();
  }
  QSettings settings = UserSettings();
  QStringList recent = settings.value(QLatin1String(kRecentKey)).toStringList();
  // Removing before prepending moves a known file to the front without doubling it: a, b, c
  // becomes c, a, b when c is opened.
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kRecentFileCount) recent.removeLast();
  settings.setValue(QLatin1String(kRecentKey), recent);
  // Comes after m_path is set, because the caption asks CurrentName for the file's name.
  m_form.RefreshCaption();
}

QStringList TDefinitionFiles::RecentFiles() const {
  return UserSettings().value(QLatin1String(kRecentKey)).toStringList();
}

void TDefinitionFiles::FillRecentMenu() {
  // Clearing also deletes the old actions, which belong to the menu, and their connections with
  // them.
  RecentMenu->clear();
  const QStringList recent = RecentFiles();
  for (const QString& path : recent) {
    QAction* action = RecentMenu->addAction(Shown(path));
    // The path is captured by value, as stored rather than as shown, since the loop's list is gone
    // by the time the entry is chosen.
    connect(action, &QAction::triggered, this, [this, path] { OpenWithMessage(path); });
  }
  RecentMenu->setEnabled(!recent.isEmpty());
}

bool TDefinitionFiles::RefuseDuringRun() {
  // StartClicking disables plMain and btnStopClick enables it again, so its state tells whether a
  // run has the panel.
  if (m_form.frmDefine->plMain->isEnabled()) return false;
  Warn(QStringLiteral("A run is using the definition: stop it first."));
  return true;
}

void TDefinitionFiles::Warn(const QString& message) {
  QMessageBox::warning(&m_form, QStringLiteral("Brellix"), message);
}

void TDefinitionFiles::New() {
  // The run is checked first, so nobody is asked about saving for a command that is then refused.
  if (RefuseDuringRun() || !MayDiscard()) return;
  m_form.frmDefine->LoadValues(m_defaults);
  // With no path and no snapshot, the next Save asks for a name and MayDiscard has nothing to ask
  // about.
  m_path.clear();
  m_saved.reset();
  m_form.RefreshCaption();
}

void TDefinitionFiles::OpenWithDialog() {
  if (RefuseDuringRun() || !MayDiscard()) return;
  const QString start = m_path.isEmpty() ? QDir::homePath() : QFileInfo(m_path).path();
  const QString path =
      QFileDialog::getOpenFileName(&m_form, QStringLiteral("Open Definition"), start, FileFilter());
  if (path.isEmpty()) return;
  QString error;
  if (!Open(path, error)) Warn(error);
}

void TDefinitionFiles::OpenWithMessage(const QString& path) {
  if (RefuseDuringRun() || !MayDiscard()) return;
  QString error;
  if (Open(path, error)) return;
  Warn(error);
  // A recent file that cannot be opened any more leaves the list.
  QSettings settings = UserSettings();
  QStringList recent = settings.value(QLatin1String(kRecentKey)).toStringList();
  // The settings are written only if the path was listed; a dropped file that fails to open
  // usually is not.
  if (recent.removeAll(path) > 0) settings.setValue(QLatin1String(kRecentKey), recent);
}

bool TDefinitionFiles::Save() {
  if (m_path.isEmpty()) return SaveAs();
  QString error;
  if (SaveTo(m_path, error)) return true;
  Warn(error);
  return false;
}

bool TDefinitionFiles::SaveAs() {
  const QString start =
      m_path.isEmpty() ? QDir(QDir::homePath()).filePath(QStringLiteral("clicks.brellix")) : m_path;
  QString path = QFileDialog::getSaveFileName(&m_form, QStringLiteral("Save Definition As"), start,
                                              FileFilter());
  // An empty path means the dialog was cancelled: false without a message, which also stops a
  // caller waiting on MayDiscard.
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += QLatin1String(kSuffix);
  QString error;
  if (SaveTo(path, error)) return true;
  Warn(error);
  return false;
}

bool TDefinitionFiles::MayDiscard() {
  if (!HasUnsavedChanges()) return true;
  const auto answer = QMessageBox::question(
      &m_form, QStringLiteral("Brellix"),
      QStringLiteral("The definition has changed since it was saved to %1.\n\nSave the changes?")
          .arg(CurrentName()),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  if (answer == QMessageBox::Discard) return true;
  // A failed or cancelled save counts as a no, so the caller keeps the panel and the changes stay.
  if (answer == QMessageBox::Save) return Save();
  // Cancel arrives here, and so does closing the box with Escape.
  return false;
}

bool TDefinitionFiles::eventFilter(QObject* watched, QEvent* event) {
  const bool ours = watched == &m_form || qobject_cast<QLineEdit*>(watched) != nullptr;
  if (ours && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
    // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both event types.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (!DroppedDefinition(drag->mimeData()).isEmpty()) {
      drag->acceptProposedAction();
      // Returning true keeps the event from the edit, which would otherwise judge the drag by its
      // own rules. Drags without a definition fall through, so edits still take ordinary text.
      return true;
    }
  } else if (ours && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    // The path is copied out now, because the event and its data do not outlive this call while
    // the opening is queued.
    const QString path = DroppedDefinition(drop->mimeData());
    if (!path.isEmpty()) {
      drop->acceptProposedAction();
      // After the drag has ended: the questions and messages are modal.
      QMetaObject::invokeMethod(
          this, [this, path] { OpenWithMessage(path); }, Qt::QueuedConnection);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brellix
