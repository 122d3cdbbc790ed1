#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "engine/DefinitionFile.h"

class QAction;
class QMenu;

namespace brellix {

class TMForm;

// The main window's File menu and the .brellix file the panel came from:
// New, Open..., Save, Save As..., Open Recent (kept in the user's
// configuration), a .brellix file dropped on the window, and the question
// Save / Discard / Cancel before unsaved changes to an opened or saved
// definition are lost. A definition never saved or opened asks nothing.
class TDefinitionFiles : public QObject {
  Q_OBJECT
 public:
  // Adds the File menu in front of the window's other menu items.
  explicit TDefinitionFiles(TMForm& form);
  ~TDefinitionFiles() override;

  // Remembers the panel as it is now as what New brings back: call it once
  // the window has set its defaults.
  void KeepDefaults();

  // The file the panel was last opened from or saved to; empty for none.
  QString CurrentPath() const { return m_path; }
  // Its name, for the caption.
  QString CurrentName() const;
  // Whether the panel differs from the file it was opened from or saved to;
  // false when there is no such file.
  bool HasUnsavedChanges() const;

  // Reads `path` into the panel. False, with one message naming the file
  // and the first problem in `error`, and the panel as it was, when the file
  // cannot be used.
  bool Open(const QString& path, QString& error);
  // Open's two halves: reading and checking the file (the panel untouched),
  // and showing what was read, with `path` as the current file.
  bool Peek(const QString& path, TDefinitionFile& values, QString& error) const;
  void Load(const QString& path, const TDefinitionFile& values);
  // Saves the panel to `path`, which becomes the current file, through a
  // temporary file that replaces the old one only once it is complete. False
  // with the reason in `error`; an existing file then stays as it was.
  bool SaveTo(const QString& path, QString& error);

  // The menu's commands. Each shows its own message when it fails.
  void New();
  void OpenWithDialog();
  void OpenWithMessage(const QString& path);
  // False when nothing was saved (refused, failed or cancelled).
  bool Save();
  bool SaveAs();
  // Asks Save / Discard / Cancel when there are unsaved changes; false when
  // the user cancels or the save fails.
  bool MayDiscard();

  // The last files opened or saved, newest first.
  QStringList RecentFiles() const;

  QMenu* FileMenu;
  QAction* actNew;
  QAction* actOpen;
  QAction* actSave;
  QAction* actSaveAs;
  QMenu* RecentMenu;

 protected:
  // A .brellix file dragged onto the window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opening replaces the panel: not while a run is using it.
  bool RefuseDuringRun();
  void Became(const QString& path);
  void FillRecentMenu();
  void Warn(const QString& message);

  TMForm& m_form;
  QString m_path;
  TDefinitionFile m_defaults;
  // The panel's values when it was last opened or saved.
  std::unique_ptr<TDefinitionFile> m_saved;
};

// The most files Open Recent lists.
inline constexpr int kRecentFileCount = 8;

}  // namespace brellix
