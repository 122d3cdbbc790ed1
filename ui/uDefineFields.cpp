// The definition panel's fields converted and checked: the numbers read
// from the edits (a field that does not convert throws EFieldError naming
// it, and nothing is written), the values written into the click
// controller, the digit filter of the numeric edits, and the scope edges
// that Capture Scope writes. The layout is in uFRMDefine.cpp, the capture
// commands in uCapture.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <algorithm>
#include <limits>
#include <optional>

#include "engine/uBaseCtrl.h"
#include "image/BitmapDataQt.h"
#include "ui/TUpDown.h"
#include "ui/uDefineFields.h"
#include "ui/uFRMDefine.h"

namespace brellix {

namespace {

// Reads the whole text as a signed whole number in decimal: an optional sign,
// then digits only, within [min, max].
std::optional<int64_t> ReadWhole(const QString& text, int64_t min, int64_t max) {
  int position = 0;
  bool negative = false;
  if (position < text.size() && (text[position] == u'-' || text[position] == u'+')) {
    negative = text[position] == u'-';
    ++position;
  }
  if (position == text.size()) return std::nullopt;
  // Accumulate as a negative number so that the 64-bit minimum fits.
  int64_t value = 0;
  for (; position < text.size(); ++position) {
    const char16_t c = text[position].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

// `shownMin` and `shownMax` are what the message asks for: the range the
// user can enter in that edit, which may be narrower than what converts.
int64_t Convert(QLineEdit* edit, const QString& field, int64_t min, int64_t max, int64_t shownMin,
                int64_t shownMax) {
  const std::optional<int64_t> value = ReadWhole(edit->text(), min, max);
  if (!value) {
    throw EFieldError(edit, QStringLiteral("%1: enter a whole number from %2 to %3.")
                                .arg(field)
                                .arg(shownMin)
                                .arg(shownMax));
  }
  return *value;
}

int32_t ToInt32(QLineEdit* edit, const QString& field) {
  constexpr int64_t min = std::numeric_limits<int32_t>::min();
  constexpr int64_t max = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(Convert(edit, field, min, max, min, max));
}

// A 64-bit conversion of which the panel uses the low 32 bits. The edits
// read this way take only digits, up to their length limit: the message
// asks for a whole number from 0 to the largest that fits.
// With `digitsOnly` a sign is refused too, so that the number is what the
// message asks for.
uint32_t ToLow32(QLineEdit* edit, const QString& field, bool digitsOnly = false) {
  int64_t largest = 0;
  for (int digits = 0; digits < std::min(edit->maxLength(), 18); ++digits)
    largest = largest * 10 + 9;
  const QString text = edit->text();
  if (digitsOnly && std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isDigit(); })) {
    throw EFieldError(
        edit, QStringLiteral("%1: enter a whole number from 0 to %2.").arg(field).arg(largest));
  }
  const int64_t min = digitsOnly ? 0 : std::numeric_limits<int64_t>::min();
  const int64_t max = digitsOnly ? largest : std::numeric_limits<int64_t>::max();
  return static_cast<uint32_t>(Convert(edit, field, min, max, 0, largest));
}

}  // namespace

// ---- Values ----------------------------------------------------------------

TPanelValues TfrmDefine::ReadDefinition() const {
  TPanelValues values;
  values.MouseButton = static_cast<uint8_t>(std::max(0, cbButton->currentIndex()));
  values.MouseAction = static_cast<uint8_t>(std::max(0, cbClick->currentIndex()));

  const uint32_t hours = ToLow32(edIntHour, FieldName(edIntHour));
  const uint32_t minutes = ToLow32(edIntMinute, FieldName(edIntMinute));
  const uint32_t seconds = ToLow32(edIntSecond, FieldName(edIntSecond));
  const uint32_t tenths = ToLow32(edIntTen, FieldName(edIntTen));
  // 32-bit arithmetic: the sum wraps around as a 32-bit signed value would.
  values.IntervalMs =
      static_cast<int32_t>(hours * 3600000u + minutes * 60000u + seconds * 1000u + tenths * 100u);

  values.StopMode = rbStopClick->isChecked() ? 1 : 0;
  values.ReturnMode = cbReturn->isChecked() ? 1 : 0;
  values.RepeatTimes = ToInt32(edStopTimes, FieldName(edStopTimes));
  values.PartScreen = !rbFulll->isChecked();
  values.ScopeTop = ToInt32(edColorT, FieldName(edColorT));
  values.ScopeBottom = ToInt32(edColorB, FieldName(edColorB));
  values.ScopeLeft = ToInt32(edColorL, FieldName(edColorL));
  values.ScopeRight = ToInt32(edColorR, FieldName(edColorR));

  // The preview as a BMP stream; an empty bitmap writes nothing.
  values.Picture = std::make_shared<TMemoryStream>();
  ImageBMP->Bitmap().SaveToStream(*values.Picture);

  // The up-down's range: below 60 a search matches nearly anything.
  values.PictureSimilar =
      static_cast<int32_t>(Convert(edBMPSimilar, FieldName(edBMPSimilar), UpDown7->Min(),
                                   UpDown7->Max(), UpDown7->Min(), UpDown7->Max()));
  values.RandomMinMs = static_cast<int32_t>(ToLow32(lblRanB, FieldName(lblRanB), true) * 100u);
  values.RandomMaxMs = static_cast<int32_t>(ToLow32(lblRanE, FieldName(lblRanE), true) * 1000u);
  values.IntervalMode = rbFixInt->isChecked() ? 0 : 1;
  return values;
}

void TfrmDefine::WriteDefinition(const TPanelValues& Values, TBaseCtrl& Ctrl) {
  Ctrl.PositionKind = 3;  // picture search
  Ctrl.StartMode = 0;     // at once
  Ctrl.MouseButton = Values.MouseButton;
  Ctrl.MouseAction = Values.MouseAction;
  Ctrl.IntervalMs = Values.IntervalMs;
  Ctrl.StopMode = Values.StopMode;
  Ctrl.RepeatTimes = Values.RepeatTimes;
  Ctrl.ReturnMode = Values.ReturnMode;
  Ctrl.PartScreen = Values.PartScreen;
  Ctrl.ScopeTop = Values.ScopeTop;
  Ctrl.ScopeBottom = Values.ScopeBottom;
  Ctrl.ScopeLeft = Values.ScopeLeft;
  Ctrl.ScopeRight = Values.ScopeRight;
  if (Values.Picture) {
    Values.Picture->SetPosition(0);
    Ctrl.SetPicture(*Values.Picture);
  } else {
    TMemoryStream empty;
    Ctrl.SetPicture(empty);
  }
  Ctrl.PictureSimilar = Values.PictureSimilar;
  Ctrl.RandomMinMs = Values.RandomMinMs;
  Ctrl.RandomMaxMs = Values.RandomMaxMs;
  Ctrl.IntervalMode = Values.IntervalMode;
}

void TfrmDefine::FillDefinition(TBaseCtrl& Ctrl) {
  WriteDefinition(ReadDefinition(), Ctrl);
}

// ---- Digit filter ----------------------------------------------------------

void TfrmDefine::edPXKeyPress(QObject*, char& Key) {
  const bool passes = (Key >= '0' && Key <= '9') || Key == '\r' || Key == '\n' || Key == '\b';
  if (!passes) Key = 0;
}

bool TfrmDefine::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QString text = key->text();
  // Keys that type no character (arrows, Delete, Tab moving the focus) and
  // editing commands with Ctrl (select all, copy, paste) are not typing.
  if (text.isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
      key->key() == Qt::Key_Backtab ||
      ((key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier))) {
    return QFrame::eventFilter(watched, event);
  }
  for (const QChar c : text) {
    char typed = c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?';
    edPXKeyPress(watched, typed);
    if (typed == 0) return true;  // discarded
  }
  return QFrame::eventFilter(watched, event);
}

// ---- Capture Scope's edges -------------------------------------------------

void TfrmDefine::WriteScopeEdge(QLineEdit* Edit, int32_t Value) {
  // Whole, even when longer than the typing limit, which the edit keeps for
  // what the user types.
  const QString text = QString::number(Value);
  const int typingLimit = Edit->property(kTypingLimitProperty).toInt();
  if (typingLimit > 0) Edit->setMaxLength(std::max<int>(typingLimit, text.size()));
  Edit->setText(text);
}

}  // namespace brellix
