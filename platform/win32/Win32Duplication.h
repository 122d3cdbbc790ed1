#pragma once

#include <memory>
#include <string>

#include "platform/DamageLog.h"

struct ID3D11Device;
struct IDXGIOutputDuplication;

namespace brellix::platform {

// What changed on the primary output, through DXGI desktop duplication: the
// dirty and moved rectangles of every frame the desktop presented since the
// last look. Only the rectangles are read, never the frame's pixels: the
// grab stays GDI's. Where duplication cannot be had (wine, whose
// DuplicateOutput is not implemented; a remote session; a turned output;
// an output of another size than the screen's) Open answers nothing and
// says why.
class Win32Duplication {
 public:
  // Empty, with `why` in one line, when the primary output cannot be
  // duplicated for a screen of width x height.
  static std::unique_ptr<Win32Duplication> Open(int width, int height, std::string& why);
  ~Win32Duplication();
  Win32Duplication(const Win32Duplication&) = delete;
  Win32Duplication& operator=(const Win32Duplication&) = delete;

  // Logs what every frame gathered since the last look changed (the first
  // look: everything). False when duplication was lost (a mode change, a
  // desktop switch, a secure desktop): the log then holds a change of
  // everything, and the duplication is of no more use.
  bool Update(DamageLog& log);

 private:
  Win32Duplication() = default;

  ID3D11Device* m_device = nullptr;
  IDXGIOutputDuplication* m_duplication = nullptr;
  bool m_looked = false;
};

}  // namespace brellix::platform
