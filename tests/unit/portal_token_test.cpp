// The desktop portal's restore token on disk: made private from its first
// byte, replaced as a whole, and a file that holds no token is dropped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/portal/RestoreToken.h"

namespace brellix::platform {
namespace {

class RestoreTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/brellix-token-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    // A permissive umask must not make the file readable by others.
    m_umask = umask(0);
  }
  void TearDown() override {
    umask(m_umask);
    std::filesystem::remove_all(m_folder);
  }
  std::string m_folder;
  mode_t m_umask = 022;
};

TEST_F(RestoreTokenTest, IsKeptPrivateInAFolderItMakesAndReplacedAsAWhole) {
  const RestoreToken kept(m_folder + "/config/Brellix/portal-restore-token");
  EXPECT_EQ(kept.Load(), "");
  std::string error;
  ASSERT_TRUE(kept.Save("2b7c3f1e-first", error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(kept.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(kept.Load(), "2b7c3f1e-first");

  ASSERT_TRUE(kept.Save("9d41-second", error)) << error;
  EXPECT_EQ(kept.Load(), "9d41-second");
  ASSERT_EQ(stat(kept.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing of the writing is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/config/Brellix")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);

  kept.Drop();
  EXPECT_EQ(kept.Load(), "");
}

TEST_F(RestoreTokenTest, AFileThatHoldsNoTokenIsDroppedAndAnUnfitTokenNotKept) {
  const RestoreToken kept(m_folder + "/portal-restore-token");
  const std::string damaged[] = {std::string("\x01\xff\xfe", 3), "two words", "",
                                 std::string(300, 'a'), "line\nbreak"};
  for (const std::string& content : damaged) {
    SCOPED_TRACE(content.size());
    std::ofstream(kept.Path(), std::ios::binary | std::ios::trunc) << content;
    EXPECT_EQ(kept.Load(), "");
    EXPECT_FALSE(std::filesystem::exists(kept.Path()));
  }
  std::string error;
  EXPECT_FALSE(kept.Save("not a token", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(kept.Path()));
}

TEST_F(RestoreTokenTest, AFolderThatCannotBeWrittenIsAnError) {
  const RestoreToken kept("/proc/brellix-no-such-folder/portal-restore-token");
  std::string error;
  EXPECT_FALSE(kept.Save("abc", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace brellix::platform
