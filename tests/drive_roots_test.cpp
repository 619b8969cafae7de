// The drives' roots are held open between looks: whatever changes where a
// drive lies (its letter pointed elsewhere, its folder made anew or moved
// away, a volume mounted on it) is seen at the very next look, as it was
// when every look went from the drive map's entry.
#include "platform/drive_roots.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>

#include "support/temp_prefix.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

struct DriveChange {
  const char* name;
  // Changes where S: lies; false when this machine cannot (no root).
  std::function<bool(const std::string& prefixRoot, const std::string& folder)> apply;
};

bool PointLetterElsewhere(const std::string& prefixRoot, const std::string&) {
  // As korvane --media does: a new symlink renamed over the entry.
  fs::create_directories(prefixRoot + "/other");
  fs::create_directory_symlink(prefixRoot + "/other", prefixRoot + "/dosdevices/s:.next");
  fs::rename(prefixRoot + "/dosdevices/s:.next", prefixRoot + "/dosdevices/s:");
  return true;
}

bool MakeFolderAnew(const std::string&, const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  return true;
}

bool MoveFolderAway(const std::string&, const std::string& folder) {
  fs::rename(folder, folder + ".old");
  fs::create_directories(folder);
  return true;
}

bool MountOnFolder(const std::string&, const std::string& folder) {
  return mount("yavtest", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
}

const DriveChange kDriveChanges[] = {
    {"LetterPointedElsewhere", PointLetterElsewhere},
    {"FolderMadeAnew", MakeFolderAnew},
    {"FolderMovedAway", MoveFolderAway},
    {"VolumeMountedOnTheFolder", MountOnFolder},
};

class HeldDriveRootTest : public testing::TestWithParam<DriveChange> {
 protected:
  ~HeldDriveRootTest() override { umount2(folder.c_str(), MNT_DETACH); }

  // The host folder S: leads to now.
  std::string Here() const { return fs::canonical(prefix.Root() + "/dosdevices/s:").string(); }

  test::TempPrefix prefix;
  std::string folder = prefix.AddDrive("s:", "shared");
};

TEST_P(HeldDriveRootTest, TheNextLookFindsTheDriveWhereItLiesNow) {
  FileSystem& files = prefix.Files();
  prefix.WriteHost(folder + "/a.txt", "old");
  fs::create_directories(folder + "/Inbox");
  ASSERT_EQ(files.ReadAll("S:\\a.txt"), "old");
  ASSERT_TRUE(files.IsDirectory("S:\\Inbox"));
  if (!GetParam().apply(prefix.Root(), folder)) GTEST_SKIP() << "mounting tmpfs needs root";
  EXPECT_FALSE(files.Stat("S:\\a.txt")) << "the old drive's file";
  EXPECT_FALSE(files.IsDirectory("S:\\Inbox"));
  prefix.WriteHost(Here() + "/a.txt", "newer");
  EXPECT_EQ(files.ReadAll("S:\\a.txt"), "newer");
  ASSERT_TRUE(files.MakeDirectories("S:\\Inbox\\PC1"));
  EXPECT_TRUE(files.CreateNew("S:\\Inbox\\PC1\\x.POF", "1"));
  EXPECT_TRUE(fs::exists(Here() + "/Inbox/PC1/x.POF"));
  EXPECT_EQ(files.Stat("S:\\a.txt")->size, 5);
}

// A file at the drive's root is opened from the root itself: a read with no
// look before it finds the new drive all the same.
TEST_P(HeldDriveRootTest, AReadRightAfterTheChangeFindsTheDriveWhereItLiesNow) {
  FileSystem& files = prefix.Files();
  prefix.WriteHost(folder + "/a.txt", "old");
  ASSERT_EQ(files.ReadAll("S:\\a.txt"), "old");
  if (!GetParam().apply(prefix.Root(), folder)) GTEST_SKIP() << "mounting tmpfs needs root";
  prefix.WriteHost(Here() + "/a.txt", "newer");
  EXPECT_EQ(files.ReadAll("S:\\a.txt"), "newer");
}

INSTANTIATE_TEST_SUITE_P(Changes, HeldDriveRootTest, testing::ValuesIn(kDriveChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace yav
