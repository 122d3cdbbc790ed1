// brellix-find.exe, started as its own process under wine, finds a picture
// that a window of this test program shows and prints its centre.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "TestWindow.h"
#include "image/BitmapData.h"
#include "platform/Native.h"

namespace brellix {
namespace {

using test::PumpUntil;
using test::TestWindow;

constexpr int32_t kPictureWidth = 23;
constexpr int32_t kPictureHeight = 17;
constexpr int32_t kLeft = 700;  // where the window shows the picture
constexpr int32_t kTop = 420;

// A picture unlike anything else on the screen.
uint32_t PicturePixel(int32_t x, int32_t y) {
  const uint32_t red = static_cast<uint32_t>(x * 29 + y * 7 + 90) & 0xff;
  const uint32_t green = static_cast<uint32_t>(x * y + 3 * y + 40) & 0xff;
  const uint32_t blue = static_cast<uint32_t>(200 - x * 3 - y * 5) & 0xff;
  return red << 16 | green << 8 | blue;
}

// The executable as wine sees it: the Unix root is drive Z:.
std::string WindowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path.starts_with('\\') ? "Z:" + path : path;
}

struct RunResult {
  DWORD exitCode = 0xffffffff;
  std::string output;
};

// Runs a command line with its standard output in a pipe, handling this
// program's window messages while it runs.
RunResult RunProgram(const std::string& commandLine) {
  RunResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::string mutableLine = commandLine;
  const bool started = ::CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
  ::CloseHandle(writeEnd);
  if (started) {
    char chunk[256];
    DWORD got = 0;
    // The output is one short line: reading until the pipe closes ends with
    // the process, and the window is painted again between reads.
    while (true) {
      DWORD waiting = 0;
      if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr)) break;
      if (waiting > 0 && ::ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        result.output.append(chunk, got);
        continue;
      }
      test::PumpMessages();
      ::MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 20, QS_ALLINPUT);
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &result.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(readEnd);
  while (!result.output.empty() && isspace(static_cast<unsigned char>(result.output.back()))) {
    result.output.pop_back();
  }
  return result;
}

class Win32FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBDBitmapData picture;
    ASSERT_TRUE(picture.SetSize(kPictureWidth, kPictureHeight));
    for (int32_t y = 0; y < kPictureHeight; ++y) {
      uint8_t* row =
          picture.Bits() + static_cast<size_t>(kPictureHeight - 1 - y) * picture.LineBytes();
      for (int32_t x = 0; x < kPictureWidth; ++x) {
        const uint32_t value = PicturePixel(x, y);
        row[3 * x] = static_cast<uint8_t>(value);
        row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
      }
    }
    TMemoryStream stream;
    ASSERT_TRUE(picture.SaveToStream(&stream)) << picture.LastError();

    char directory[MAX_PATH];
    ASSERT_GT(::GetTempPathA(MAX_PATH, directory), 0u);
    char file[MAX_PATH];
    ASSERT_NE(::GetTempFileNameA(directory, "brx", 0, file), 0u);
    m_picturePath = file;
    HANDLE handle = ::CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const auto& bytes = stream.Bytes();
    ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(handle);
    ASSERT_EQ(written, bytes.size());

    m_window =
        std::make_unique<TestWindow>(kLeft, kTop, kPictureWidth, kPictureHeight, PicturePixel);
    // Shown once this program's own grab finds it where it was put.
    std::string error;
    auto screen = platform::CreateNativeScreen(error);
    ASSERT_NE(screen, nullptr) << error;
    ASSERT_TRUE(PumpUntil([&] {
      TBDBitmapData shown;
      int32_t x = -1;
      int32_t y = -1;
      return shown.CopyScreen(screen.get(), kLeft, kTop, kPictureWidth, kPictureHeight) &&
             shown.FindImage(picture, x, y) && x == 0 && y == 0;
    })) << "the window never showed the picture";
  }

  void TearDown() override {
    if (!m_picturePath.empty()) ::DeleteFileA(m_picturePath.c_str());
  }

  std::string m_picturePath;
  std::unique_ptr<TestWindow> m_window;
};

TEST_F(Win32FindTest, PrintsTheCentreOfThePictureOnTheScreen) {
  const std::string exe = "\"" + WindowsPath(BRELLIX_FIND_EXE) + "\" ";
  const std::string picture = " \"" + m_picturePath + "\"";
  // The centre: the top-left plus half the size, cut to whole pixels.
  const std::string centre =
      std::to_string(kLeft + kPictureWidth / 2) + " " + std::to_string(kTop + kPictureHeight / 2);
  const struct {
    const char* name;
    std::string arguments;
    DWORD exitCode;
    std::string output;
  } cases[] = {
      {"the whole screen", "", 0, centre},
      {"a scope around the window", "--scope 650,400,760,460", 0, centre},
      {"a scope of exactly the picture", "--scope 700,420,723,437", 0, centre},
      {"a scope one pixel too narrow", "--scope 700,420,722,437", 1, "-1 -1"},
      {"a tolerant search", "--similar 90", 0, centre},
  };
  for (const auto& c : cases) {
    const RunResult run = RunProgram(exe + c.arguments + picture);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(run.output, c.output) << c.name;
  }
}

}  // namespace
}  // namespace brellix
