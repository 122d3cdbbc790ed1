#pragma once

// The X11 connection shared by the desktop services, and the scoped trap that
// keeps X protocol errors from reaching Xlib's default handler (which ends the
// process).

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>

namespace brellix::platform {

// A rectangle in root-window pixels.
struct X11Rect {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// One open connection to an X server with what the services read once at
// start: the root window, its size, its visual and the primary monitor.
class X11Display {
 public:
  // Opens `name` (an X display name such as ":0"; empty means $DISPLAY). On
  // failure the result is empty and `error` says why in one line.
  static std::shared_ptr<X11Display> Open(const std::string& name, std::string& error);
  // The connection to $DISPLAY that every service of the process shares; it
  // closes when the last service holding it is gone.
  static std::shared_ptr<X11Display> Shared(std::string& error);

  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  ::Display* Handle() const { return m_display; }
  int ScreenNumber() const { return m_screen; }
  ::Window Root() const { return m_root; }
  ::Visual* RootVisual() const { return m_visual; }
  int RootDepth() const { return m_depth; }
  ::Colormap RootColormap() const { return m_colormap; }
  int32_t RootWidth() const { return m_rootWidth; }
  int32_t RootHeight() const { return m_rootHeight; }
  // The primary monitor in root coordinates: the RandR monitor marked
  // primary, else the first monitor, else the whole root window.
  const X11Rect& Primary() const { return m_primary; }
  // The display name as opened, for messages.
  const std::string& Name() const { return m_name; }

 private:
  X11Display(::Display* display, std::string name);
  void ReadPrimaryMonitor();

  ::Display* m_display = nullptr;
  std::string m_name;
  int m_screen = 0;
  ::Window m_root = 0;
  ::Visual* m_visual = nullptr;
  int m_depth = 0;
  ::Colormap m_colormap = 0;
  int32_t m_rootWidth = 0;
  int32_t m_rootHeight = 0;
  X11Rect m_primary;
};

// Catches the X errors of the requests made on `display` while it lives.
// Installing it replaces the process's Xlib error handler; destroying it
// waits for the server to answer every request made so far (no round trip
// when the last one has been answered) and puts the previous handler back. Errors on other displays
// go to the previous handler. Traps nest; they are meant for one thread at a time.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(::Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits until the server has handled every request so far; true when any
  // request since the trap was set failed.
  bool Failed();
  // The error code of the first failure (BadMatch, BadAccess, ...), 0 if none.
  int ErrorCode() const { return m_errorCode; }

 private:
  // Waits until the server has handled every request so far.
  void Settle();
  static int Handler(::Display* display, ::XErrorEvent* event);

  ::Display* m_display;
  X11ErrorTrap* m_outer;
  int (*m_previous)(::Display*, ::XErrorEvent*);
  int m_errorCode = 0;
  bool m_failed = false;
};

}  // namespace brellix::platform
