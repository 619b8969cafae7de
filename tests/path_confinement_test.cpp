// Files named by requests: confined to the mapped drives after "..",
// symlinks and case, regular files only, and never a blocking open; no
// race between the check and the open, no write through a final symlink
// to a file of another kind, linear in a name's depth, copies in pieces.
#include "platform/path_confinement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/cluster_path.h"
#include "platform/held_folders.h"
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
    fs::create_directory_symlink("../../drive_d", prefix.HostC("YAV/relD"));
    fs::create_directory_symlink(fs::relative(outside, prefix.HostC("YAV")),
                                 prefix.HostC("YAV/relOut"));
    fs::create_directory_symlink(".", prefix.HostC("YAV/loop"));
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
      {"C:\\YAV\\relD\\data.txt", true},    // relative, through ".." into another drive
      {"C:\\YAV\\relOut\\secret", false},   // relative, through ".." out of the drives
      {"C:\\YAV\\loop\\loop\\real.txt", true},
      {"C:\\YAV\\real.txt\\x", false},      // nothing lies below a file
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

// A sighting answers in one look what a stat and a second look for an
// absence answer: never an absence where something stands or a look failed.
TEST_F(ConfinementTest, ASightingTellsWhatAStatAndAnAbsenceTell) {
  prefix.WriteHost(outside + "/only-outside", "x");
  for (const char* path : {
           "C:\\YAV\\real.txt",
           "C:\\YAV",
           "C:\\YAV\\missing.txt",
           "C:\\YAV\\nowhere\\missing.txt",
           "C:\\YAV\\real.txt\\x",
           "C:\\YAV\\inside.lnk",
           "C:\\YAV\\secret.lnk",
           "C:\\YAV\\dangling",
           "C:\\YAV\\escape\\secret",
           "C:\\YAV\\escape\\only-outside",
           "C:\\YAV\\relOut\\missing",
           "C:\\YAV\\toD\\data.txt",
           "C:\\YAV\\loop\\loop\\real.txt",
           "C:\\..\\..\\YAV\\missing.txt",
           "C:\\YAV\\pipe",
           "Q:\\YAV\\real.txt",
       }) {
    const auto seen = files.See(path);
    const auto stat = files.Stat(path);
    EXPECT_EQ(seen.stat.has_value(), stat.has_value()) << path;
    if (seen.stat && stat) {
      EXPECT_EQ(seen.stat->fileId, stat->fileId) << path;
    }
    EXPECT_EQ(seen.absent, !stat && files.Absent(path)) << path;
  }
}

