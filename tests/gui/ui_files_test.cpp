// The definition's file in the main window: every panel value survives a
// save and an open, an invalid file changes nothing, a failed save keeps the
// old file, the caption names the file, unsaved changes are asked about,
// Open Recent remembers, and a dropped file opens.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <csignal>

#include "engine/DefinitionFile.h"
#include "engine/uBaseCtrl.h"
#include "image/BitmapDataQt.h"
#include "platform/fake/FakeHotKeys.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"
#include "ui/TUpDown.h"
#include "ui/uDefinitionFiles.h"
#include "ui/uFRMDefine.h"
#include "ui/uMain2.h"

namespace brellix {
namespace {

// Drives a whole main window on a fake screen, pointer and hot keys, with saved files and settings
// kept in a temporary directory. The tests set the panel, save, reset or open through files, and
// compare StoreValues() taken before and after, along with the caption and the current path. A
// close with unsaved changes opens a modal question that blocks the caller, so a test arms
// AnswerNextBox before it calls btnExitClick. The destructor uses CloseWithoutAsking because no
// one would answer such a question there.
class FilesTest : public testing::Test {
 protected:
  FilesTest() : screen(800, 600) {
    // Open Recent keeps its list in a configuration of this test's own.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    form = std::make_unique<TMainForm>(screen, pointer, hotKeys);
    form->show();
    QApplication::processEvents();
    frm = form->frmDefine;
    files = form->Files;
  }
  ~FilesTest() override {
    if (form) form->CloseWithoutAsking();
  }

  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  // Every control away from its default.
  void ChangeEveryValue() {
    // Each pixel gets its own colour, (4, 2) for example red 40, green 80, blue 194, so a mirrored
    // or shifted picture would not compare equal.
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgb(10 * x, 40 * y, 200 - x - y));
    frm->ImageBMP->Bitmap().image = picture;
    // The image was replaced behind the control's back, so the control has to be told.
    frm->ImageBMP->BitmapChanged();
    frm->rbPart->setChecked(true);
    frm->edColorL->setText(QStringLiteral("12"));
    frm->edColorT->setText(QStringLiteral("34"));
    frm->edColorR->setText(QStringLiteral("567"));
    frm->edColorB->setText(QStringLiteral("890"));
    frm->UpDown7->SetPosition(75);
    frm->cbButton->setCurrentIndex(2);
    frm->cbClick->setCurrentIndex(1);
    frm->cbReturn->setChecked(false);  // on by default
    frm->rbStopClick->setChecked(true);
    frm->UpDown6->SetPosition(32766);
    frm->cbHKStart->setCurrentIndex(11);
    frm->cbHKStop->setCurrentIndex(0);
    // The fixed interval below is changed although the random one is chosen; the file has to keep
    // both.
    frm->rbRandInt->setChecked(true);
    frm->UpDown1->SetPosition(23);
    frm->UpDown2->SetPosition(59);
    frm->UpDown3->SetPosition(58);
    frm->UpDown4->SetPosition(9);
    frm->UpDown5->SetPosition(0);
    frm->UpDown10->SetPosition(999);
  }

  std::string Caption() const { return form->windowTitle().toStdString(); }

  // Members are destroyed in reverse order, so the window goes first while the directory and the
  // fakes still exist. form must stay below them.
  QTemporaryDir dir;
  platform::FakeScreen screen;
  platform::FakePointer pointer;
  platform::FakeHotKeys hotKeys;
  std::unique_ptr<TMainForm> form;
  TfrmDefine* frm = nullptr;
  TDefinitionFiles* files = nullptr;
};

// Answers the next message box with `button`, recording its text.
std::shared_ptr<QString> AnswerNextBox(QMessageBox::StandardButton button) {
  // Shared with the timer's callback, which runs after this function has returned. The text stays
  // empty until a box was answered, which the tests use to tell whether one came.
  auto text = std::make_shared<QString>();
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, text, button] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // Stopped before the click, so that the timer cannot answer a second box. deleteLater is
      // used because the timer is still emitting the signal that runs this code.
      poll->stop();
      poll->deleteLater();
      *text = box->text();
      box->button(button)->click();
    }
  });
  // The event loop of the modal box drives the timer while the caller is blocked, so this must be
  // called before the box opens. It polls until a box appears; if the expected one never came, it
  // would answer a later one.
  poll->start();
  return text;
}

