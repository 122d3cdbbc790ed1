#include "bench/TickBench.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "bench/BenchData.h"
#include "bench/PlainScan.h"
#include "engine/SearchThread.h"
#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/Native.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11PixelConvert.h"
#include "platform/x11/X11Screen.h"

namespace brellix::bench {
namespace {

constexpr int32_t kPictureSide = 32;
// Paced steps: a pause well under any click interval, and enough steps for
// a steady figure in about a second a repetition.
constexpr auto kPause = std::chrono::milliseconds(10);
constexpr int kPacedSteps = 100;

class X11TickBench : public TickBench {
 public:
  ~X11TickBench() override {
    if (m_image != nullptr) {
      XShmDetach(m_display->Handle(), &m_segment);
      m_image->data = nullptr;
      XDestroyImage(m_image);
    }
    if (m_segment.shmaddr != nullptr && m_segment.shmaddr != reinterpret_cast<char*>(-1)) {
      shmdt(m_segment.shmaddr);
    }
  }

  bool Open(std::string& error) {
    m_display = platform::X11Display::Open("", error);
    if (!m_display) return false;
    m_screen = platform::CreateNativeScreen(error);
    if (!m_screen) return false;
    // The same screen without damage information: every tick grabs, as on
    // a screen that keeps changing in the search area.
    m_grabbingScreen = std::make_unique<platform::X11Screen>(
        m_display, platform::X11Screen::Transfer::SharedMemory,
        platform::X11Screen::DamageTracking::Off);
    m_trackingScreen = std::make_unique<platform::X11Screen>(m_display);
    const platform::X11Rect& primary = m_display->Primary();
    m_width = primary.Width;
    m_height = primary.Height;
    if (!XShmQueryExtension(m_display->Handle())) {
      error = "the display has no MIT-SHM";
      return false;
    }
    m_image =
        XShmCreateImage(m_display->Handle(), m_display->RootVisual(),
                        static_cast<unsigned>(m_display->RootDepth()), ZPixmap, nullptr, &m_segment,
                        static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
    if (m_image == nullptr) {
      error = "XShmCreateImage failed";
      return false;
    }
    m_segment.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(m_image->bytes_per_line) * m_image->height,
               IPC_CREAT | 0600);
    m_segment.shmaddr = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
    m_segment.readOnly = False;
    m_image->data = m_segment.shmaddr;
    const bool attached = XShmAttach(m_display->Handle(), &m_segment);
    XSync(m_display->Handle(), False);
    shmctl(m_segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
      error = "XShmAttach failed";
      return false;
    }
    m_rows.SetSize(m_width, m_height);

    // A picture cut from the live screen, as a user captures one.
    TBDBitmapData shot;
    shot.CopyScreen(m_screen.get(), 0, 0, m_width, m_height);
    int32_t x = -1;
    int32_t y = -1;
    m_hasPicture = TypicalPicture(shot, kPictureSide, m_picture, x, y);
    if (!m_hasPicture) {
      std::printf("live screen %dx%d: no distinctive picture near the bottom right, no tick\n",
                  m_width, m_height);
      return true;
    }
    AlteredCopy(m_picture, m_absent);
    std::printf("live screen %dx%d, picture %dx%d cut at %d,%d; damage information: %s\n", m_width,
                m_height, kPictureSide, kPictureSide, x, y,
                m_trackingScreen->TracksDamage() ? "yes" : "no");
    return true;
  }