// A poll looks below the polled file's folder as held for a second: what
// changes at the file's name (a write, a removal, a symlink put there) is
// seen at once; a folder replaced on the way, within that second.
TEST_F(ConfinementTest, APollSeesItsFileChangeAtOnceAndItsFolderReplacedWithinASecond) {
  const std::string box = prefix.HostC("YAV/box");
  const char* polled = "C:\\YAV\\box\\inbox.POF";
  const auto size = [&] {
    const auto seen = files.See(polled);
    return seen.stat ? seen.stat->size : seen.absent ? -1 : -2;
  };
  prefix.WriteHost(box + "/inbox.POF", "abc");
  EXPECT_EQ(size(), 3);
  prefix.WriteHost(box + "/inbox.POF", "abcdef");
  EXPECT_EQ(size(), 6);
  fs::remove(box + "/inbox.POF");
  EXPECT_EQ(size(), -1);
  fs::create_symlink(outside + "/secret", box + "/inbox.POF");
  EXPECT_EQ(files.See(polled).stat.has_value(), files.Stat(polled).has_value());
  fs::remove(box + "/inbox.POF");

  prefix.WriteHost(box + "/inbox.POF", "abc");
  EXPECT_EQ(size(), 3);
  fs::rename(box, box + ".old");
  prefix.WriteHost(box + "/inbox.POF", "the new folder's");
  std::this_thread::sleep_for(std::chrono::duration<double>(HeldFolders::kHeldSeconds + 0.1));
  EXPECT_EQ(size(), 16);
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

TEST_F(ConfinementTest, TheNodesOwnFilesAreNeverReachedThroughASymlinkOrOffTheDrives) {
  // Another node that can write a shared drive may put a symlink (or a
  // FIFO) where the agent keeps its journals, locks and inboxes: the file
  // operations refuse it, create nothing behind it and never block.
  const struct {
    const char* what;
    std::function<bool()> refused;
  } operations[] = {
      {"ReadAll", [&] { return !files.ReadAll("C:\\YAV\\secret.lnk"); }},
      {"ReadAll of a FIFO", [&] { return !files.ReadAll("C:\\YAV\\pipe"); }},
      {"Append", [&] { return !files.Append("C:\\YAV\\secret.lnk", "x"); }},
      {"Append dangling", [&] { return !files.Append("C:\\YAV\\dangling", "x"); }},
      {"AppendEntry", [&] { return !files.AppendEntry("C:\\YAV\\secret.lnk", "x"); }},
      {"AppendEntry to a FIFO", [&] { return !files.AppendEntry("C:\\YAV\\pipe", "x"); }},
      {"Overwrite", [&] { return !files.Overwrite("C:\\YAV\\secret.lnk", ""); }},
      {"Overwrite dangling", [&] { return !files.Overwrite("C:\\YAV\\dangling", "x"); }},
      {"CreateNew dangling", [&] { return !files.CreateNew("C:\\YAV\\dangling", "x"); }},
      {"LockRecords dangling", [&] { return !files.LockRecords("C:\\YAV\\dangling"); }},
      {"TryLockRecord dangling", [&] { return !files.TryLockRecord("C:\\YAV\\dangling", 3).lock; }},
      {"OpenBytes", [&] { return !files.OpenBytes("C:\\YAV\\secret.lnk"); }},
      {"Hold", [&] { return !files.Hold("C:\\YAV\\secret.lnk"); }},
      {"OpenElsewhere", [&] { return !files.OpenElsewhere("C:\\YAV\\secret.lnk"); }},
      {"Copy from", [&] { return !files.Copy("C:\\YAV\\secret.lnk", "C:\\YAV\\copied"); }},
      {"Copy onto", [&] { return !files.Copy("C:\\YAV\\real.txt", "C:\\YAV\\secret.lnk"); }},
      {"Link",
       [&] { return files.Link("C:\\YAV\\secret.lnk", "C:\\YAV\\linked") != LinkResult::kLinked; }},
      {"a file behind a folder symlink", [&] { return !files.ReadAll("C:\\YAV\\escape\\secret"); }},
      {"a new file behind one", [&] { return !files.Append("C:\\YAV\\escape\\planted", "x"); }},
      {"a removal behind one", [&] { return !files.Remove("C:\\YAV\\escape\\secret"); }},
      {"a folder behind one", [&] { return !files.MakeDirectories("C:\\YAV\\escape\\planted"); }},
      {"a listing behind one", [&] { return !files.List("C:\\YAV\\escape"); }},
      {"a rename out",
       [&] { return !files.Rename("C:\\YAV\\real.txt", "C:\\YAV\\escape\\planted"); }},
      {"a file named through ..", [&] { return !files.ReadAll("C:\\YAV\\relOut\\secret"); }},
  };
  for (const auto& operation : operations) EXPECT_TRUE(operation.refused()) << operation.what;
  EXPECT_EQ(prefix.ReadHost(outside + "/secret"), "top secret");
  EXPECT_FALSE(fs::exists(outside + "/planted"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/real.txt")), "real");
  EXPECT_FALSE(fs::exists(prefix.HostC("YAV/copied")));
  // A symlink is a name of its own: it can be renamed and removed, which
  // leaves what it points to alone; it is no file, and shows in a listing
  // as what it leads to on the drives only.
  const auto link = files.Stat("C:\\YAV\\inside.lnk");
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->isFile);
  EXPECT_TRUE(files.IsDirectory("C:\\YAV\\toD"));
  const auto listed = files.List("C:\\YAV");
  ASSERT_TRUE(listed);
  for (const DirectoryEntry& entry : *listed) {
    if (entry.name == "secret.lnk" || entry.name == "escape") {
      EXPECT_FALSE(entry.isFile || entry.isDirectory) << entry.name;
    }
    if (entry.name == "inside.lnk") {
      EXPECT_TRUE(entry.isFile);
    }
  }
  EXPECT_TRUE(files.Remove("C:\\YAV\\secret.lnk"));
  EXPECT_FALSE(fs::exists(prefix.HostC("YAV/secret.lnk")));
  EXPECT_EQ(prefix.ReadHost(outside + "/secret"), "top secret");
}

TEST_F(ConfinementTest, AWriteThroughAFinalSymlinkKeepsTheNamesKind) {
  // A ".txt" name that is a symlink to a file of another kind (STATUS has
  // none) must not let a text write replace that file, nor lead out.
  prefix.WriteHost(prefix.HostC("YAV/STATUS"), "Local ID=PC1\r\n");
  fs::create_symlink(prefix.HostC("YAV/STATUS"), prefix.HostC("YAV/TOSTATUS.txt"));
  fs::create_symlink("STATUS", prefix.HostC("YAV/relstatus.txt"));
  fs::create_symlink(outside + "/secret", prefix.HostC("YAV/out.txt"));
  fs::create_symlink("real.txt", prefix.HostC("YAV/alias.TXT"));
  for (const char* refused : {"C:\\YAV\\TOSTATUS.txt", "C:\\YAV\\relstatus.txt", "C:\\YAV\\out.txt",
                              "C:\\YAV\\dangling"}) {
    EXPECT_FALSE(files.OverwriteRequested(refused, "Pulse=1\r\n")) << refused;
    EXPECT_FALSE(files.CopyRequested("C:\\YAV\\real.txt", refused)) << refused;
  }
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/STATUS")), "Local ID=PC1\r\n");
  EXPECT_EQ(prefix.ReadHost(outside + "/secret"), "top secret");
  EXPECT_TRUE(fs::is_symlink(prefix.HostC("YAV/TOSTATUS.txt")));
  // A symlink to a text file on the drives is still written through.
  EXPECT_TRUE(files.OverwriteRequested("C:\\YAV\\alias.TXT", "via alias"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/real.txt")), "via alias");
}

// Swaps a folder with a symlink out of the drives (renameat2 exchange), over
// and over, while writes go to files in that folder: no write may land
// outside, whichever way the race goes.
TEST_F(ConfinementTest, AFolderSwappedWithASymlinkDuringWritesLeavesNothingOutside) {
  const std::string target = outside + "/race";
  fs::create_directories(target);
  const std::string d = prefix.Root() + "/drive_d";
  for (const std::string& work : {prefix.HostC("WORK"), d + "/WORK"}) {
    fs::create_directories(work + "/RACE");
    fs::create_directory_symlink(target, work + "/LINK");
  }
  // C:\WORK is reached directly (one openat2), D:\WORK through an absolute
  // symlink on C: (the component walk).
  fs::create_directory_symlink(d + "/WORK", prefix.HostC("toDWORK"));
  for (const char* folder : {"C:\\WORK", "C:\\toDWORK"}) {
    SCOPED_TRACE(folder);
    const std::string host = folder == std::string("C:\\WORK") ? prefix.HostC("WORK") : d + "/WORK";
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
      const std::string a = host + "/RACE", b = host + "/LINK";
      while (!stop) {
        if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      }
    });
    int written = 0;
    for (int n = 0; n < 1500; ++n) {
      const std::string name = std::string(folder) + "\\RACE\\F" + std::to_string(n) + ".txt";
      written += files.OverwriteRequested(name, "raced") ? 1 : 0;
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_TRUE(fs::is_empty(target)) << std::distance(fs::directory_iterator(target), {})
                                      << " files outside, " << written << " written inside";
  }
  EXPECT_EQ(prefix.ReadHost(outside + "/secret"), "top secret");
}

TEST_F(ConfinementTest, DeepNamesAreRefusedWithoutStalling) {
  // A name of a million levels is longer than any cluster path and refused
  // unread; one just within the limit, missing or looping through a symlink
  // to ".", is walked in time linear in its length and refused.
  const auto levels = [](const std::string& start, const std::string& level, int count) {
    std::string name = start;
    for (int n = 0; n < count; ++n) name += level;
    return name;
  };
  const std::string deepest = levels("C:\\", "a\\", 1000000) + "x.txt";
  const std::string missing = levels("C:\\", "a\\", 16000) + "x.txt";
  const std::string looping = levels("C:\\YAV\\", "loop\\", 6000) + "real.txt";
  ASSERT_LE(missing.size(), kLongestClusterPath);
  ASSERT_LE(looping.size(), kLongestClusterPath);
  for (const std::string& deep : {deepest, missing, looping}) {
    EXPECT_FALSE(files.OverwriteRequested(deep, "deep"));
    EXPECT_FALSE(files.ReadRequested(deep, 100));
    EXPECT_FALSE(files.StatRequested(deep));
    EXPECT_FALSE(files.Exists(deep));
  }
  EXPECT_FALSE(fs::exists(prefix.HostC("a")));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/real.txt")), "real");
}

// The peak resident memory a child process adds while it runs work, in bytes.
long PeakGrowthInChild(const std::function<bool()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const auto kilobytes = [](const char* field) {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
      }
      return -1L;
    };
    std::ofstream("/proc/self/clear_refs") << "5";  // starts the peak afresh
    const long before = kilobytes("VmRSS:");
    const bool done = work();
    const long growth = done ? (kilobytes("VmHWM:") - before) * 1024 : -2;
    (void)!write(channel[1], &growth, sizeof growth);
    _exit(0);
  }
  close(channel[1]);
  long growth = -1;
  if (read(channel[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return growth;
}

TEST_F(ConfinementTest, CopiesKeepMemoryFlatInTheFilesSize) {
  constexpr off_t kSize = off_t{128} << 20;
  {
    std::ofstream(prefix.HostC("YAV/big.bin")) << "head";
    ASSERT_EQ(truncate(prefix.HostC("YAV/big.bin").c_str(), kSize), 0);
  }
  const struct {
    const char* what;
    std::function<bool()> copy;
  } copies[] = {
      {"a requested copy",
       [&] { return files.CopyRequested("C:\\YAV\\big.bin", "C:\\YAV\\copy.bin"); }},
      {"a copy of the node's own",
       [&] { return files.Copy("C:\\YAV\\big.bin", "C:\\YAV\\own.bin"); }},
  };
  for (const auto& c : copies) {
    SCOPED_TRACE(c.what);
    const long growth = PeakGrowthInChild(c.copy);
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 32L << 20);  // the whole file would be 128 MiB
  }
  EXPECT_EQ(fs::file_size(prefix.HostC("YAV/copy.bin")), static_cast<std::uintmax_t>(kSize));
  EXPECT_EQ(fs::file_size(prefix.HostC("YAV/own.bin")), static_cast<std::uintmax_t>(kSize));
  std::ifstream copied(prefix.HostC("YAV/copy.bin"));
  std::string head(4, '\0');
  copied.read(head.data(), 4);
  EXPECT_EQ(head, "head");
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