TEST_F(FilesTest, TheFileMenuComesFirstAndTheOtherItemsStay) {
  const QList<QAction*> items = form->MainMenu->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->menu(), files->FileMenu);
  EXPECT_EQ(items[1], form->m1);
  EXPECT_EQ(items[2], form->m2);
  EXPECT_EQ(form->m1->text().toStdString(), "About");
  EXPECT_EQ(form->m2->text().toStdString(), "Help");
  EXPECT_EQ(files->actOpen->shortcut(), QKeySequence(QKeySequence::Open));
  EXPECT_EQ(files->actSave->shortcut(), QKeySequence(QKeySequence::Save));
  EXPECT_EQ(files->actNew->shortcut(), QKeySequence(QKeySequence::New));
  EXPECT_EQ(files->actSaveAs->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  // The comparisons above would also hold for two empty sequences.
  EXPECT_FALSE(files->actOpen->shortcut().isEmpty());
}

TEST_F(FilesTest, EveryPanelValueSurvivesASaveAndAnOpen) {
  ChangeEveryValue();
  const TDefinitionFile changed = frm->StoreValues();
  const TPanelValues atStart = frm->ReadDefinition();
  QString error;
  ASSERT_TRUE(files->SaveTo(Path("all.brellix"), error)) << error.toStdString();
  EXPECT_EQ(Caption(), "Brellix 2.2 - all.brellix");

  // Back to the defaults, so that the values found after the open can only come from the file.
  files->New();
  EXPECT_EQ(Caption(), "Brellix 2.2");
  EXPECT_TRUE(files->CurrentPath().isEmpty());
  EXPECT_TRUE(frm->ImageBMP->Bitmap().Empty());
  EXPECT_EQ(frm->edIntSecond->text().toStdString(), "10");
  EXPECT_TRUE(frm->rbFulll->isChecked());
  EXPECT_TRUE(frm->cbReturn->isChecked());

  ASSERT_TRUE(files->Open(Path("all.brellix"), error)) << error.toStdString();
  EXPECT_EQ(frm->StoreValues(), changed);
  EXPECT_FALSE(files->HasUnsavedChanges());
  EXPECT_EQ(Caption(), "Brellix 2.2 - all.brellix");
  // START copies the same into the controller as before the save.
  const TPanelValues reopened = frm->ReadDefinition();
  EXPECT_EQ(reopened.IntervalMs, atStart.IntervalMs);
  // 82800000 + 3540000 + 58000 + 900 = 86398900 ms, although the random interval is the chosen
  // one.
  EXPECT_EQ(reopened.IntervalMs, 23 * 3600000 + 59 * 60000 + 58 * 1000 + 900);
  EXPECT_EQ(reopened.RandomMinMs, 0);
  EXPECT_EQ(reopened.RandomMaxMs, 999000);
  EXPECT_EQ(reopened.ReturnMode, 0);
  EXPECT_EQ(reopened.Picture->Bytes(), atStart.Picture->Bytes());
  TfrmDefine::WriteDefinition(reopened, *form->MouseCtrl);
  EXPECT_EQ(form->MouseCtrl->ReturnMode, 0);
  EXPECT_EQ(form->MouseCtrl->MouseButton, 2);
  EXPECT_EQ(form->MouseCtrl->PictureSimilar, 75);
  // The hot keys follow the boxes: Ctrl+F12 starts, Ctrl+F1 stops.
  EXPECT_EQ(form->StartHotKeyCode, 112u + 11u);
  // Codes count up from 112 for F1, so index 11 of the box, F12, gives 123.
  EXPECT_EQ(form->StopHotKeyCode, 112u);
}

TEST_F(FilesTest, AnInvalidFileChangesNothingAndSaysWhatIsWrong) {
  ChangeEveryValue();
  QString error;
  ASSERT_TRUE(files->SaveTo(Path("good.brellix"), error));
  const TDefinitionFile before = frm->StoreValues();
  QFile good(Path("good.brellix"));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray text = good.readAll();
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* problem;
  };
  // Each row spoils one thing in a copy of the saved text. replace() does nothing when the search
  // text is absent; the file would then be valid and Open would succeed, so these rows depend on
  // the exact spelling and spacing in the saved file.
  const Case cases[] = {
      {"cut.brellix", text.left(text.size() - 40), "the file is cut short"},
      {"latin1.brellix", QByteArray(text).replace("\"middle\"", "\"mitte\xe9\""), "not UTF-8 text"},
      {"range.brellix", QByteArray(text).replace("\"similarity\": 75", "\"similarity\": 50"),
       "\"similarity\" (line 9) is 50; it must be a whole number from 60 to 100"},
      {"newer.brellix", QByteArray(text).replace("\"version\": 1", "\"version\": 7"),
       "format version 7; this Brellix reads version 1 and older"},
      {"picture.brellix", QByteArray(text).replace("\"picture\": \"Qk", "\"picture\": \"QK"),
       "the picture does not decode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile file(Path(c.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    EXPECT_FALSE(files->Open(Path(c.name), error));
    EXPECT_TRUE(error.startsWith(Path(c.name) + QStringLiteral(": "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.problem))) << error.toStdString();
    EXPECT_EQ(frm->StoreValues(), before);
    EXPECT_EQ(files->CurrentPath(), Path("good.brellix"));
    EXPECT_EQ(Caption(), "Brellix 2.2 - good.brellix");
  }
  EXPECT_FALSE(files->Open(Path("missing.brellix"), error));
  EXPECT_TRUE(error.startsWith(Path("missing.brellix"))) << error.toStdString();
}

