#pragma once

// brellix-find run as a program on files of one test, and the picture and
// screenshots those tests search.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/BmpFixtures.h"

namespace brellix {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files of one test, removed afterwards.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/brellix-find-test.XXXXXX";
    m_dir = mkdtemp(name) ? name : "";
  }
  ~Scratch() {
    std::error_code ignored;
    if (!m_dir.empty()) fs::remove_all(m_dir, ignored);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path path = m_dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  const fs::path& Dir() const { return m_dir; }

 private:
  fs::path m_dir;
};

// Runs the tool with `display` as DISPLAY (unset when empty).
inline Outcome RunFind(const std::vector<std::string>& args, const std::string& display,
                       const Scratch& scratch) {
  const fs::path out = scratch.Dir() / "stdout";
  const fs::path err = scratch.Dir() / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(BRELLIX_FIND_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(BRELLIX_FIND_PATH, argv.data());
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  outcome.out = ReadAll(out);
  outcome.err = ReadAll(err);
  return outcome;
}

// A picture with no black in it and no two pixels alike.
inline uint32_t PicturePixel(int x, int y) {
  return static_cast<uint32_t>((40 + x * 9) << 16 | (200 - y * 11) << 8 | (x * 10 + y + 1));
}

inline std::vector<uint32_t> PicturePixels(int width, int height, uint32_t add = 0) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(PicturePixel(x, y) + add);
  }
  return pixels;
}

// A screenshot of `width` x `height` filled with a colour of its own and the
// picture (24 x 16) at (px, py), each channel raised by `add`.
inline std::vector<uint8_t> Screenshot(int width, int height, int px, int py, uint32_t add = 0) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0x203040);
  const std::vector<uint32_t> picture = PicturePixels(24, 16, add);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) pixels[(py + y) * width + px + x] = picture[y * 24 + x];
  }
  return test::BmpOf(width, height, pixels);
}

}  // namespace brellix
