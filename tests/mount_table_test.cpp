// Lines of /proc/self/mountinfo as the kernel writes them, with escaped
// paths and optional fields, and lines that are not mounts.
#include "platform/mount_table.h"

#include <gtest/gtest.h>

namespace yav {
namespace {

// One mountinfo line and the fields it should yield. When isMount is false, the line must parse to
// nothing and the other fields go unused.
struct LineCase {
  const char* line;
  bool isMount;
  long id;
  const char* mountPoint;
  const char* fileSystem;
  const char* source;
};

class MountLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(MountLineTest, GivesTheMountOfALine) {
  const LineCase& c = GetParam();
  const auto mount = ParseMountLine(c.line);
  ASSERT_EQ(mount.has_value(), c.isMount);
  if (!mount) return;
  EXPECT_EQ(mount->id, c.id);
  EXPECT_EQ(mount->mountPoint, c.mountPoint);
  EXPECT_EQ(mount->fileSystem, c.fileSystem);
  EXPECT_EQ(mount->source, c.source);
}

// Octal escapes are decoded: \040 to a blank, \011 to a tab, \012 to a line end and \134 to a
// backslash. An incomplete escape such as \04 stays as text. Optional fields before "-" are
// skipped. A line without "-", without a source after the type, or with a non-numeric id is no
// mount.
INSTANTIATE_TEST_SUITE_P(
    Lines, MountLineTest,
    testing::Values(
        LineCase{"36 35 98:0 / /mnt1 rw,noatime master:1 - ext3 /dev/root rw,errors=continue", true,
                 36, "/mnt1", "ext3", "/dev/root"},
        LineCase{"120 25 0:52 / /media/ann/MY\\040DISC rw,nosuid shared:70 - iso9660 /dev/sr0 ro",
                 true, 120, "/media/ann/MY DISC", "iso9660", "/dev/sr0"},
        LineCase{"7 1 0:5 / /run/media/ann/a\\011b\\012c\\134d rw - vfat /dev/sdb1 rw", true, 7,
                 "/run/media/ann/a\tb\nc\\d", "vfat", "/dev/sdb1"},
        LineCase{"8 1 0:5 / /m/x rw shared:1 master:2 propagate_from:3 - tmpfs tmpfs rw", true, 8,
                 "/m/x", "tmpfs", "tmpfs"},
        LineCase{"9 1 0:5 / /m/odd\\04 rw - tmpfs tmpfs rw", true, 9, "/m/odd\\04", "tmpfs",
                 "tmpfs"},
        LineCase{"", false, 0, "", "", ""},
        LineCase{"36 35 98:0 / /mnt1 rw,noatime master:1 ext3 /dev/root", false, 0, "", "", ""},
        LineCase{"36 35 98:0 / /mnt1 rw - ext3", false, 0, "", "", ""},
        LineCase{"x 35 98:0 / /mnt1 rw - ext3 /dev/root rw", false, 0, "", "", ""}));

TEST(MountTableTest, ReadsEveryMountOfATextInOrder) {
  // Lines that are no mount are skipped, and the rest keep their order in the text.
  const auto mounts = ParseMountTable(
      "1 0 0:1 / / rw - ext4 /dev/sda1 rw\n"
      "garbage\n"
      "2 1 0:2 / /media/ann/USB\\040KEY rw - vfat /dev/sdb1 rw\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[1].mountPoint, "/media/ann/USB KEY");
}

TEST(MountTableTest, AnUnreadableTableIsEmpty) {
  // A table file that cannot be read gives an empty list.
  EXPECT_TRUE(ReadMountTable("/nonexistent/mountinfo").empty());
}

}  // namespace
}  // namespace yav