TEST_F(FilesTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
  QString error;
  ASSERT_TRUE(files->SaveTo(Path("kept.brellix"), error));
  QFile old(Path("kept.brellix"));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  const QByteArray before = old.readAll();
  old.close();

  // A picture too large for the space the file may take: the system
  // refuses the write half-way, as on a full disk.
  ChangeEveryValue();
  // Even at 3 bytes a pixel this is 400 * 300 * 3 = 360000 bytes, well above the 65536 set below.
  QImage big(400, 300, QImage::Format_RGB32);
  big.fill(0x336699);
  frm->ImageBMP->Bitmap().image = big;
  frm->ImageBMP->BitmapChanged();
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
  // with an error instead, which is what SaveTo has to handle. It must be ignored before the limit
  // is set.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered; an unprivileged process could not raise the hard limit again.
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The result is kept and checked only after the limit is lifted, because the limit holds for the
  // whole process, test output written to a file included.
  const bool savedOk = files->SaveTo(Path("kept.brellix"), error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(savedOk);
  EXPECT_EQ(error, Path("kept.brellix") + QStringLiteral(": not saved: the file could not be "
                                                         "written whole (is the disk full?)"));

  // A field the file cannot hold is refused before anything is written.
  frm->edStopTimes->setText(QStringLiteral("40000"));
  // FillDefinition takes 40000, but the file's range ends at 32766, the top of the arrows.
  EXPECT_FALSE(files->SaveTo(Path("kept.brellix"), error));
  EXPECT_TRUE(error.endsWith(
      QStringLiteral("not saved: Stop till repeat: enter a whole number from 1 to 32766.")))
      << error.toStdString();

  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), before);
  // No half-written or temporary file may be left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.brellix")});
}

TEST_F(FilesTest, TheIdleCaptionNamesTheFileAndARunKeepsItsOwn) {
  ChangeEveryValue();
  QString error;
  ASSERT_TRUE(files->SaveTo(Path("morning.brellix"), error));
  EXPECT_EQ(Caption(), "Brellix 2.2 - morning.brellix");
  form->StartClicking();
  EXPECT_EQ(Caption(), "Brellix 2.2  running..");
  ASSERT_TRUE(files->SaveTo(Path("evening.brellix"), error));
  // The new path is taken during the run, but the caption keeps the running text until the stop,
  // which then shows evening.brellix.
  EXPECT_EQ(Caption(), "Brellix 2.2  running..");
  form->btnStopClick(nullptr);
  EXPECT_EQ(Caption(), "Brellix 2.2 - evening.brellix");
}

TEST_F(FilesTest, ClosingWithUnsavedChangesAsksSaveDiscardOrCancel) {
  // Never saved: nothing to ask.
  ChangeEveryValue();
  EXPECT_FALSE(files->HasUnsavedChanges());
  QString error;
  ASSERT_TRUE(files->SaveTo(Path("asked.brellix"), error));
  EXPECT_FALSE(files->HasUnsavedChanges());
  frm->UpDown7->SetPosition(90);
  EXPECT_TRUE(files->HasUnsavedChanges());

  auto question = AnswerNextBox(QMessageBox::Cancel);
  form->btnExitClick(nullptr);
  EXPECT_TRUE(question->contains(QStringLiteral("asked.brellix"))) << question->toStdString();
  EXPECT_TRUE(form->isVisible());
  ASSERT_NE(form->MouseCtrl, nullptr);

  // Back to the saved value: nothing to ask any more.
  frm->UpDown7->SetPosition(75);
  // The answer must follow from the values themselves, not from the mere fact of an edit: 75 is
  // what ChangeEveryValue put there before the save.
  EXPECT_FALSE(files->HasUnsavedChanges());
  frm->edIntHour->setText(QString());  // no longer a value the file could hold
  EXPECT_TRUE(files->HasUnsavedChanges());
  frm->edIntHour->setText(QStringLiteral("23"));

  frm->UpDown7->SetPosition(95);
  question = AnswerNextBox(QMessageBox::Save);
  form->btnExitClick(nullptr);
  EXPECT_FALSE(question->isEmpty());
  EXPECT_FALSE(form->isVisible());
  TDefinitionFile saved;
  std::string why;
  // Read straight from disk, as the window is closed by now: Save must have written 95 before
  // closing.
  ASSERT_TRUE(ReadDefinitionFile(Path("asked.brellix").toStdString(), saved, why)) << why;
  EXPECT_EQ(saved.PictureSimilar, 95);
}

