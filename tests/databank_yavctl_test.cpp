// yavctl set with a key the databank could never find again.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

// Runs the yavctl binary against a fresh node and checks that set refuses a key containing '=' or
// a line break. Each attempt must exit 1, say "nothing written" on standard error, and leave the
// STATUS databank byte for byte as init wrote it.
TEST(DatabankYavctlTest, SetRefusesAKeyWithAnEqualsSignOrALineBreak) {
  const std::string root = test::MakeTempDirectory("yavctl-set");
  const auto yavctl = [&](std::vector<std::string> args) {
    // Each call is given this test's own root as prefix and C:\YAV as run path.
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", root, "--run-path", "C:\\YAV"});
    return test::Run(args);
  };
  ASSERT_EQ(yavctl({"init", "--id", "PC1"}).status, 0);
  const std::string before = test::ReadFile(root + "/drive_c/YAV/STATUS");
  for (const char* key : {"a=b", "a\nb"}) {
    const auto set = yavctl({"set", "C:\\YAV\\STATUS", key, "c"});
    EXPECT_EQ(set.status, 1) << key;
    EXPECT_NE(set.err.find("nothing written"), std::string::npos) << set.err;
    EXPECT_EQ(test::ReadFile(root + "/drive_c/YAV/STATUS"), before) << key;
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace yav
