// Faults the agent's files live with: a writer killed in the middle of its
// work, a full disk, a missing temporary directory, a directory where a
// databank should be. Nothing may be lost and nothing may hang.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "databank/databank.h"
#include "support/child_process.h"
#include "support/databank_fixture.h"
#include "support/peer_entries.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

// Rounds of randomly timed kills per killed-writer test; the test with the peer uses a quarter of
// them, 10.
constexpr int kKillRounds = 40;

// Everything a node's temporary directory, a file and the replaced files
// kept beside it hold, as one text.
std::string FileAndSwaps(test::TempPrefix& prefix, const std::string& relative) {
  // The databank file is read first, then every file in Temp, then each DSP.-prefixed file in the
  // file's own folder. An entry therefore counts as kept wherever a killed rewrite left it.
  const std::filesystem::path file = prefix.HostC(relative);
  std::string all = prefix.ReadHost(file.string());
  for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("Temp"))) {
    all += prefix.ReadHost(entry.path().string());
  }
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    // rfind from position 0 tests for a prefix: only names starting with DSP. match.
    if (entry.path().filename().string().rfind("DSP.", 0) == 0) {
      all += prefix.ReadHost(entry.path().string());
    }
  }
  return all;
}

void KillSoon(test::ChildProcess& worker, std::mt19937& random) {
  // Sleeps from 500 to 20499 microseconds, drawn from the seeded generator, so each round kills at
  // a different but repeatable moment. It then reaps the child.
  std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
  worker.Signal(SIGKILL);
  worker.Wait();
}

TEST(KilledWriter, RewriteKilledAnywhereKeepsEveryOtherEntry) {
  // A fixed seed makes the sequence of kill times the same on every run.
  std::mt19937 random(20261213);
  for (int round = 0; round < kKillRounds; ++round) {
    test::TempPrefix prefix;
    // FileLoc names C:\Temp as the temporary path, which is one of the places FileAndSwaps
    // searches.
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::string content;
    for (int i = 0; i < 200; ++i)
      content += "Keep" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    prefix.WriteHost(prefix.HostC("bank"), content);
    test::ChildProcess worker({WORKER_PATH, "rewrite", prefix.Root(), "C:\\bank"}, "/dev/null");
    KillSoon(worker, random);
    const std::string kept = FileAndSwaps(prefix, "bank");
    for (int i = 0; i < 200; ++i) {
      const std::string line = "Keep" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
      // Each of the 200 lines must survive whole, CRLF included, in the file or in a copy beside
      // it.
      ASSERT_NE(kept.find(line), std::string::npos) << "round " << round << " lost " << line;
    }
  }
}

// Every entry a lock-free peer reported written, found in the text; the
// count of those interleaved with another writer's line.
int ExpectPeerEntries(const std::string& printed, const std::string& kept, int round) {
  int interleaved = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1) {
    // Each printed line is four characters followed by an entry number; for example, the line
    // Peer17 gives n = 17.
    const long n = std::stol(printed.substr(start + 4, end - start - 4));
    const test::PeerEntry fate = test::FateOfPeerEntry(kept, n);
    EXPECT_NE(fate, test::PeerEntry::kLost) << "round " << round << " lost Peer" << n;
    // Interleaved entries are only counted. Only a lost entry fails the test.
    interleaved += fate == test::PeerEntry::kInterleaved;
  }
  return interleaved;
}

// The peer may be descheduled between looking the databank up and opening
// it for longer than a rewrite's checks for late writers: what it writes is
// then in the replaced file, kept in the temporary directory.
TEST(KilledWriter, RewriteKilledBesideALockFreePeerLosesNothingOfEither) {
  std::mt19937 random(1312);
  int interleaved = 0;
  for (int round = 0; round < kKillRounds / 4; ++round) {
    test::TempPrefix prefix;
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    prefix.WriteHost(prefix.HostC("bank"), "Keep=kept\r\n");
    const std::string printed = prefix.Root() + "/peer";
    // The peer is given the host path of bank rather than the drive path, and it prints each entry
    // it wrote to the file named printed.
    test::ChildProcess peer({WORKER_PATH, "peer", prefix.Root(), prefix.HostC("bank")}, printed);
    test::ChildProcess worker({WORKER_PATH, "rewrite", prefix.Root(), "C:\\bank"}, "/dev/null");
    // Both processes run for 5 ms before the random kill delay starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    KillSoon(worker, random);
    // The peer is killed only after the worker, and it is reaped before the files are read.
    peer.Signal(SIGKILL);
    peer.Wait();
    const std::string kept = FileAndSwaps(prefix, "bank");
    EXPECT_NE(kept.find("Keep=kept\r\n"), std::string::npos) << "round " << round;
    interleaved += ExpectPeerEntries(prefix.ReadHost(printed), kept, round);
  }
  // The interleaving count is only printed, never asserted.
  std::cout << "[figures] peer entries interleaved by the rewriter's appends: " << interleaved
            << "\n";
}

