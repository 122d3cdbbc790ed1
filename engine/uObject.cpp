#include "engine/uObject.h"

#include <exception>
#include <utility>

#include "engine/uFunction.h"

namespace brellix {

TMouseObj::TMouseObj() = default;

TMouseObj::~TMouseObj() = default;

void TMouseObj::ForgetFailure() {
  m_pictureFailed = false;
  m_failedText.clear();
  m_failedText.shrink_to_fit();
}

TBDBitmapData* TMouseObj::GetPictureData() {
  if (m_pictureData) {
    // A buffer emptied by a reload that failed holds no picture to look for;
    // searching for it would match at the first position of every area.
    return m_pictureData->HasPixels() ? m_pictureData.get() : nullptr;
  }
  if (PictureText.empty()) return nullptr;
  if (m_pictureFailed) {
    if (m_failedText == PictureText) return nullptr;
    ForgetFailure();
  }

  auto picture = std::make_unique<TBDBitmapData>();
  bool loaded = false;
  try {
    std::unique_ptr<TMemoryStream> stream = Base64ToStream(PictureText);
    stream->SetPosition(0);
    loaded = picture->LoadFromStream(stream.get(), -1) && picture->HasPixels();
  } catch (const std::exception&) {
    // Not picture text at all (or too large to hold): no picture.
    loaded = false;
  }
  if (!loaded) {
    m_pictureFailed = true;
    m_failedText = PictureText;
    return nullptr;
  }
  m_pictureData = std::move(picture);
  return m_pictureData.get();
}

void TMouseObj::SetPicture(TStream& bmpStream) {
  PictureText = StreamToBase64(bmpStream);
  ForgetFailure();
  if (!m_pictureData) return;  // decoded on first use, from the new text

  // Keep the decoded buffer matching the new text, reloading it in place.
  bmpStream.SetPosition(0);
  m_pictureData->Clear();
  if (!m_pictureData->LoadFromStream(&bmpStream, -1) || !m_pictureData->HasPixels()) {
    m_pictureData.reset();
    m_pictureFailed = true;
    m_failedText = PictureText;
  }
}

void TMouseObj::SetPictureText(std::string text) {
  PictureText = std::move(text);
  m_pictureData.reset();
  ForgetFailure();
}

}  // namespace brellix
