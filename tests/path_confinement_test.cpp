// Files named by requests: confined to the mapped drives after "..",
// symlinks and case, regular files only, and never a blocking open.
#include "platform/path_confinement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/cluster_path.h"
#include "support/host_files.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

class ConfinementTest : public testing::Test {
 protected:
  ConfinementTest() {
    outside = test::MakeTempDirectory("outside");
    prefix.WriteHost(outside + "/secret", "top secret");
    prefix.WriteHost(prefix.HostC("YAV/real.txt"), "real");
    fs::create_directory_symlink(outside, prefix.HostC("YAV/escape"));
    fs::create_symlink(outside + "/secret", prefix.HostC("YAV/secret.lnk"));
    fs::create_symlink(outside + "/planted", prefix.HostC("YAV/dangling"));
    fs::create_symlink(prefix.HostC("YAV/real.txt"), prefix.HostC("YAV/inside.lnk"));
    const std::string d = prefix.AddDrive("d:", "drive_d");
    prefix.WriteHost(d + "/data.txt", "on D");
    fs::create_directory_symlink(d, prefix.HostC("YAV/toD"));
    mkfifo(prefix.HostC("YAV/pipe").c_str(), 0600);
  }
  ~ConfinementTest() override { fs::remove_all(outside); }

  test::TempPrefix prefix;
  std::string outside;
  FileSystem& files = prefix.Files();
};

TEST_F(ConfinementTest, PathsStayOnTheMappedDrives) {
  const struct {
    const char* path;
    bool accepted;
  } cases[] = {
      {"C:\\YAV\\real.txt", true},
      {"c:\\YAV\\new.txt", true},           // the drive letter in any case
      {"C:\\..\\..\\YAV\\real.txt", true},  // ".." stops at the drive's root
      {"C:\\YAV\\inside.lnk", true},        // a symlink that stays inside
      {"C:\\YAV\\toD\\data.txt", true},     // into another mapped drive
      {"C:\\YAV\\escape\\secret", false},   // a directory symlink leading out
      {"C:\\YAV\\secret.lnk", false},       // a file symlink leading out
      {"C:\\YAV\\escape\\new.txt", false},  // a new file behind one
      {"C:\\YAV\\real.txt\\x", true},       // below a file: opening fails later
      {"Q:\\YAV\\real.txt", false},         // an unmapped drive
      {"Z:\\etc\\passwd", false},           // no drive is the host's root
      {"\\\\server\\share\\x", false},      // UNC
      {"YAV\\real.txt", false},             // no drive at all
      {"C:\\YAV\\re\x1b[2Jal.txt", false},  // a control character
      {"C:\\YAV\\STATUS\x01.txt", false},
  };
  for (const auto& c : cases) {
    const auto host = ConfineToDrives(prefix.Drives(), c.path);
    EXPECT_EQ(host.has_value(), c.accepted) << c.path << " -> " << host.value_or("(refused)");
  }
  const std::string nul("C:\\YAV\\STATUS\0.txt", 18);
  EXPECT_FALSE(ConfineToDrives(prefix.Drives(), nul));
}

TEST_F(ConfinementTest, RequestedFilesAreReadOnlyWhenRegularAndInside) {
  EXPECT_EQ(files.ReadRequested("C:\\YAV\\real.txt", 100), "real");
  EXPECT_EQ(files.ReadRequested("C:\\YAV\\toD\\data.txt", 100), "on D");
  EXPECT_EQ(files.ReadRequested("C:\\YAV\\real.txt", 3), std::nullopt);  // over the limit
  for (const char* refused : {"C:\\YAV\\escape\\secret", "C:\\YAV\\secret.lnk", "C:\\YAV\\pipe",
                              "C:\\YAV", "C:\\YAV\\missing"}) {
    EXPECT_EQ(files.ReadRequested(refused, 100), std::nullopt) << refused;
  }
  EXPECT_TRUE(files.StatRequested("C:\\YAV\\real.txt"));
  EXPECT_FALSE(files.StatRequested("C:\\YAV\\escape\\secret"));
}

TEST_F(ConfinementTest, RequestedWritesNeverLeaveTheDrivesOrOpenAFifo) {
  EXPECT_TRUE(files.OverwriteRequested("C:\\YAV\\real.txt", "new"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/real.txt")), "new");
  EXPECT_TRUE(files.OverwriteRequested("C:\\YAV\\made.txt", "made"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/made.txt")), "made");
  for (const char* refused :
       {"C:\\YAV\\escape\\secret", "C:\\YAV\\secret.lnk", "C:\\YAV\\escape\\new.txt",
        "C:\\YAV\\dangling", "C:\\YAV\\pipe", "C:\\YAV"}) {
    EXPECT_FALSE(files.OverwriteRequested(refused, "x")) << refused;
  }
  EXPECT_EQ(prefix.ReadHost(outside + "/secret"), "top secret");
  EXPECT_FALSE(fs::exists(outside + "/new.txt"));
  EXPECT_FALSE(fs::exists(outside + "/planted"));
}

TEST_F(ConfinementTest, AFifoWithAReaderIsStillNoFile) {
  // A reader makes a non-blocking open for writing succeed: the type check
  // must still refuse it, and the reader must get nothing.
  const int reader = open(prefix.HostC("YAV/pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(files.OverwriteRequested("C:\\YAV\\pipe", "x"));
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0);
  close(reader);
}

TEST_F(ConfinementTest, ALocalCopyTakesOnlyRegularFilesInside) {
  EXPECT_TRUE(files.CopyRequested("C:\\YAV\\real.txt", "C:\\YAV\\copy.txt"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/copy.txt")), "real");
  EXPECT_FALSE(files.CopyRequested("C:\\YAV\\escape\\secret", "C:\\YAV\\stolen.txt"));
  EXPECT_FALSE(files.CopyRequested("C:\\YAV\\real.txt", "C:\\YAV\\escape\\stolen.txt"));
  EXPECT_FALSE(fs::exists(prefix.HostC("YAV/stolen.txt")));
  EXPECT_FALSE(fs::exists(outside + "/stolen.txt"));
}

TEST(OfferedFileName, IsTheLastComponentUnderAnySeparator) {
  const struct {
    const char* offered;
    const char* name;
  } cases[] = {
      {"C:\\Out\\a.txt", "a.txt"}, {"a/../../YAV/STATUS", "STATUS"},
      {"D:a.txt", "a.txt"},        {"plain", "plain"},
      {"C:\\Out\\..", ""},         {"a/.", ""},
      {"C:\\Out\\", ""},           {"", ""},
      {"C:\\Out\\a\x1b.txt", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OfferedFileName(c.offered), c.name) << c.offered;
}

}  // namespace
}  // namespace yav