TEST(KilledWriter, RemovalKilledAnywhereLosesNoEntry) {
  std::mt19937 random(1213);
  for (int round = 0; round < kKillRounds; ++round) {
    test::TempPrefix prefix;
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::string inbox;
    for (int i = 0; i < 100; ++i) {
      // Each of the 100 entries is a header line followed by one message line.
      inbox += "--- Entry by VAZ Default on 03-07-2001 14:05:09\r\nmessage " + std::to_string(i) +
               "\r\n";
    }
    prefix.WriteHost(prefix.HostC("inbox.POF"), inbox);
    const std::string received = prefix.Root() + "/received";
    test::ChildProcess worker({WORKER_PATH, "drain", prefix.Root(), "C:\\inbox.POF"}, received);
    KillSoon(worker, random);
    // A message counts as kept if it is still in the inbox, in Temp or in a DSP. copy, or if the
    // drain printed it with a plain line feed.
    const std::string left = FileAndSwaps(prefix, "inbox.POF") + prefix.ReadHost(received);
    for (int i = 0; i < 100; ++i) {
      const std::string text = "message " + std::to_string(i) + "\r\n";
      const std::string printed = "message " + std::to_string(i) + "\n";
      ASSERT_TRUE(left.find(text) != std::string::npos || left.find(printed) != std::string::npos)
          << "round " << round << " lost " << text;
    }
  }
}

class FaultTest : public test::DatabankFixture {};

TEST_F(FaultTest, FullDiskLeavesTheDatabankAsItWas) {
  std::string content;
  for (int i = 0; i < 100; ++i)
    content += "Key" + std::to_string(i) + "=" + std::string(20, 'v') + "\r\n";
  Write("YAV/STATUS", content);
  // The file-size limit is set in a forked child so that it never applies to the test process
  // itself.
  const pid_t child = fork();
  if (child == 0) {
    // The disk is full from 1 KB on: no rewrite of this databank can finish.
    signal(SIGXFSZ, SIG_IGN);
    // The content is 10 lines of 27 bytes and 90 of 28, 2790 bytes in all, which is already over
    // the 1024-byte limit.
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    data.Set("C:\\YAV\\STATUS", "Key5", std::string(100, 'w'));
    data.RemoveEntry("C:\\YAV\\STATUS", "Key7");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  // Neither change may alter the file, and no swap file may be left in Temp.
  EXPECT_EQ(Read("YAV/STATUS"), content);
  EXPECT_FALSE(Exists("Temp/DSP.YAV.STATUS.TMP"));
}

TEST_F(FaultTest, MissingTemporaryDirectoryWritesWhatItCanAndHangsNothing) {
  Write("YAV/STATUS", "A=1\r\n");
  std::filesystem::remove_all(prefix.HostC("Temp"));
  data.Set("C:\\YAV\\STATUS", "B", "2");               // an append needs no swap file
  data.Set("C:\\YAV\\STATUS", "A", "a longer value");  // a rewrite cannot take its swap name
  // B was appended, while the failed rewrite of A left A=1 as it was.
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\r\nB=2\r\n");
  // Clearing the caches makes the query read the file again, so the test checks the value on disk.
  data.ClearDatabankCaches();
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "A"), "1");
}

TEST_F(FaultTest, DirectoryWhereADatabankShouldBeIsNoDatabank) {
  // Every operation on a path that is a directory changes nothing: the query gives an empty value,
  // the line count is zero, and the directory survives the delete.
  std::filesystem::create_directories(prefix.HostC("YAV/STATUS"));
  data.Set("C:\\YAV\\STATUS", "A", "1");
  data.RemoveEntry("C:\\YAV\\STATUS", "A");
  data.CreateDatabank("C:\\YAV\\STATUS");
  data.DeleteDatabank("C:\\YAV\\STATUS");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "A"), "");
  EXPECT_EQ(data.LineCount("C:\\YAV\\STATUS"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(prefix.HostC("YAV/STATUS")));
}

