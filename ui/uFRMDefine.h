#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "engine/Errors.h"
#include "image/Streams.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace brellix {

class TBaseCtrl;
class TBitmap;
struct TDefinitionFile;
class TfmCopy;
class TUpDown;
namespace platform {
class IScreenCapture;
}

// An edit with its caption label standing above it. The edit carries the
// control's name; the label is named after it with "Label" appended.
class TLabeledEdit : public QLineEdit {
  Q_OBJECT
 public:
  TLabeledEdit(const QString& name, const QString& caption, QWidget* parent);

  QLabel* EditLabel() const { return m_label; }
  // Places the edit and its label just above it.
  void SetBounds(int left, int top, int width, int height);

 private:
  QLabel* m_label;
};

// The preview: shows its display bitmap from its top-left corner, one screen
// pixel per device pixel, and takes the bitmap's size (the parent panel clips
// what does not fit).
class TImage : public QLabel {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent);
  ~TImage() override;

  TBitmap& Bitmap() { return *m_bitmap; }
  const TBitmap& Bitmap() const { return *m_bitmap; }
  // Shows the bitmap again after it was written.
  void BitmapChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<TBitmap> m_bitmap;
  QSize m_designSize;
};

// A panel field whose text does not convert. Carries the edit, so that the
// main window can put the focus there, and a message for the user.
class EFieldError : public EConvertError {
 public:
  EFieldError(QLineEdit* edit, const QString& message)
      : EConvertError(message.toStdString()), Edit(edit), Message(message) {}
  QLineEdit* Edit;
  QString Message;
};

// Every value of the panel, converted, ready to be written into a click
// definition. Reading all of them first means a field that does not convert
// leaves the definition entirely as it was.
struct TPanelValues {
  uint8_t MouseButton = 0;
  uint8_t MouseAction = 0;
  int32_t IntervalMs = 0;
  uint8_t StopMode = 0;
  int32_t RepeatTimes = 0;
  uint8_t ReturnMode = 0;
  bool PartScreen = false;
  int32_t ScopeTop = 0;
  int32_t ScopeBottom = 0;
  int32_t ScopeLeft = 0;
  int32_t ScopeRight = 0;
  std::shared_ptr<TMemoryStream> Picture;  // BMP stream of the preview; empty without one
  int32_t PictureSimilar = 0;
  int32_t RandomMinMs = 0;
  int32_t RandomMaxMs = 0;
  uint8_t IntervalMode = 0;
};

// The definition panel: the one click the program performs, held only as the
// contents of its controls, copied into the click controller at START.
class TfrmDefine : public QFrame {
  Q_OBJECT
 public:
  TfrmDefine(platform::IScreenCapture& Screen, QWidget* parent = nullptr);
  ~TfrmDefine() override;

  // Copies every value of the panel into Ctrl. Throws EFieldError, having
  // written nothing, when a field does not convert.
  void FillDefinition(TBaseCtrl& Ctrl);
  // The two halves of FillDefinition: converting (may throw EFieldError,
  // changes nothing) and writing (cannot fail).
  TPanelValues ReadDefinition() const;
  static void WriteDefinition(const TPanelValues& Values, TBaseCtrl& Ctrl);

  // The panel's values as a .brellix file holds them (uDefineValues.cpp).
  // Throws EFieldError, as START does, for a field that does not hold a
  // whole number within the range of its arrows.
  TDefinitionFile StoreValues() const;
  // Shows `Values`, which CheckDefinition has passed, in the controls.
  void LoadValues(const TDefinitionFile& Values);
  // The digit filter of the ten numeric edits: digits, carriage return, line
  // feed and backspace pass; any other typed character becomes 0 (dropped).
  void edPXKeyPress(QObject* Sender, char& Key);

  // Capture Picture and Capture Scope: hide the owner window, let the user
  // drag a rectangle over a snapshot of the screen taken once the screen
  // shows the desktop without the window and holds still, then copy that
  // rectangle of the snapshot into the preview, or write its edges, whole,
  // into the scope edits and select "Part screen to search". A snapshot that
  // could not be read leaves the preview as it was and says so.
  void btnBMPClick(QObject* Sender);
  void Button1Click(QObject* Sender);
  static QString CaptureFailedMessage();
  // True while a capture command's region picker is shown, or about to be.
  bool PickerOpen() const { return m_pickerOpen; }
  // Closes an open picker without a selection, for a program that is
  // ending: the capture command changes nothing and leaves the owner window
  // hidden.
  void CancelPicker();

 signals:
  // A capture command's picker has closed, whatever the outcome.
  void PickerClosed();

 public:
  // The controls, named as the panel's design names them.
  QFrame* plMain;
  QGroupBox* GroupBox1;
  QPushButton* btnBMP;
  QFrame* Panel1;
  TImage* ImageBMP;
  QLabel* Label18;
  QLineEdit* edBMPSimilar;
  TUpDown* UpDown7;
  QLabel* Label19;
  QGroupBox* GroupBox6;
  QRadioButton* rbFulll;
  QRadioButton* rbPart;
  QPushButton* Button1;
  QFrame* Panel2;
  QLabel* Label13;
  QLineEdit* edColorL;
  QLabel* Label15;
  QLineEdit* edColorR;
  QLabel* Label14;
  QLineEdit* edColorT;
  QLabel* Label16;
  QLineEdit* edColorB;

  QGroupBox* GroupBox2;
  QLabel* Label6;
  QComboBox* cbButton;
  QLabel* Label7;
  QComboBox* cbClick;
  QCheckBox* cbReturn;

  QGroupBox* GroupBox4;
  QRadioButton* rbStopOrder;
  QRadioButton* rbStopClick;
  QLineEdit* edStopTimes;
  TUpDown* UpDown6;
  QLabel* Label3;

  QGroupBox* GroupBox5;
  QLabel* Label8;
  QLabel* Label4;
  QComboBox* cbHKStart;
  QLabel* Label10;
  QLabel* Label9;
  QComboBox* cbHKStop;

  QGroupBox* GroupBox3;
  QRadioButton* rbFixInt;
  TLabeledEdit* edIntHour;
  TUpDown* UpDown1;
  TLabeledEdit* edIntMinute;
  TUpDown* UpDown2;
  TLabeledEdit* edIntSecond;
  TUpDown* UpDown3;
  TLabeledEdit* edIntTen;
  TUpDown* UpDown4;
  QFrame* Shape1;
  QRadioButton* rbRandInt;
  TLabeledEdit* lblRanB;
  TUpDown* UpDown5;
  QLabel* Label1;
  TLabeledEdit* lblRanE;
  TUpDown* UpDown10;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateClickPoint();
  void CreateClickOptions();
  void CreateStopOptions();
  void CreateHotKeys();
  void CreateInterval();
  void SetTabOrder();
  // What each control does, with its units (uFRMDefineTips.cpp).
  void SetToolTips();
  // Writes a number whole into a scope edit, beyond its typing limit.
  void WriteScopeEdge(QLineEdit* Edit, int32_t Value);
  // Runs the region picker with the owner window hidden; the picker with its
  // selection and snapshot when a selection was completed, else null
  // (uCapture.cpp).
  std::unique_ptr<TfmCopy> PickRectangle();

  platform::IScreenCapture& m_screen;
  QPointer<TfmCopy> m_picker;
  bool m_pickerOpen = false;
  bool m_stayHidden = false;
  QButtonGroup* m_scopeGroup;
  QButtonGroup* m_stopGroup;
  QButtonGroup* m_intervalGroup;
};

}  // namespace brellix
