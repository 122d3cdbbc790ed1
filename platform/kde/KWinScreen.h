#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ScreenCapture.h"
#include "platform/kde/KWinOutputs.h"

struct _GDBusConnection;

namespace brellix::platform {

// The primary output on KDE Plasma (see KWinOutputs.h), read through KWin's
// screenshot service (org.kde.KWin.ScreenShot2): KWin writes the raw pixels
// of the requested area, or of the whole output at its own resolution,
// cursor left out, into a pipe. Screen pixels are the output's device
// pixels. KWin serves only programs whose installed desktop entry lists the
// service in X-KDE-DBUS-Restricted-Interfaces. The output's place, size and
// scale are those at the start.
class KWinScreen : public IScreenCapture {
 public:
  // True where KWin is on the session bus.
  static bool Offered();
  // Empty, with a one-line `error`, when KWin does not answer or refuses
  // this program (then the error says how to install it).
  static std::unique_ptr<KWinScreen> Create(std::string& error);
  ~KWinScreen() override;
  KWinScreen(const KWinScreen&) = delete;
  KWinScreen& operator=(const KWinScreen&) = delete;

  int32_t ScreenWidth() const override { return m_output.Width; }
  int32_t ScreenHeight() const override { return m_output.Height; }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override;

  const std::string& Problem() const { return m_problem; }
  std::string LostReason() const override { return m_lost ? m_problem : std::string(); }

 private:
  KWinScreen() = default;
  // One picture of the logical area (or of the whole primary output in
  // device pixels when width is 0) as KWin sends it; false with `m_problem`
  // set.
  struct Shot {
    uint32_t Format = 0;  // wl_shm name of the byte order
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
    std::vector<uint8_t> Bytes;
  };
  bool Take(int32_t x, int32_t y, int32_t width, int32_t height, Shot& shot);
  CaptureResult Fail(CaptureResult result, std::string problem);

  _GDBusConnection* m_connection = nullptr;
  KWinOutput m_output;
  std::string m_problem;
  bool m_lost = false;
};

// What a user reads where KWin refuses a service to this program.
std::string KWinRefusalText(const char* service, const char* entryKey);

}  // namespace brellix::platform
