// Finding the mount that holds a directory and telling the file systems
// that break the cluster's protocols from those that do not.
#include "platform/mounted_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "support/host_files.h"

namespace yav {
namespace {

// Lines as /proc/self/mountinfo has them; 0:50 is bind-mounted twice.
constexpr const char* kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:40 / /mnt/share rw,relatime - fuse.sshfs alice@files:/srv/yav rw,user_id=0\n"
    "41 22 0:41 / /mnt/gluster rw,relatime - fuse.glusterfs server:yav rw,allow_other\n"
    "42 22 0:42 / /mnt/nfs rw,relatime - nfs4 server:/yav rw,vers=4.2,local_lock=none\n"
    "43 22 0:43 / /mnt/old\\040nfs rw - nfs server:/old rw,vers=3,nolock\n"
    "44 22 0:44 / /mnt/smb rw - cifs //server/yav rw,nobrl\n"
    "45 22 0:50 / /srv/a rw - ext4 /dev/sdb1 rw\n"
    "46 22 0:50 /sub /home/x/share rw - ext4 /dev/sdb1 rw\n";

struct MountCase {
  unsigned minor;
  const char* path;
  const char* mountPoint;
  bool troubled;
};

TEST(MountedFileSystemTest, FindsTheMountAndKnowsWhichBreakTheProtocols) {
  const MountCase cases[] = {
      {1, "/home/x", "/", false},
      {40, "/mnt/share/Nodes", "/mnt/share", true},
      {41, "/mnt/gluster", "/mnt/gluster", false},
      {42, "/mnt/nfs/a", "/mnt/nfs", false},
      {43, "/mnt/old nfs/a", "/mnt/old nfs", true},
      {44, "/mnt/smb", "/mnt/smb", true},
      {50, "/home/x/share/Nodes", "/home/x/share", false},
  };
  for (const MountCase& c : cases) {
    const auto mount = FindMount(kMountinfo, c.minor == 1 ? 8 : 0, c.minor, c.path);
    ASSERT_TRUE(mount) << c.path;
    EXPECT_EQ(mount->mountPoint, c.mountPoint);
    EXPECT_EQ(!ProtocolTrouble(*mount).empty(), c.troubled) << c.path;
  }
  EXPECT_FALSE(FindMount(kMountinfo, 0, 99, "/nowhere"));
  EXPECT_EQ(FindMount(kMountinfo, 0, 40, "/mnt/share")->source, "alice@files:/srv/yav");
}

TEST(MountedFileSystemTest, FindsTheRealMountOfADirectory) {
  const std::string directory = test::MakeTempDirectory("yav-mount");
  const auto mount = MountOf(directory);
  ASSERT_TRUE(mount);
  EXPECT_FALSE(mount->type.empty());
  EXPECT_EQ(directory.rfind(mount->mountPoint == "/" ? "/" : mount->mountPoint + "/", 0), 0u);
  std::filesystem::remove_all(directory);
}

// A granted lease tells only of this computer's openers: where the file
// system may have openers on other computers it proves nothing.
TEST(MountedFileSystemTest, TrustsALeaseOnlyWhereItSeesEveryOpener) {
  const struct {
    std::optional<long> type;
    bool proof;
  } cases[] = {
      {0xEF53, true},                                  // ext4
      {0x01021994, true},                              // tmpfs
      {0x58465342, true},                              // XFS
      {0x65735546, false},                             // FUSE: GlusterFS, sshfs
      {0x6969, false},                                 // NFS
      {0xFF534D42, false},                             // CIFS
      {0xFE534D42, false},                             // SMB2/3
      {static_cast<long>(0xFFFFFFFFFF534D42), false},  // CIFS as a sign-extended f_type
      {std::nullopt, false},                           // statfs failed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeaseIsProof(c.type), c.proof) << std::hex << c.type.value_or(-1);
  }
}

TEST(MountedFileSystemTest, TellsTheFileSystemOfAnOpenFile) {
  const std::string directory = test::MakeTempDirectory("yav-mount");
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  struct statfs system {};
  ASSERT_EQ(fstatfs(fd, &system), 0);
  EXPECT_EQ(FileSystemTypeOf(fd), static_cast<long>(system.f_type));
  close(fd);
  EXPECT_EQ(FileSystemTypeOf(-1), std::nullopt);
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace yav
