#include "platform/win32/Win32Dpi.h"

#include <windows.h>

#include <cstdint>

namespace brellix::platform {

namespace {

// The newer entry points are looked up at run time: older systems lack them.
template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  if (!module) return nullptr;
  const FARPROC proc = ::GetProcAddress(module, name);
  // Through the generic function type, which converts to any other.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

using SetContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwarenessFn = HRESULT(WINAPI*)(int);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, a pseudo-handle.
HANDLE PerMonitorAwareV2() {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
}
constexpr int kProcessPerMonitorDpiAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE

}  // namespace

bool MakeProcessDpiAware() {
  if (const auto setContext = Lookup<SetContextFn>(::GetModuleHandleW(L"user32.dll"),
                                                   "SetProcessDpiAwarenessContext")) {
    if (setContext(PerMonitorAwareV2())) return true;
    if (::GetLastError() == ERROR_ACCESS_DENIED) return true;
  }
  if (const HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
    const auto setAwareness = Lookup<SetAwarenessFn>(shcore, "SetProcessDpiAwareness");
    const HRESULT result = setAwareness ? setAwareness(kProcessPerMonitorDpiAware) : E_NOTIMPL;
    ::FreeLibrary(shcore);
    if (result == S_OK || result == E_ACCESSDENIED) return true;
  }
  return ::SetProcessDPIAware() != FALSE;
}

}  // namespace brellix::platform