  void Register(std::vector<Row>& rows) override {
    const std::string p = "tick/";
    Add(p + "xshm-grab", [this](benchmark::State& state) {
      for (auto _ : state) Grab();
    });
    AddPaced(p + "xshm-grab-paced", [this] { Grab(); });
    Add(p + "convert", [this](benchmark::State& state) {
      Grab();
      for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ConvertImageToRows(*m_image, {}, m_rows.Bits(),
                                                              m_rows.LineBytes(), m_height, 0, 0));
      }
    });
    Add(p + "grabrows", [this](benchmark::State& state) {
      for (auto _ : state) {
        benchmark::DoNotOptimize(m_grabbingScreen->GrabRows(0, 0, m_width, m_height));
      }
    });
    // A grab, then the client busy for 50 µs without reading the grab: what
    // the display server's going idle between two grabs adds on the wall
    // clock, which any tick that searches pays as well.
    Add(p + "grab-busy50", [this](benchmark::State& state) {
      for (auto _ : state) {
        Grab();
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < until) {
        }
      }
    });
    Add(p + "copyscreen", [this](benchmark::State& state) {
      for (auto _ : state) {
        TBDBitmapData buffer;
        benchmark::DoNotOptimize(buffer.CopyScreen(m_screen.get(), 0, 0, m_width, m_height));
      }
    });
    Add(p + "copyscreen-kept", [this](benchmark::State& state) {
      TBDBitmapData buffer;
      for (auto _ : state) {
        benchmark::DoNotOptimize(buffer.CopyScreen(m_screen.get(), 0, 0, m_width, m_height));
      }
    });
    for (const int32_t similar : {100, 90}) {
      if (!m_hasPicture) break;
      const std::string s = std::to_string(similar);
      // The click tick as the controller runs it: the finder kept from tick
      // to tick, the picture absent, a grab every tick.
      Add(p + "tick-absent-" + s, [this, similar](benchmark::State& state) {
        TPointFinder finder;
        TPoint point;
        for (auto _ : state) {
          FindPicturePoint(finder, *m_grabbingScreen, &m_absent, 0, 0, m_width, m_height, similar,
                           point);
        }
        state.SetLabel(std::to_string(point.X) + "," + std::to_string(point.Y));
      });
      // The same on a screen that stands still: damage tells the tick that
      // nothing changed, and it answers without grabbing.
      Add(p + "tick-static-" + s, [this, similar](benchmark::State& state) {
        TPointFinder finder;
        TPoint point;
        for (auto _ : state) {
          FindPicturePoint(finder, *m_trackingScreen, &m_absent, 0, 0, m_width, m_height, similar,
                           point);
        }
      });
      // The tick as the controller runs it: the grab on this thread, the
      // search handed to the kept search thread and waited for.
      Add(p + "thread-tick-absent-" + s, [this, similar](benchmark::State& state) {
        TPointFinder finder;
        TSearchThread searcher;
        for (auto _ : state) {
          if (finder.PreparePicture(*m_grabbingScreen, &m_absent, 0, 0, m_width, m_height,
                                    similar)) {
            continue;
          }
          searcher.Run([&finder] { finder.Search(); });
          searcher.Wait();
        }
      });
      // The tick on this thread alone, paced: what the search thread's
      // hand-over adds after an idle spell.
      AddPaced(p + "tick-absent-paced-" + s,
               [this, similar, finder = std::make_shared<TPointFinder>()] {
                 TPoint point;
                 FindPicturePoint(*finder, *m_grabbingScreen, &m_absent, 0, 0, m_width, m_height,
                                  similar, point);
               });
      // The same as the timer runs it, once per interval: the X server has
      // gone idle before each tick, as before each paced bare grab.
      AddPaced(p + "thread-tick-absent-paced-" + s,
               [this, similar, finder = std::make_shared<TPointFinder>(),
                searcher = std::make_shared<TSearchThread>()] {
                 if (finder->PreparePicture(*m_grabbingScreen, &m_absent, 0, 0, m_width, m_height,
                                            similar)) {
                   return;
                 }
                 searcher->Run([finder] { finder->Search(); });
                 searcher->Wait();
               });
      // The same with a thread started for every search.
      Add(p + "new-thread-tick-absent-" + s, [this, similar](benchmark::State& state) {
        TPointFinder finder;
        for (auto _ : state) {
          if (finder.PreparePicture(*m_grabbingScreen, &m_absent, 0, 0, m_width, m_height,
                                    similar)) {
            continue;
          }
          std::thread([&finder] { finder.Search(); }).join();
        }
      });
      // Every tick with a fresh finder, as before the finder was kept.
      Add(p + "fresh-tick-absent-" + s, [this, similar](benchmark::State& state) {
        TPoint point;
        for (auto _ : state) {
          FindPicturePoint(*m_grabbingScreen, &m_absent, 0, 0, m_width, m_height, similar, point);
        }
      });
      Add(p + "plain-tick-" + s, [this, similar](benchmark::State& state) {
        const TBDTolerance tolerance{25, 25, 25};
        TBDBitmapData buffer;
        for (auto _ : state) {
          buffer.CopyScreen(m_grabbingScreen.get(), 0, 0, m_width, m_height);
          int32_t x = -1;
          int32_t y = -1;
          benchmark::DoNotOptimize(
              PlainScan::Find(buffer, m_absent, similar == 100 ? nullptr : &tolerance, x, y));
        }
      });
      rows.push_back({"click tick, absent, similar " + s + ", grab every tick",
                      p + "tick-absent-" + s, p + "xshm-grab", 1.1, "<= 1.1x",
                      p + "plain-tick-" + s});
      rows.push_back({"  the same, searched on the kept search thread",
                      p + "thread-tick-absent-" + s, p + "xshm-grab", 1.1, "<= 1.1x", ""});
      rows.push_back({"  the same, kept thread, paced (the server idle before)",
                      p + "thread-tick-absent-paced-" + s, p + "xshm-grab-paced", 1.1, "<= 1.1x",
                      ""});
      rows.push_back({"  the same, paced, searched on the grabbing thread",
                      p + "tick-absent-paced-" + s, p + "xshm-grab-paced", 1e9, "-", ""});
      rows.push_back({"  the same, a thread started for each search",
                      p + "new-thread-tick-absent-" + s, p + "xshm-grab", 1e9, "-", ""});
      rows.push_back({"  the same, static screen (damage: no grab)", p + "tick-static-" + s,
                      p + "xshm-grab", 1.2, "<= 1.2x", ""});
      rows.push_back({"  the same, fresh buffer every tick", p + "fresh-tick-absent-" + s,
                      p + "xshm-grab", 1e9, "-", ""});
    }
    rows.insert(
        rows.begin(),
        {{"XShm grab of the primary screen", p + "xshm-grab", "", 0, "", ""},
         {"conversion to 24-bit bottom-up rows", p + "convert", p + "xshm-grab", 1, "<= 1x", ""},
         {"grab alone, kept unconverted (GrabRows)", p + "grabrows", p + "xshm-grab", 1e9, "-", ""},
         {"grab, then 50 us busy elsewhere (no search)", p + "grab-busy50", p + "xshm-grab", 1e9,
          "-", ""},
         {"grab paced: the server idle before each", p + "xshm-grab-paced", p + "xshm-grab", 1e9,
          "-", ""},
         {"grab alone: fresh buffer + CopyScreen", p + "copyscreen", p + "xshm-grab", 1e9, "-", ""},
         {"grab alone: CopyScreen into a kept buffer", p + "copyscreen-kept", p + "xshm-grab", 1e9,
          "-", ""}});
  }

  std::string Title() const override {
    return "Grab and click tick on the live " + std::to_string(m_width) + "x" +
           std::to_string(m_height) + " X display";
  }

 private:
  void Add(const std::string& name, auto&& body) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<decltype(body)>(body))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", LeastOf);
  }
  // Times `step` alone, each time after a pause in which the X server goes
  // idle, as it does between two ticks at any interval a user can set. A
  // loop of steps without pauses keeps the server busy and awake, which no
  // run does.
  void AddPaced(const std::string& name, std::function<void()> step) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [step = std::move(step)](benchmark::State& state) {
                                   for (auto _ : state) {
                                     std::this_thread::sleep_for(kPause);
                                     const auto start = std::chrono::steady_clock::now();
                                     step();
                                     const std::chrono::duration<double> took =
                                         std::chrono::steady_clock::now() - start;
                                     state.SetIterationTime(took.count());
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kPacedSteps)
        ->ComputeStatistics("min", LeastOf);
  }
  void Grab() {
    const platform::X11Rect& primary = m_display->Primary();
    XShmGetImage(m_display->Handle(), m_display->Root(), m_image, primary.X, primary.Y, AllPlanes);
  }

  std::shared_ptr<platform::X11Display> m_display;
  std::unique_ptr<platform::IScreenCapture> m_screen;
  std::unique_ptr<platform::X11Screen> m_grabbingScreen;
  std::unique_ptr<platform::X11Screen> m_trackingScreen;
  XImage* m_image = nullptr;
  XShmSegmentInfo m_segment{};
  int32_t m_width = 0;
  int32_t m_height = 0;
  TBDBitmapData m_rows;
  TBDBitmapData m_picture;
  TBDBitmapData m_absent;
  bool m_hasPicture = false;
};

}  // namespace

std::unique_ptr<TickBench> TickBench::Create(std::string& error) {
  auto bench = std::make_unique<X11TickBench>();
  if (!bench->Open(error)) return nullptr;
  return bench;
}

}  // namespace brellix::bench
