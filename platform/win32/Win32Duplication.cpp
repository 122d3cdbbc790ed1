#include "platform/win32/Win32Duplication.h"

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdio>
#include <vector>

namespace brellix::platform {

namespace {

constexpr int kMaxFramesPerLook = 16;

// Releases a COM object on leaving a scope.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (m_object != nullptr) m_object->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** Out() { return &m_object; }
  T* operator->() const { return m_object; }
  T* Get() const { return m_object; }
  T* Take() {
    T* object = m_object;
    m_object = nullptr;
    return object;
  }

 private:
  T* m_object = nullptr;
};

std::string Failed(const char* what, HRESULT result) {
  char text[128];
  std::snprintf(text, sizeof text, "%s failed (0x%08lx)", what, static_cast<unsigned long>(result));
  return text;
}

}  // namespace

std::unique_ptr<Win32Duplication> Win32Duplication::Open(int width, int height, std::string& why) {
  Com<ID3D11Device> device;
  Com<ID3D11DeviceContext> context;
  HRESULT result = ::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                       D3D11_SDK_VERSION, device.Out(), nullptr, context.Out());
  if (FAILED(result)) {
    why = Failed("D3D11CreateDevice", result);
    return nullptr;
  }
  Com<IDXGIDevice> dxgiDevice;
  result =
      device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(dxgiDevice.Out()));
  if (FAILED(result)) {
    why = Failed("IDXGIDevice", result);
    return nullptr;
  }
  Com<IDXGIAdapter> adapter;
  result = dxgiDevice->GetAdapter(adapter.Out());
  if (FAILED(result)) {
    why = Failed("GetAdapter", result);
    return nullptr;
  }
  // The primary output: the one whose desktop starts at (0, 0).
  Com<IDXGIOutput1> primary;
  for (UINT i = 0;; ++i) {
    Com<IDXGIOutput> output;
    if (adapter->EnumOutputs(i, output.Out()) != S_OK) break;
    DXGI_OUTPUT_DESC desc{};
    if (FAILED(output->GetDesc(&desc)) || !desc.AttachedToDesktop ||
        desc.DesktopCoordinates.left != 0 || desc.DesktopCoordinates.top != 0) {
      continue;
    }
    output->QueryInterface(__uuidof(IDXGIOutput1), reinterpret_cast<void**>(primary.Out()));
    break;
  }
  if (primary.Get() == nullptr) {
    why = "no primary output of the first adapter offers duplication";
    return nullptr;
  }
  std::unique_ptr<Win32Duplication> opened(new Win32Duplication());
  result = primary->DuplicateOutput(device.Get(), &opened->m_duplication);
  if (FAILED(result)) {
    why = Failed("DuplicateOutput", result);
    return nullptr;
  }
  DXGI_OUTDUPL_DESC desc{};
  opened->m_duplication->GetDesc(&desc);
  // Rectangles of a turned output are not the screen's; nor are those of an
  // output of another size.
  if (desc.Rotation != DXGI_MODE_ROTATION_IDENTITY &&
      desc.Rotation != DXGI_MODE_ROTATION_UNSPECIFIED) {
    why = "the primary output is turned";
    return nullptr;
  }
  if (desc.ModeDesc.Width != static_cast<UINT>(width) ||
      desc.ModeDesc.Height != static_cast<UINT>(height)) {
    why = "the duplicated output is not the screen's size";
    return nullptr;
  }
  opened->m_device = device.Take();
  return opened;
}

Win32Duplication::~Win32Duplication() {
  if (m_duplication != nullptr) m_duplication->Release();
  if (m_device != nullptr) m_device->Release();
}

bool Win32Duplication::Update(DamageLog& log) {
  std::vector<uint8_t> metadata;
  // The frames gathered since the last look come as one; a desktop that
  // presents faster than they can be taken leaves a doubt.
  for (int frame = 0; frame < kMaxFramesPerLook; ++frame) {
    DXGI_OUTDUPL_FRAME_INFO info{};
    HRESULT result = E_FAIL;
    {
      // Only the rectangles are read: the frame's image goes back at once.
      Com<IDXGIResource> image;
      result = m_duplication->AcquireNextFrame(0, &info, image.Out());
    }
    if (result == DXGI_ERROR_WAIT_TIMEOUT) return true;  // nothing new
    if (FAILED(result)) {
      log.AddEverything();
      return false;
    }
    std::vector<DamageRect> rects;
    bool everything = !m_looked;
    m_looked = true;
    if (info.TotalMetadataBufferSize > 0) {
      metadata.resize(info.TotalMetadataBufferSize);
      UINT used = 0;
      // A move changes its destination; its source keeps its pixels.
      if (SUCCEEDED(m_duplication->GetFrameMoveRects(
              static_cast<UINT>(metadata.size()),
              reinterpret_cast<DXGI_OUTDUPL_MOVE_RECT*>(metadata.data()), &used))) {
        const auto* moves = reinterpret_cast<const DXGI_OUTDUPL_MOVE_RECT*>(metadata.data());
        for (UINT i = 0; i < used / sizeof(DXGI_OUTDUPL_MOVE_RECT); ++i) {
          const RECT& r = moves[i].DestinationRect;
          rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
        }
      } else {
        everything = true;
      }
      if (SUCCEEDED(m_duplication->GetFrameDirtyRects(static_cast<UINT>(metadata.size()),
                                                      reinterpret_cast<RECT*>(metadata.data()),
                                                      &used))) {
        const auto* dirty = reinterpret_cast<const RECT*>(metadata.data());
        for (UINT i = 0; i < used / sizeof(RECT); ++i) {
          rects.push_back({dirty[i].left, dirty[i].top, dirty[i].right - dirty[i].left,
                           dirty[i].bottom - dirty[i].top});
        }
      } else {
        everything = true;
      }
    } else if (info.LastPresentTime.QuadPart != 0) {
      // A presented frame that names no change: a doubt. Without a present
      // only the pointer moved, which grabs do not show.
      everything = true;
    }
    m_duplication->ReleaseFrame();
    if (everything) {
      log.AddEverything();
    } else {
      log.Add(rects);
    }
  }
  log.AddEverything();
  return true;
}

}  // namespace brellix::platform