TEST_F(FaultTest, ReadOnlyDatabankIsLeftAsItIs) {
  Write("YAV/STATUS", "A=1\r\n");
  const auto readOnly = [](const std::string& path) {
    return path.find("STATUS") != std::string::npos;
  };
  // The test file system fails every write to a path containing STATUS, and every rename from such
  // a path.
  files.failWrite = readOnly;
  files.failRename = [&](const std::string& from, const std::string&) { return readOnly(from); };
  data.Set("C:\\YAV\\STATUS", "B", "2");
  data.Set("C:\\YAV\\STATUS", "A", "a longer value");
  // Neither the append nor the rewrite gets through, and queries agree with the file.
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\r\n");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "A"), "1");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "B"), "");
}

// A small file system of its own, mounted for the test (tests run as root);
// skipped where mounting is not allowed.
class SmallDiskTest : public test::DatabankFixture {
 protected:
  void SetUp() override {
    // The YAV folder becomes a 64 KB tmpfs, Temp is made on it, and FileLoc points the temporary
    // path there, so swap files share the small disk.
    disk = prefix.HostC("YAV");
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    mounted = true;
    std::filesystem::create_directories(disk + "/Temp");
    Write("FileLoc", "Temporary path=C:\\YAV\\Temp\r\n");
    // Runs only after FileLoc has been written.
    data.InitDatabankAccess();
  }
  void TearDown() override {
    if (mounted) umount2(disk.c_str(), MNT_DETACH);
  }
  // Takes all free room but a few bytes.
  void Fill() {
    // Writes 4096-byte blocks until one write comes up short, which leaves less than one block
    // free.
    std::string filler(4096, 'f');
    const std::string path = disk + "/filler";
    FILE* file = std::fopen(path.c_str(), "wb");
    while (std::fwrite(filler.data(), 1, filler.size(), file) == filler.size()) {
    }
    std::fclose(file);
  }

  std::string disk;
  bool mounted = false;
};

TEST_F(SmallDiskTest, AFullDiskLosesNothingAndCutsBackAPartialAppend) {
  std::string content;
  for (int i = 0; i < 40; ++i)
    content += "Key" + std::to_string(i) + "=" + std::string(20, 'v') + "\r\n";
  Write("YAV/STATUS", content);
  Fill();
  // Each change needs more room than is left: 3000 bytes inside an existing key, then 9000 bytes
  // for a new key.
  data.Set("C:\\YAV\\STATUS", "Key5", std::string(3000, 'w'));  // a rewrite
  data.RemoveEntry("C:\\YAV\\STATUS", "Key7");                  // a rewrite
  data.Set("C:\\YAV\\STATUS", "New", std::string(9000, 'n'));   // an append
  // The partial append must be cut back, so the file equals its original content.
  EXPECT_EQ(Read("YAV/STATUS"), content);
  // Only STATUS, Temp and filler may exist on the disk; no swap or temporary file may be left.
  for (const auto& entry : std::filesystem::directory_iterator(disk)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "STATUS" || name == "Temp" || name == "filler") << name;
  }
  EXPECT_FALSE(Exists("YAV/Temp/DSP.YAV.STATUS.TMP"));
  // Once there is room again, a rewrite and an append both succeed, and an untouched key such as
  // Key39 still reads back.
  std::filesystem::remove(disk + "/filler");
  data.Set("C:\\YAV\\STATUS", "Key5", "after");
  data.Set("C:\\YAV\\STATUS", "Key6", std::string(30, 'x'));
  data.ClearDatabankCaches();
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "Key5"), "after");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "Key6"), std::string(30, 'x'));
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "Key39"), std::string(20, 'v'));
}

TEST_F(SmallDiskTest, AReadOnlyRemountChangesNothingAndHangsNothing) {
  Write("YAV/STATUS", "A=1111\r\nB=2\r\n");
  // After the read-only remount every write fails, while the file can still be read.
  ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  data.Set("C:\\YAV\\STATUS", "A", "22");              // an inscription
  data.Set("C:\\YAV\\STATUS", "C", "3");               // an append
  data.Set("C:\\YAV\\STATUS", "B", "a longer value");  // a rewrite
  // RemoveAllSerials is tried as well; none of the four calls may change anything.
  data.RemoveAllSerials("C:\\YAV\\STATUS", "A");
  EXPECT_EQ(Read("YAV/STATUS"), "A=1111\r\nB=2\r\n");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "A"), "1111");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "C"), "");
  // After a writable remount the same rewrite succeeds, so the earlier failures leave nothing
  // behind that blocks later writes.
  ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
  data.Set("C:\\YAV\\STATUS", "B", "a longer value");
  EXPECT_EQ(Read("YAV/STATUS"), "A=1111\r\nB=a longer value\r\n");
}

}  // namespace
}  // namespace yav
