// The definition panel's values as a .brellix file holds them: read from the
// controls for Save, written into them for Open. The edits with arrows take
// the arrows' range; the scope edges, which have none, what their edits take.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <optional>

#include "engine/DefinitionFile.h"
#include "engine/uFunction.h"
#include "image/BitmapDataQt.h"
#include "ui/TUpDown.h"
#include "ui/uDefineFields.h"
#include "ui/uFRMDefine.h"

namespace brellix {

namespace {

// The largest scope edge an edit of four digits takes.
constexpr int32_t kMaxScopeEdge = 9999;

// The whole text as a whole number: an optional minus sign, then at most
// nine digits.
std::optional<int32_t> WholeNumber(const QString& text) {
  // The sign is set aside here and put back on return, so the loop below handles digits alone.
  const bool negative = text.startsWith(u'-');
  // "-15" leaves "15"; a lone "-" leaves nothing and is refused below, just like an empty edit.
  const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
  // The limit of nine digits keeps the loop within int32_t: 999999999 fits, while ten digits could
  // pass 2147483647.
  if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (const QChar c : digits) {
    // One foreign character refuses the whole text: "12 ", "+12" and "1.5" give no value rather
    // than a part of one.
    if (c < u'0' || c > u'9') return std::nullopt;
    // "407" builds up as 4, then 40, then 407.
    value = value * 10 + (c.unicode() - u'0');
  }
  return negative ? -value : value;
}

// Both ends of the range are accepted. The exception carries the edit as well as the message, so a
// catcher can point at the field.
int32_t Field(QLineEdit* edit, int32_t min, int32_t max) {
  const std::optional<int32_t> value = WholeNumber(edit->text());
  if (!value || *value < min || *value > max) {
    throw EFieldError(edit, QStringLiteral("%1: enter a whole number from %2 to %3.")
                                .arg(FieldName(edit))
                                .arg(min)
                                .arg(max));
  }
  return *value;
}

// The range is asked of the arrows at each call, so there is no second copy of it to keep in step.
int32_t Field(TUpDown* upDown) {
  return Field(upDown->Associate(), upDown->Min(), upDown->Max());
}

}  // namespace

// The first field that does not convert ends the reading with EFieldError, so a caller gets either
// a whole definition or none. Callers that must not fail have to catch it.
TDefinitionFile TfrmDefine::StoreValues() const {
  TDefinitionFile values;
  values.PartScreen = rbFulll->isChecked() ? 0 : 1;
  values.ScopeLeft = Field(edColorL, 0, kMaxScopeEdge);
  values.ScopeTop = Field(edColorT, 0, kMaxScopeEdge);
  values.ScopeRight = Field(edColorR, 0, kMaxScopeEdge);
  values.ScopeBottom = Field(edColorB, 0, kMaxScopeEdge);
  values.PictureSimilar = Field(UpDown7);
  // A combo box with nothing selected reports index -1, which is stored as 0, its first entry. The
  // other boxes below are treated alike.
  values.MouseButton = std::max(0, cbButton->currentIndex());
  values.MouseAction = std::max(0, cbClick->currentIndex());
  values.ReturnMode = cbReturn->isChecked() ? 1 : 0;
  values.StopMode = rbStopClick->isChecked() ? 1 : 0;
  values.RepeatTimes = Field(UpDown6);
  values.StartHotKey = std::max(0, cbHKStart->currentIndex());
  values.StopHotKey = std::max(0, cbHKStop->currentIndex());
  values.IntervalMode = rbFixInt->isChecked() ? 0 : 1;
  values.IntervalHours = Field(UpDown1);
  values.IntervalMinutes = Field(UpDown2);
  values.IntervalSeconds = Field(UpDown3);
  values.IntervalTenths = Field(UpDown4);
  values.RandomLowerTenths = Field(UpDown5);
  values.RandomUpperSeconds = Field(UpDown10);
  TMemoryStream picture;
  ImageBMP->Bitmap().SaveToStream(picture);
  values.PictureText = StreamToBase64(picture);
  return values;
}

// Nothing is checked here: the values go into the controls as they come, so text from a file has
// to pass ReadDefinitionText first, as Peek sees to.
void TfrmDefine::LoadValues(const TDefinitionFile& Values) {
  (Values.PartScreen != 0 ? rbPart : rbFulll)->setChecked(true);
  edColorL->setText(QString::number(Values.ScopeLeft));
  edColorT->setText(QString::number(Values.ScopeTop));
  edColorR->setText(QString::number(Values.ScopeRight));
  edColorB->setText(QString::number(Values.ScopeBottom));
  UpDown7->SetPosition(Values.PictureSimilar);
  cbButton->setCurrentIndex(Values.MouseButton);
  cbClick->setCurrentIndex(Values.MouseAction);
  cbReturn->setChecked(Values.ReturnMode != 0);
  (Values.StopMode != 0 ? rbStopClick : rbStopOrder)->setChecked(true);
  UpDown6->SetPosition(Values.RepeatTimes);
  // A changed index in either hot-key box signals TMForm, which then registers both hot keys anew.
  cbHKStart->setCurrentIndex(Values.StartHotKey);
  cbHKStop->setCurrentIndex(Values.StopHotKey);
  (Values.IntervalMode != 0 ? rbRandInt : rbFixInt)->setChecked(true);
  UpDown1->SetPosition(Values.IntervalHours);
  UpDown2->SetPosition(Values.IntervalMinutes);
  UpDown3->SetPosition(Values.IntervalSeconds);
  UpDown4->SetPosition(Values.IntervalTenths);
  UpDown5->SetPosition(Values.RandomLowerTenths);
  UpDown10->SetPosition(Values.RandomUpperSeconds);

  TBitmap& bitmap = ImageBMP->Bitmap();
  // A definition without a picture has to clear the old one, or the picture of the previous
  // definition would stay in the panel.
  if (Values.PictureText.empty()) {
    bitmap.image = QImage();
  } else {
    const std::unique_ptr<TMemoryStream> stream = Base64ToStream(Values.PictureText);
    // Reading begins at the stream's position, so it is put at the start whatever the decoding
    // left.
    stream->SetPosition(0);
    if (!bitmap.LoadFromStream(*stream)) bitmap.image = QImage();
  }
  // The image was changed through a reference, behind the control's back, so the control is told
  // once, after all branches.
  ImageBMP->BitmapChanged();
}

}  // namespace brellix
