#include "engine/uFunction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "engine/Errors.h"
#include "platform/ScreenCapture.h"

namespace brellix {

namespace {

int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The rectangle CopyScreen grabs for the search area (Right and Bottom lie
// just outside it), after its own rules for edges outside the screen and
// empty sizes.
TScreenRect AreaRect(const platform::IScreenCapture& Screen, int32_t Left, int32_t Top,
                     int32_t Right, int32_t Bottom) {
  return CopyScreenRect(Screen, Left, Top, SaturateToInt32(int64_t{Right} - Left),
                        SaturateToInt32(int64_t{Bottom} - Top));
}

// The form library's colour identifiers: red in the lowest byte; the system
// colours are 0xFF000000 plus their system colour index.
struct NamedColor {
  std::string_view Name;
  uint32_t Value;
};

constexpr std::array<NamedColor, 52> kNamedColors{{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000},
    {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007},
    {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A},
    {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010},
    {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},
    {"clInactiveCaptionText", 0xFF000013},
    {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},
    {"clHotLight", 0xFF00001A},
    {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C},
    {"clMenuHighlight", 0xFF00001D},
    {"clMenuBar", 0xFF00001E},
}};

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An integer text as the run time reads it: an optional sign, then decimal
// digits within the signed 32-bit range, or '$' / "0x" and hex digits within
// 32 bits (so "$FFFFFFFF" is -1).
bool ParseInteger(std::string_view text, int32_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (!text.empty() && text[0] == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t magnitude = 0;
  for (char c : text) {
    const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    const uint32_t bits = static_cast<uint32_t>(magnitude);
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (magnitude > limit) return false;
  value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                        : static_cast<int64_t>(magnitude));
  return true;
}

}  // namespace

std::optional<TBDTolerance> ToleranceForSimilar(int32_t Similar) {
  if (Similar == 100) return std::nullopt;
  // The product is exact in 64 bits; dividing in floating point and cutting
  // toward zero gives 2 for 99, 25 for 90 and 51 for 80.
  const double quotient = static_cast<double>((int64_t{100} - Similar) * 255) / 100.0;
  const int32_t t = SaturateToInt32(static_cast<int64_t>(std::trunc(quotient)));
  return TBDTolerance{t, t, t};
}

bool TPointFinder::PreparePicture(platform::IScreenCapture& Screen, const TBDBitmapData* Picture,
                                  int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                  int32_t Similar) {
  // No picture, or one without pixels, gives nothing to click on: no grab.
  if (Picture == nullptr || !Picture->HasPixels()) {
    m_answerKnown = false;
    m_point = kNotFound;
    return true;
  }
  bool samePicture = m_picture.SamePicture(*Picture);
  if (!samePicture && !m_picture.Assign(*Picture)) {
    m_picture.Clear();
    m_answerKnown = false;
    m_point = kNotFound;
    return true;
  }
  const Query query{Kind::Picture, Left, Top,
                    Similar,       0,    AreaRect(Screen, Left, Top, Right, Bottom)};
  return Prepare(Screen, query, samePicture);
}

bool TPointFinder::PrepareColor(platform::IScreenCapture& Screen, const std::string& ColorText,
                                int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                int32_t Similar) {
  const uint32_t pixel = SwapRedBlue(static_cast<uint32_t>(StringToColor(ColorText)));
  const Query query{Kind::Color, Left,  Top,
                    Similar,     pixel, AreaRect(Screen, Left, Top, Right, Bottom)};
  return Prepare(Screen, query, true);
}

bool TPointFinder::Prepare(platform::IScreenCapture& Screen, const Query& query,
                           bool sameQuestion) {
  const TScreenRect& rect = query.rect;
  // The kept grab still shows the area when the screen vouches that nothing
  // in it has changed since; any doubt means a new grab.
  const bool grabCurrent =
      m_grabValid && m_grabStamp != 0 && m_grabScreen == &Screen && m_grabRect == rect &&
      Screen.UnchangedSince(m_grabStamp, rect.Left, rect.Top, rect.Width, rect.Height);
  if (grabCurrent && m_answerKnown && sameQuestion && query == m_query) return true;
  m_lost.clear();
  m_query = query;
  m_answerKnown = false;
  m_point = kNotFound;
  // A kept grab whose rows are not all converted yet gets them now, on the
  // thread that owns the screen service; if the service has grabbed again
  // meanwhile, they are gone and a new grab follows.
  if (grabCurrent && m_rows.NeedRows(0, m_buffer.Height() - 1, m_buffer.Width())) return false;

  m_grabValid = false;
  m_rows.Stop();
  if (m_screenPixels != nullptr && m_screenPixels->HasPixels() &&
      m_screenPixels->TransparentColor() == -1 &&
      rect == TScreenRect{0, 0, m_screenPixels->Width(), m_screenPixels->Height()}) {
    // The whole screen is these pixels already: searched where they lie.
    m_searched = m_screenPixels;
    return false;
  }
  m_searched = &m_buffer;
  // The stamp comes first: whatever changes after it is reported against it,
  // also what changes while the grab runs.
  const uint64_t stamp = Screen.DamageStamp();
  // Where the service can, the grab stays in its own format and the search
  // converts only the rows it reads.
  const uint64_t grab = Screen.GrabRows(rect.Left, rect.Top, rect.Width, rect.Height);
  if (grab != 0 && m_buffer.SetSize(rect.Width, rect.Height) && m_buffer.HasPixels()) {
    m_rows.Start(Screen, grab, m_buffer);
  } else if (!m_buffer.CopyScreen(&Screen, rect.Left, rect.Top, rect.Width, rect.Height)) {
    // A failed grab finds nothing; the next search grabs again. A desktop
    // that is gone is told apart.
    m_lost = Screen.LostReason();
    return true;
  }
  m_grabValid = true;
  m_grabScreen = &Screen;
  m_grabRect = rect;
  m_grabStamp = stamp;
  return false;
}

void TPointFinder::Search() {
  m_answerKnown = false;
  m_point = kNotFound;
  if (m_query.kind == Kind::Unset) return;
  int32_t x = -1;
  int32_t y = -1;
  bool found = false;
  const std::optional<TBDTolerance> tolerance = ToleranceForSimilar(m_query.similar);
  if (m_query.kind == Kind::Picture && m_rows.Active()) {
    found = m_searched->FindImageInRows(m_picture, tolerance ? &*tolerance : nullptr, m_rows, x, y);
  } else if (m_query.kind == Kind::Picture) {
    found = tolerance ? m_searched->FindImageTolerant(m_picture, *tolerance, x, y)
                      : m_searched->FindImage(m_picture, x, y);
  } else if (m_rows.NeedRows(0, m_searched->Height() - 1, m_searched->Width())) {
    found = tolerance ? m_searched->FindColorTolerant(m_query.colour, *tolerance, x, y)
                      : m_searched->FindColor(m_query.colour, x, y);
  }
  // A search told to stop has no answer; its "not found" means nothing.
  if (TBDSearchStop::Requested()) return;
  // Neither has a search whose grab was gone before it could read it.
  if (m_rows.Failed()) {
    m_grabValid = false;
    m_rows.Stop();
    return;
  }
  m_answerKnown = true;
  if (!found) return;
  if (m_query.kind == Kind::Picture) {
    m_point = {SaturateToInt32(int64_t{m_query.left} + x + m_picture.Width() / 2),
               SaturateToInt32(int64_t{m_query.top} + y + m_picture.Height() / 2)};
  } else {
    m_point = {SaturateToInt32(int64_t{m_query.left} + x),
               SaturateToInt32(int64_t{m_query.top} + y)};
  }
}

void TPointFinder::GrabbedRows::Start(platform::IScreenCapture& Screen, uint64_t Grab,
                                      TBDBitmapData& Buffer) {
  m_screen = &Screen;
  m_grab = Grab;
  m_buffer = &Buffer;
  m_filled.assign(static_cast<size_t>(std::max(Buffer.Height(), 0)), Span{});
  m_unfilled = static_cast<int64_t>(m_filled.size());
  m_failed = false;
  m_gaveRows32 = false;
}

bool TPointFinder::GrabbedRows::Convert(int32_t Row, int32_t Left, int32_t Right) {
  if (Left >= Right) return true;
  if (m_screen->ConvertGrabbedRows(m_grab, Row, Row, Left, Right - Left, m_buffer->Bits(),
                                   m_buffer->LineBytes())) {
    return true;
  }
  m_failed = true;
  return false;
}

const uint8_t* TPointFinder::GrabbedRows::Row32(int32_t Row) {
  if (!Active()) return nullptr;
  const uint8_t* row = m_screen->GrabbedRow32(m_grab, Row);
  // A service that gave rows so and gives none now has grabbed again
  // meanwhile: what the search read is not this grab's.
  if (row == nullptr && m_gaveRows32) m_failed = true;
  m_gaveRows32 = m_gaveRows32 || row != nullptr;
  return row;
}

bool TPointFinder::GrabbedRows::Need(int32_t First, int32_t Last, int32_t Left, int32_t Right) {
  if (!Active()) return true;
  const int32_t width = m_buffer->Width();
  First = std::max(First, 0);
  Last = std::min<int32_t>(Last, static_cast<int32_t>(m_filled.size()) - 1);
  Left = std::max(Left, 0);
  Right = std::min(Right, width);
  if (Left >= Right) return true;
  for (int32_t y = First; y <= Last; ++y) {
    Span& filled = m_filled[static_cast<size_t>(y)];
    if (filled.left <= Left && Right <= filled.right) continue;
    // Each row keeps one filled stretch: what is asked for joins it, with
    // any gap between them.
    if (filled.left == filled.right) {
      if (!Convert(y, Left, Right)) return false;
      filled = {Left, Right};
    } else {
      if (!Convert(y, Left, filled.left) || !Convert(y, filled.right, Right)) return false;
      filled = {std::min(Left, filled.left), std::max(Right, filled.right)};
    }
    if (filled.left == 0 && filled.right == width) --m_unfilled;
  }
  // Every pixel in the buffer: the service's grab is no longer needed.
  if (m_unfilled == 0) m_screen = nullptr;
  return true;
}

void FindPicturePoint(TPointFinder& Finder, platform::IScreenCapture& Screen,
                      const TBDBitmapData* Picture, int32_t Left, int32_t Top, int32_t Right,
                      int32_t Bottom, int32_t Similar, TPoint& Point) {
  if (!Finder.PreparePicture(Screen, Picture, Left, Top, Right, Bottom, Similar)) Finder.Search();
  Point = Finder.Point();
}

void FindPicturePoint(platform::IScreenCapture& Screen, const TBDBitmapData* Picture, int32_t Left,
                      int32_t Top, int32_t Right, int32_t Bottom, int32_t Similar, TPoint& Point) {
  TPointFinder finder;
  FindPicturePoint(finder, Screen, Picture, Left, Top, Right, Bottom, Similar, Point);
}

void FindColorPoint(TPointFinder& Finder, platform::IScreenCapture& Screen,
                    const std::string& ColorText, int32_t Left, int32_t Top, int32_t Right,
                    int32_t Bottom, int32_t Similar, TPoint& Point) {
  Point = kNotFound;
  if (!Finder.PrepareColor(Screen, ColorText, Left, Top, Right, Bottom, Similar)) Finder.Search();
  Point = Finder.Point();
}

void FindColorPoint(platform::IScreenCapture& Screen, const std::string& ColorText, int32_t Left,
                    int32_t Top, int32_t Right, int32_t Bottom, int32_t Similar, TPoint& Point) {
  TPointFinder finder;
  FindColorPoint(finder, Screen, ColorText, Left, Top, Right, Bottom, Similar, Point);
}

int32_t StringToColor(const std::string& Text) {
  for (const NamedColor& color : kNamedColors) {
    if (SameText(color.Name, Text)) return static_cast<int32_t>(color.Value);
  }
  int32_t value = 0;
  if (ParseInteger(Text, value)) return value;
  throw EConvertError("'" + Text + "' is not a valid integer value");
}

}  // namespace brellix
