// brellix-runload: a click run of the real controller on the live X display
// ($DISPLAY) whose picture is absent, as a running program has it: the
// controller's timer, its ticks, the grab, the search thread. It prints the
// processor time the run used, and that of another process (the X server),
// as shares of one core, and the resident size along the way.
//
// usage: brellix-runload --picture=FILE.bmp [--similar=N] [--interval=MS]
//                        [--seconds=S | --ticks=N] [--no-damage] [--server-pid=PID]
//                        [--native]
//   --no-damage   grab on every tick, as on a screen that keeps changing
//   --native      the desktop's own screen service, as the program picks it
//                 (sway, GNOME, ...), instead of the X display; --server-pid
//                 then names the compositor
// Not part of the tests; scripts/bench.sh runs it.
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "image/Streams.h"
#include "platform/Native.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Screen.h"

namespace {

using namespace brellix;

struct Options {
  std::string picture;
  int similar = 100;
  int interval = 100;
  double seconds = 10;
  long ticks = 0;
  bool damage = true;
  long serverPid = 0;
  bool native = false;
};

// Passes everything through; hides the damage information when told to.
class DamageSwitch : public platform::IScreenCapture {
 public:
  DamageSwitch(platform::IScreenCapture& screen, bool damage)
      : m_screen(screen), m_damage(damage) {}
  int32_t ScreenWidth() const override { return m_screen.ScreenWidth(); }
  int32_t ScreenHeight() const override { return m_screen.ScreenHeight(); }
  platform::CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) override {
    return m_screen.Capture(left, top, width, height, bits, lineBytes);
  }
  std::string LostReason() const override { return m_screen.LostReason(); }
  uint64_t DamageStamp() override {
    const uint64_t stamp = m_damage ? m_screen.DamageStamp() : 0;
    m_tracked = m_tracked || stamp != 0;
    return stamp;
  }
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) override {
    return m_damage && m_screen.UnchangedSince(stamp, left, top, width, height);
  }
  const uint8_t* GrabbedRow32(uint64_t grab, int32_t row) override {
    return m_screen.GrabbedRow32(grab, row);
  }
  platform::KeptGrabGuard* KeptGrabs() override { return m_screen.KeptGrabs(); }
  uint64_t GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) override {
    return m_screen.GrabRows(left, top, width, height);
  }
  bool ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left, int32_t count,
                          uint8_t* bits, int32_t lineBytes) override {
    return m_screen.ConvertGrabbedRows(grab, first, last, left, count, bits, lineBytes);
  }
  // True once the service answered a damage question with a stamp.
  bool Tracked() const { return m_tracked; }

 private:
  platform::IScreenCapture& m_screen;
  bool m_damage;
  bool m_tracked = false;
};

double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor time of another process (user and system), in seconds; 0 when
// it cannot be read.
double ProcessCpuSeconds(long pid) {
  if (pid <= 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    if (name == "--picture") {
      o.picture = value;
    } else if (name == "--similar") {
      o.similar = std::stoi(value);
    } else if (name == "--interval") {
      o.interval = std::stoi(value);
    } else if (name == "--seconds") {
      o.seconds = std::stod(value);
    } else if (name == "--ticks") {
      o.ticks = std::stol(value);
    } else if (name == "--no-damage") {
      o.damage = false;
    } else if (name == "--server-pid") {
      o.serverPid = std::stol(value);
    } else if (name == "--native") {
      o.native = true;
    } else {
      return false;
    }
  }
  return !o.picture.empty() && o.interval > 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: brellix-runload --picture=FILE.bmp [--similar=N] [--interval=MS] "
                 "[--seconds=S | --ticks=N] [--no-damage] [--server-pid=PID] [--native]\n");
    return 2;
  }
  std::ifstream file(options.picture, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "brellix-runload: cannot read %s\n", options.picture.c_str());
    return 2;
  }
  std::string error;
  std::unique_ptr<platform::IScreenCapture> service;
  if (options.native) {
    service = platform::CreateNativeScreen(error);
  } else if (auto display = platform::X11Display::Shared(error)) {
    // Without damage the X server keeps no damage object either.
    service = std::make_unique<platform::X11Screen>(
        display, platform::X11Screen::Transfer::SharedMemory,
        options.damage ? platform::X11Screen::DamageTracking::On
                       : platform::X11Screen::DamageTracking::Off);
  }
  auto pointer = service ? platform::CreateNativePointer(error) : nullptr;
  if (!service || !pointer) {
    std::fprintf(stderr, "brellix-runload: %s\n", error.c_str());
    return 2;
  }
  DamageSwitch screen(*service, options.damage);

  TBaseCtrl ctrl(screen, *pointer);
  TMemoryStream stream(std::move(bytes));
  ctrl.PictureText = StreamToBase64(stream);
  ctrl.PositionKind = 3;
  ctrl.PartScreen = false;
  ctrl.PictureSimilar = options.similar;
  ctrl.StartMode = 0;
  ctrl.StopMode = 0;
  ctrl.IntervalMode = 0;
  ctrl.IntervalMs = options.interval;
  std::atomic<long> searches{0};
  ctrl.SetSearch([&](TPointFinder& finder) {
    ++searches;
    finder.Search();
  });

  // Measured from the tenth click tick on: the wait phase, the start-up and
  // the first grabs (while the desktop still paints) are not the running
  // program's cost.
  constexpr long kFirst = 10;
  long ticks = 0;
  double cpuStart = 0;
  double serverStart = 0;
  double residentFirst = 0;
  double residentMost = 0;
  long searchesStart = 0;
  QElapsedTimer wall;
  QObject::connect(&ctrl, &TBaseCtrl::TickFinished, &app, [&] {
    if (!ctrl.Running()) return;  // the wait tick
    ++ticks;
    if (ticks == kFirst) {
      cpuStart = OwnCpuSeconds();
      serverStart = ProcessCpuSeconds(options.serverPid);
      searchesStart = searches;
      wall.start();
    }
    if (ticks < kFirst) return;
    if (ticks == 100) residentFirst = ResidentMiB();
    if (ticks >= 100) residentMost = std::max(residentMost, ResidentMiB());
    const bool done = options.ticks > 0
                          ? ticks >= options.ticks + kFirst
                          : ticks > kFirst && wall.elapsed() >= options.seconds * 1000;
    if (!done) return;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const double own = OwnCpuSeconds() - cpuStart;
    const double server = ProcessCpuSeconds(options.serverPid) - serverStart;
    std::printf(
        "ticks=%ld searches=%ld seconds=%.1f program_cpu=%.2f%% server_cpu=%.2f%% "
        "together=%.2f%%",
        ticks - kFirst, searches - searchesStart, seconds, 100 * own / seconds,
        100 * server / seconds, 100 * (own + server) / seconds);
    if (ticks > 100) {
      std::printf(" rss_at_tick100=%.1fMiB rss_most_after=%.1fMiB rss_end=%.1fMiB", residentFirst,
                  residentMost, ResidentMiB());
    }
    std::printf(" damage=%s\n", screen.Tracked() ? "yes" : "no");
    ctrl.Stop();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
  });
  ctrl.Start(nullptr);
  return app.exec();
}