TEST_F(FilesTest, DiscardClosesAndLeavesTheFileAsItWas) {
  QString error;
  ASSERT_TRUE(files->SaveTo(Path("left.brellix"), error));
  frm->cbClick->setCurrentIndex(3);
  const auto question = AnswerNextBox(QMessageBox::Discard);
  form->btnExitClick(nullptr);
  EXPECT_FALSE(question->isEmpty());
  EXPECT_FALSE(form->isVisible());
  TDefinitionFile saved;
  std::string why;
  ASSERT_TRUE(ReadDefinitionFile(Path("left.brellix").toStdString(), saved, why)) << why;
  // 0 is the Single Click saved above, not the index 3 chosen afterwards.
  EXPECT_EQ(saved.MouseAction, 0);
}

TEST_F(FilesTest, OpenRecentListsTheLastFilesNewestFirst) {
  QString error;
  // The names checked below fit a count of 8: the saves run from r0 to r9, and the list keeps r9
  // down to r2. Opening r3 then puts it first and r9 second, and r1 stays out. Another count needs
  // other names here.
  for (int i = 0; i < kRecentFileCount + 2; ++i) {
    ASSERT_TRUE(files->SaveTo(Path(QStringLiteral("r%1.brellix").arg(i).toLatin1()), error));
  }
  ASSERT_TRUE(files->Open(Path("r3.brellix"), error));
  const QStringList recent = files->RecentFiles();
  ASSERT_EQ(recent.size(), kRecentFileCount);
  EXPECT_EQ(recent[0], Path("r3.brellix"));
  EXPECT_EQ(recent[1], Path("r9.brellix"));
  EXPECT_FALSE(recent.contains(Path("r1.brellix")));
  // Opening the File menu fills Open Recent, which was empty and disabled
  // when the window was made.
  emit files->FileMenu->aboutToShow();
  EXPECT_TRUE(files->RecentMenu->isEnabled());
  ASSERT_EQ(files->RecentMenu->actions().size(), kRecentFileCount);
  // Chosen from the menu, a file opens.
  files->New();
  // Entry 1 is r9, as in RecentFiles(). New has cleared the current path, so the match must come
  // from this choice.
  files->RecentMenu->actions()[1]->trigger();
  EXPECT_EQ(files->CurrentPath(), Path("r9.brellix"));
}

TEST_F(FilesTest, ADroppedDefinitionOpens) {
  ChangeEveryValue();
  QString error;
  ASSERT_TRUE(files->SaveTo(Path("dropped.brellix"), error));
  const TDefinitionFile saved = frm->StoreValues();
  files->New();
  QMimeData data;
  // As file managers drag a file: its address, and its path as text.
  data.setUrls({QUrl::fromLocalFile(Path("dropped.brellix"))});
  data.setText(Path("dropped.brellix"));
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &drop);
  QApplication::processEvents();
  EXPECT_EQ(files->CurrentPath(), Path("dropped.brellix"));
  EXPECT_EQ(frm->StoreValues(), saved);

  // Dropped on an edit, which takes dropped text of its own, it opens too.
  files->New();
  QDragEnterEvent onEdit(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Sent to the edit itself, so drags and drops aimed at the window's children must be caught too.
  QApplication::sendEvent(frm->edStopTimes, &onEdit);
  EXPECT_TRUE(onEdit.isAccepted());
  QDropEvent dropOnEdit(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frm->edStopTimes, &dropOnEdit);
  QApplication::processEvents();
  EXPECT_EQ(frm->StoreValues(), saved);
  // The saved count, not the path that the edit would have inserted as text.
  EXPECT_EQ(frm->edStopTimes->text().toStdString(), "32766");

  // Anything else is not taken.
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(Path("picture.bmp"))});
  QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
  // Refused to begin with, so the check fails only if a handler accepts it.
  refused.setAccepted(false);
  QApplication::sendEvent(form.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace brellix
