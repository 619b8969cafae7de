// Rewrites through the swap file against writers that take no lock, on the
// fast paths of a local disk and on the fallbacks a network file system
// leaves: nothing written into the old file during a rewrite is lost, and a
// reader never finds the databank missing or half written.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "databank/databank.h"
#include "support/faulty_file_system.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const char* kRewrittenBank = "C:\\YAV\\bank";
const char* kSwap = "C:\\Temp\\DSP.YAV.bank.TMP";

struct FileSystemKind {
  const char* name;
  PosixFileSystem::Features features;
  bool noHardLinks;
  bool noWriterCheck;
};

const FileSystemKind kKinds[] = {
    {"LocalDisk", {}, false, false},
    {"NoUnnamedFilesNoRenameNoReplace", {false, false, true, true}, false, false},
    {"NoHardLinks", {true, true, false, true}, true, false},
    {"CannotTellWriters", {true, true, true, false}, false, true},
    {"NetworkMount", {false, false, false, false}, true, true},
};

std::string FiftyLines() {
  std::string content;
  for (int i = 0; i < 50; ++i) {
    content += "Keep" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  }
  return content + "Mine=1\r\n";
}

// A node whose file system is one of the kinds above.
class RewriteTest : public testing::TestWithParam<FileSystemKind> {
 protected:
  RewriteTest() {
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::filesystem::create_directories(prefix.HostC("YAV"));
    files.noHardLinks = GetParam().noHardLinks;
    files.noWriterCheck = GetParam().noWriterCheck;
    data.InitDatabankAccess();
  }

  std::string Bank() { return prefix.ReadHost(prefix.HostC("YAV/bank")); }
  int OpenBank(int flags) { return open(prefix.HostC("YAV/bank").c_str(), flags); }

  // Fails the test when a reader would now find the databank missing or
  // without one of the lines every version of it holds.
  void ExpectWhole(const std::string& moment) {
    const std::string content = Bank();
    for (int i = 0; i < 50; ++i) {
      const std::string key = "Keep" + std::to_string(i) + "=";
      EXPECT_THAT(content, HasSubstr(key)) << moment;
    }
  }

  // The host path of a replaced file kept beside the databank; "" when
  // none is.
  std::string KeptFile() {
    for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("YAV"))) {
      if (entry.path().string().find(".OLD") != std::string::npos) return entry.path().string();
    }
    return "";
  }
  // The kept file of a run that rewrote the databank and ended; "" when it
  // left none.
  std::string KeptByAnEndedRun() {
    prefix.WriteHost(prefix.HostC("YAV/bank"), FiftyLines());
    {
      Databank first(files, log, prefix.Time(), prefix.Env());
      first.InitDatabankAccess();
      first.Set(kRewrittenBank, "Mine", "a longer value");
    }
    return KeptFile();
  }
  // Time passes with the engine at work now and then, as in the agent's tick.
  void WorkLater() {
    for (int i = 0; i < 3; ++i) {
      prefix.Time().AdvanceSeconds(3);
      data.Query(kRewrittenBank, "Keep0");
    }
  }

  test::TempPrefix prefix;
  PosixFileSystem real{prefix.Drives(), GetParam().features};
  test::FaultyFileSystem files{real};
  ActivityLog log{files, prefix.Time(), prefix.Env()};
  Databank data{files, log, prefix.Time(), prefix.Env()};
};

