#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/BitmapData.h"
#include "platform/Point.h"

namespace brellix {

namespace platform {
class IScreenCapture;
}

// The tolerance a similarity in percent stands for: nothing for 100 (the exact
// search), else (100 - Similar) * 255 / 100 truncated toward zero for every
// channel. Above 100 the tolerance is negative and nothing matches.
std::optional<TBDTolerance> ToleranceForSimilar(int32_t Similar);

// Finds click points search after search, keeping between searches what one
// can hand to the next: the screen buffer (no fresh allocation per grab), a
// copy of the picture, and the last answer together with the screen's damage
// stamp of its grab. A search whose area has kept its pixels since that grab
// (the screen service says so) gives that answer again without grabbing, or,
// for another question, searches the kept grab. Every answer is the one a
// fresh grab and search would give.
//
// One search has three steps. Prepare runs on the thread that owns the screen
// service and grabs when it must; it answers true when the point is already
// known. Otherwise Search runs, on any one thread at a time (it reads only the
// finder's own copies, so the caller's picture may change meanwhile). Point
// then gives the answer. A Search that a TBDSearchStop ended leaves no answer:
// the next Prepare searches the kept grab again.
class TPointFinder {
 public:
  TPointFinder() = default;
  TPointFinder(const TPointFinder&) = delete;
  TPointFinder& operator=(const TPointFinder&) = delete;

  // The centre of the picture's first match in the search area (Right and
  // Bottom lie just outside it).
  bool PreparePicture(platform::IScreenCapture& Screen, const TBDBitmapData* Picture, int32_t Left,
                      int32_t Top, int32_t Right, int32_t Bottom, int32_t Similar);
  // The first pixel of the colour named by ColorText. Throws EConvertError
  // when ColorText is neither a colour identifier nor an integer.
  bool PrepareColor(platform::IScreenCapture& Screen, const std::string& ColorText, int32_t Left,
                    int32_t Top, int32_t Right, int32_t Bottom, int32_t Similar);
  void Search();
  // The screen point, or (-1, -1) for nothing found (or no answer).
  TPoint Point() const { return m_point; }
  // Not empty when the last Prepare could not grab because the desktop
  // service is gone for good: one line naming what was lost. Point is then
  // (-1, -1), but the screen was not seen, so nothing was "not found".
  const std::string& DesktopLost() const { return m_lost; }

  // A screen that is a picture in memory already (a screenshot file): a grab
  // of the whole of it is searched where it lies instead of being copied.
  // The caller promises that the screen passed to Prepare shows exactly
  // these pixels for the finder's life; null ends that.
  void SetScreenPixels(const TBDBitmapData* Pixels) { m_screenPixels = Pixels; }

 private:
  enum class Kind { Unset, Picture, Color };
  struct Query {
    Kind kind = Kind::Unset;
    int32_t left = 0;
    int32_t top = 0;
    int32_t similar = 0;
    uint32_t colour = 0;
    TScreenRect rect;
    bool operator==(const Query&) const = default;
  };
  bool Prepare(platform::IScreenCapture& Screen, const Query& query, bool sameQuestion);

  // The rows of a grab that the screen service keeps in its own format,
  // converted into the buffer as the search first reads them.
  class GrabbedRows : public TBDRowSupply {
   public:
    void Start(platform::IScreenCapture& Screen, uint64_t Grab, TBDBitmapData& Buffer);
    // Every row is in the buffer already (or there is no grab).
    void Stop() {
      m_screen = nullptr;
      m_failed = false;
    }
    bool Active() const { return m_screen != nullptr; }
    // A row could not be had: the service grabbed again meanwhile.
    bool Failed() const { return m_failed; }
    bool Need(int32_t First, int32_t Last, int32_t Left, int32_t Right) override;
    const uint8_t* Row32(int32_t Row) override;

   private:
    // The pixels left..right - 1 of a row are in the buffer.
    struct Span {
      int32_t left = 0;
      int32_t right = 0;
    };
    bool Convert(int32_t Row, int32_t Left, int32_t Right);

    platform::IScreenCapture* m_screen = nullptr;
    uint64_t m_grab = 0;
    TBDBitmapData* m_buffer = nullptr;
    std::vector<Span> m_filled;
    int64_t m_unfilled = 0;
    bool m_failed = false;
    bool m_gaveRows32 = false;
  };

  TBDBitmapData m_buffer;
  GrabbedRows m_rows;
  TBDBitmapData m_picture;
  const TBDBitmapData* m_screenPixels = nullptr;
  const TBDBitmapData* m_searched = &m_buffer;
  Query m_query;
  // The grab that m_buffer holds: the screen, its stamp (0: no damage
  // information, so it is never reused) and whether it is whole.
  const platform::IScreenCapture* m_grabScreen = nullptr;
  TScreenRect m_grabRect;
  uint64_t m_grabStamp = 0;
  bool m_grabValid = false;
  // m_point answers m_query on the kept grab.
  bool m_answerKnown = false;
  TPoint m_point = kNotFound;
  std::string m_lost;
};

// Grabs the search area (Right and Bottom lie just outside it) and gives the
// screen point of the centre of the picture's first match, or (-1, -1). The
// form with a finder keeps what the finder keeps between calls.
void FindPicturePoint(platform::IScreenCapture& Screen, const TBDBitmapData* Picture, int32_t Left,
                      int32_t Top, int32_t Right, int32_t Bottom, int32_t Similar, TPoint& Point);
void FindPicturePoint(TPointFinder& Finder, platform::IScreenCapture& Screen,
                      const TBDBitmapData* Picture, int32_t Left, int32_t Top, int32_t Right,
                      int32_t Bottom, int32_t Similar, TPoint& Point);

// Grabs the search area and gives the screen point of the first pixel of the
// colour named by ColorText, or (-1, -1). Throws EConvertError when ColorText
// is neither a colour identifier nor an integer.
void FindColorPoint(platform::IScreenCapture& Screen, const std::string& ColorText, int32_t Left,
                    int32_t Top, int32_t Right, int32_t Bottom, int32_t Similar, TPoint& Point);
void FindColorPoint(TPointFinder& Finder, platform::IScreenCapture& Screen,
                    const std::string& ColorText, int32_t Left, int32_t Top, int32_t Right,
                    int32_t Bottom, int32_t Similar, TPoint& Point);

// A form-library colour (red in the lowest byte) from its identifier
// ("clBlack", "clRed", ...) or an integer text (decimal, or hex with '$' or
// "0x"). Throws EConvertError otherwise.
int32_t StringToColor(const std::string& Text);

// Picture text: the whole stream from position 0 as standard Base64 without
// line breaks. The stream is left at its end.
std::string StreamToBase64(TStream& Stream);
// The bytes of a picture text in a new stream positioned at its end. Throws
// EConvertError for a length that is not a multiple of four, a character
// outside the alphabet or a misplaced '='.
std::unique_ptr<TMemoryStream> Base64ToStream(const std::string& Text);

}  // namespace brellix
