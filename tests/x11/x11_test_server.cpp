/*
 * Runs a throwaway Xvfb and puts test windows on it. The constructor forks the server and learns
 * the display number through a pipe; tests then connect by that name, and the destructor ends the
 * process. A window is usable once its constructor has seen the Expose event, which it waits for
 * through NextEvent, the same bounded wait the tests use for their own events. The X connection
 * belongs to the caller and must outlive the window.
 */
#include "tests/x11/x11_test_server.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace brellix::test {

namespace {

constexpr auto kWait = std::chrono::seconds(20);

// Never negative, because poll takes a negative timeout as waiting forever. Less than a whole
// millisecond counts as 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  return static_cast<int>(
      std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
}

}  // namespace

// On failure m_name stays empty and m_error holds the reason; nothing is thrown for a server that
// does not start.
PrivateXServer::PrivateXServer(const std::string& screen,
                               const std::vector<std::string>& extraArgs) {
  int fds[2];
  if (pipe(fds) != 0) {
    m_error = "pipe failed";
    return;
  }
  m_pid = fork();
  if (m_pid == 0) {
    close(fds[0]);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    // The write end stays open across exec, and Xvfb is told its number so that it can report
    // there.
    const std::string fd = std::to_string(fds[1]);
    // -noreset keeps settings such as RandR monitors when clients come and go.
    std::vector<std::string> args = {"Xvfb",  "-displayfd", fd,      "-screen",    "0",
                                     screen,  "-nolisten",  "tcp",   "-noreset",   "+extension",
                                     "RANDR", "+extension", "XTEST", "+extension", "MIT-SHM"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here on.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp("Xvfb", argv.data());
    // Reached only when exec fails. _exit skips the exit handlers and buffered output copied from
    // the test process, and the closing pipe lets the parent stop waiting at once.
    _exit(127);
  }
  // With its own copy of the write end open, the parent would never see end of file from a server
  // that died early.
  close(fds[1]);
  if (m_pid < 0) {
    close(fds[0]);
    m_error = "fork failed";
    return;
  }
  // Xvfb writes its display number once it accepts clients.
  std::string digits;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
    char c = 0;
    // Ends on end of file, an error or the newline: "57" and a newline give the name ":57".
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  close(fds[0]);
  if (digits.empty()) {
    m_error = "Xvfb " + screen + " did not start";
    return;
  }
  m_name = ":" + digits;
}

PrivateXServer::~PrivateXServer() {
  KillServer(SIGTERM);
}

void PrivateXServer::KillServer(int signal) {
  // Covers a failed fork and a second call. kill with -1 would signal every process the user may
  // signal.
  if (m_pid <= 0) return;
  kill(m_pid, signal);
  int status = 0;
  // Reaps the child, so that no zombie is left and the server is really gone on return.
  waitpid(m_pid, &status, 0);
  m_pid = -1;
}

TestWindow::TestWindow(::Display* display, int x, int y, int width, int height, long eventMask,
                       bool managed)
    : m_display(display), m_width(width), m_height(height) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = managed ? False : True;
  attributes.background_pixel = BlackPixel(display, screen);
  // ExposureMask is added whatever the caller asks for, as the wait at the end depends on it.
  attributes.event_mask = ExposureMask | eventMask;
  m_window =
      XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  if (managed) {
    // The position and size are the user's: the window manager keeps them.
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    hints.width = hints.min_width = hints.max_width = width;
    hints.height = hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, m_window, &hints);
  }
  XMapRaised(display, m_window);
  // Drawing before the window is exposed would be lost.
  XEvent event;
  // Other events of the window are dropped here, and a timeout also ends the loop.
  while (NextEvent(display, m_window, event) && event.type != Expose) {
  }
}

TestWindow::~TestWindow() {
  XDestroyWindow(m_display, m_window);
  XSync(m_display, False);
}

void TestWindow::PaintTrueColor24(const std::function<uint32_t(int, int)>& color) {
  const int screen = DefaultScreen(m_display);
  XImage* image =
      XCreateImage(m_display, DefaultVisual(m_display, screen),
                   static_cast<unsigned>(DefaultDepth(m_display, screen)), ZPixmap, 0, nullptr,
                   static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), 32, 0);
  // The buffer is sized by bytes_per_line, which includes the row padding. It comes from malloc
  // because XDestroyImage frees it together with the image.
  image->data = static_cast<char*>(
      std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(m_height)));
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) XPutPixel(image, x, y, color(x, y) & 0xffffffu);
  }
  GC gc = XCreateGC(m_display, m_window, 0, nullptr);
  XPutImage(m_display, m_window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(m_width),
            static_cast<unsigned>(m_height));
  XFreeGC(m_display, gc);
  XDestroyImage(image);
  XSync(m_display, False);
}

uint32_t TestWindow::FillNearest(int x, int y, int width, int height, uint32_t rgb) {
  const int screen = DefaultScreen(m_display);
  XColor color{};
  // Times 257 spreads 8 bits over X's 16: 0x33 becomes 0x3333 and 0xff becomes 0xffff.
  color.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 257);
  color.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 257);
  color.blue = static_cast<unsigned short>((rgb & 0xff) * 257);
  color.flags = DoRed | DoGreen | DoBlue;
  // The failure value lies outside 0xRRGGBB, so it cannot be mistaken for a colour.
  if (!XAllocColor(m_display, DefaultColormap(m_display, screen), &color)) return 0xffffffffu;
  GC gc = XCreateGC(m_display, m_window, 0, nullptr);
  XSetForeground(m_display, gc, color.pixel);
  XFillRectangle(m_display, m_window, gc, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  XFreeGC(m_display, gc);
  // What the pixel really shows, as the server reports it.
  XQueryColor(m_display, DefaultColormap(m_display, screen), &color);
  XSync(m_display, False);
  return (uint32_t{color.red} >> 8) << 16 | (uint32_t{color.green} >> 8) << 8 |
         (uint32_t{color.blue} >> 8);
}

bool NextEvent(::Display* display, ::Window window, ::XEvent& event) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // Does not block, and leaves events of other windows in the queue.
    if (XCheckWindowEvent(display, window, ~0L, &event)) return true;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    const int left = MillisecondsLeft(deadline);
    if (left <= 0) return false;
    XFlush(display);
    // Waits at most 100 ms a round, so the queue is checked again even if the socket stays quiet.
    poll(&p, 1, std::min(left, 100));
  }
}

}  // namespace brellix::test