TEST_P(RewriteTest, WhatLockFreePeersWriteIntoTheOldFileIsKept) {
  prefix.WriteHost(prefix.HostC("YAV/bank"), FiftyLines());
  int appender = -1, inscriber = -1;
  const std::string old = "Keep3=value 3";
  const auto keep3 = static_cast<off_t>(FiftyLines().find(old));
  files.beforeInstall = [&](const std::string&) {
    ExpectWhole("before the new content is in place");
    // Peers open the databank before it is replaced; one of them already
    // writes, after the rewrite has read the file.
    appender = OpenBank(O_WRONLY | O_APPEND);
    inscriber = OpenBank(O_RDWR);
    ASSERT_EQ(write(appender, "Early=", 6), 6);
    ASSERT_EQ(write(appender, "before\r\n", 8), 8);
  };
  files.onWritersAsked = [&] {
    if (appender < 0) return;
    ExpectWhole("after the new content is in place");
    // ... and they finish into the old file: an entry in two writes, and an
    // inscription of the same length.
    ASSERT_EQ(write(appender, "Late=", 5), 5);
    ASSERT_EQ(write(appender, "after\r\n", 7), 7);
    ASSERT_EQ(pwrite(inscriber, "Keep3=VALUE 3", old.size(), keep3), 13);
    close(appender);
    close(inscriber);
    appender = inscriber = -1;
  };
  data.Set(kRewrittenBank, "Mine", "a longer value");
  files.beforeInstall = nullptr;
  const std::string content = Bank();
  EXPECT_THAT(content, HasSubstr("\r\nKeep3=VALUE 3\r\n"));
  EXPECT_THAT(content, HasSubstr("\r\nEarly=before\r\n"));
  EXPECT_THAT(content, HasSubstr("\r\nLate=after\r\n"));
  EXPECT_THAT(content, HasSubstr("\r\nMine=a longer value\r\n"));
  EXPECT_EQ(content.find("Mine=1"), std::string::npos);
  ExpectWhole("afterwards");
  EXPECT_FALSE(files.Exists(kSwap));
  data.ClearDatabankCaches();
  EXPECT_EQ(data.Query(kRewrittenBank, "Late"), "after");
  EXPECT_EQ(data.Query(kRewrittenBank, "Keep3"), "VALUE 3");
}

TEST_P(RewriteTest, WhatAPeerWritesAfterTheRewriteLetTheOldFileGoIsCarriedLater) {
  prefix.WriteHost(prefix.HostC("YAV/bank"), FiftyLines());
  int late = -1;
  // The peer has looked the databank up just before it was replaced, and
  // writes only after the rewrite stopped waiting for it.
  files.beforeInstall = [&](const std::string&) { late = OpenBank(O_WRONLY | O_APPEND); };
  data.Set(kRewrittenBank, "Mine", "a longer value");
  files.beforeInstall = nullptr;
  ASSERT_GE(late, 0);
  ASSERT_EQ(write(late, "Late=", 5), 5);
  ASSERT_EQ(write(late, "after\r\n", 7), 7);
  close(late);
  EXPECT_THAT(Bank(), Not(HasSubstr("Late=after")));
  WorkLater();
  EXPECT_THAT(Bank(), HasSubstr("\r\nLate=after\r\n"));
  EXPECT_THAT(Bank(), HasSubstr("\r\nMine=a longer value\r\n"));
  ExpectWhole("afterwards");
  EXPECT_EQ(data.WatchedReplacedFiles(), 0u);
  EXPECT_EQ(KeptFile(), "");
}

// A run that rewrote the databank ended (or was killed) while a peer could
// still write into the old file: the next engine that reads the databank
// carries over what the peer wrote, once.
TEST_P(RewriteTest, AnotherRunsKeptFileIsCarriedOverOnce) {
  if (GetParam().noHardLinks) GTEST_SKIP() << "without hard links the old file has no name";
  const std::string kept = KeptByAnEndedRun();
  ASSERT_NE(kept, "");
  // Two late entries; the first one as if a killed run had carried it
  // already, the second not.
  prefix.WriteHost(kept, prefix.ReadHost(kept) + "Late=after\r\nOther=late\r\n");
  prefix.WriteHost(prefix.HostC("YAV/bank"), Bank() + "Late=after\r\n");
  WorkLater();
  const std::string content = Bank();
  EXPECT_EQ(content.find("Late=after"), content.rfind("Late=after")) << content;
  EXPECT_THAT(content, HasSubstr("\r\nOther=late\r\n"));
  EXPECT_EQ(KeptFile(), "");
}

// An in-place change of a kept file that no engine watches any more: what
// the line held before is known nowhere, so the file is kept whole for
// `yavctl recover` and the databank is left as it is.
TEST_P(RewriteTest, AnInscriptionIntoAnotherRunsKeptFileIsKeptForRecovery) {
  if (GetParam().noHardLinks) GTEST_SKIP() << "without hard links the old file has no name";
  const std::string kept = KeptByAnEndedRun();
  ASSERT_NE(kept, "");
  std::string old = prefix.ReadHost(kept);
  old.replace(old.find("Keep3=value 3"), 13, "Keep3=VALUE 3");
  prefix.WriteHost(kept, old);
  const std::string before = Bank();
  WorkLater();
  EXPECT_EQ(Bank(), before);
  EXPECT_EQ(KeptFile(), "");
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/DSP.YAV.bank.REC1")), old);
}

TEST_P(RewriteTest, AFailedRewriteLeavesTheDatabankAsItWas) {
  prefix.WriteHost(prefix.HostC("YAV/bank"), FiftyLines());
  files.failWrite = [](const std::string& path) { return path == kRewrittenBank; };
  data.Set(kRewrittenBank, "Mine", "a longer value");
  data.RemoveAllSerials(kRewrittenBank, "Keep");
  files.failWrite = nullptr;
  EXPECT_EQ(Bank(), FiftyLines());
  EXPECT_FALSE(files.Exists(kSwap));
  for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("YAV"))) {
    EXPECT_EQ(entry.path().filename(), "bank") << "left behind";
  }
}

// A databank made private stays private through a rewrite, whatever the
// umask; its owner stays where this process may give the file away.
TEST_P(RewriteTest, ARewriteKeepsTheFilesModeAndOwner) {
  const std::string host = prefix.HostC("YAV/bank");
  const bool root = geteuid() == 0;
  const struct {
    mode_t mode;
    mode_t umask;
  } cases[] = {{0600, 022}, {0600, 000}, {0640, 077}, {0604, 027}};
  int round = 0;
  for (const auto& c : cases) {
    prefix.WriteHost(host, FiftyLines());
    ASSERT_EQ(chmod(host.c_str(), c.mode), 0);
    if (root) {
      ASSERT_EQ(chown(host.c_str(), 4321, 4322), 0);
    }
    const mode_t before = umask(c.umask);
    data.Set(kRewrittenBank, "Mine", "a value longer than any before " + std::to_string(++round));
    umask(before);
    struct stat after {};
    ASSERT_EQ(stat(host.c_str(), &after), 0);
    EXPECT_THAT(Bank(), HasSubstr("Mine=a value longer"));
    EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << c.mode << " under umask " << c.umask;
    if (root) {
      EXPECT_EQ(after.st_uid, 4321u);
      EXPECT_EQ(after.st_gid, 4322u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RewriteTest, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The order of the calls that make a rewrite survive a power loss, and the
// cheap writes that need none of them.
class WriteOrderTest : public testing::Test {
 protected:
  WriteOrderTest() {
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::filesystem::create_directories(prefix.HostC("YAV"));
    data.InitDatabankAccess();
    prefix.WriteHost(prefix.HostC("YAV/bank"), "A=1111\r\n");
    files.calls = &calls;
  }

  test::TempPrefix prefix;
  test::FaultyFileSystem files{prefix.Files()};
  ActivityLog log{files, prefix.Time(), prefix.Env()};
  Databank data{files, log, prefix.Time(), prefix.Env()};
  std::vector<std::string> calls;
};

TEST_F(WriteOrderTest, ARewriteSyncsTheNewContentBeforeItTakesTheNameAndTheDirectoryAfter) {
  data.Set(kRewrittenBank, "A", "a longer value");
  data.SettleReplacedFiles();
  // The swap file is a copy; the old file gets a name of its own beside the
  // databank before it is replaced, is renamed as replaced once it is, and
  // is deleted after a while.
  const std::string kept = "C:\\YAV\\DSP.YAV.bank.";
  EXPECT_THAT(
      calls, ElementsAre(
                 std::string("create ") + kSwap,
                 StartsWith(std::string("link ") + kRewrittenBank + " " + kept),
                 std::string("new file beside ") + kRewrittenBank, "write new file",
                 "sync new file", std::string("install new file as ") + kRewrittenBank,
                 std::string("sync directory of ") + kRewrittenBank, std::string("remove ") + kSwap,
                 AllOf(StartsWith("rename " + kept), HasSubstr(".NEW1 " + kept), EndsWith(".OLD1")),
                 StartsWith("remove " + kept)));
}

TEST_F(WriteOrderTest, AppendsAndInscriptionsSyncNothing) {
  data.Set(kRewrittenBank, "B", "2");
  data.Set(kRewrittenBank, "A", "22");
  EXPECT_THAT(calls, ElementsAre(std::string("append ") + kRewrittenBank));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/bank")), "A=22  \r\nB=2\r\n");
}

}  // namespace
}  // namespace yav
