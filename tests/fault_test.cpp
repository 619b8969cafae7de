// Faults the agent's files live with: a writer killed in the middle of its
// work, a full disk, a missing temporary directory, a directory where a
// databank should be. Nothing may be lost and nothing may hang.
#include <gtest/gtest.h>
#include <signal.h>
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
#include "support/temp_prefix.h"

namespace yav {
namespace {

constexpr int kKillRounds = 40;

// Everything a node's temporary directory and a file hold, as one text.
std::string FileAndSwaps(test::TempPrefix& prefix, const std::string& relative) {
  std::string all = prefix.ReadHost(prefix.HostC(relative));
  for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("Temp"))) {
    all += prefix.ReadHost(entry.path().string());
  }
  return all;
}

void KillSoon(test::ChildProcess& worker, std::mt19937& random) {
  std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
  worker.Signal(SIGKILL);
  worker.Wait();
}

TEST(KilledWriter, RewriteKilledAnywhereKeepsEveryOtherEntry) {
  std::mt19937 random(20261213);
  for (int round = 0; round < kKillRounds; ++round) {
    test::TempPrefix prefix;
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
      ASSERT_NE(kept.find(line), std::string::npos) << "round " << round << " lost " << line;
    }
  }
}

TEST(KilledWriter, RemovalKilledAnywhereLosesNoEntry) {
  std::mt19937 random(1213);
  for (int round = 0; round < kKillRounds; ++round) {
    test::TempPrefix prefix;
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::string inbox;
    for (int i = 0; i < 100; ++i) {
      inbox += "--- Entry by VAZ Default on 03-07-2001 14:05:09\r\nmessage " + std::to_string(i) +
               "\r\n";
    }
    prefix.WriteHost(prefix.HostC("inbox.POF"), inbox);
    const std::string received = prefix.Root() + "/received";
    test::ChildProcess worker({WORKER_PATH, "drain", prefix.Root(), "C:\\inbox.POF"}, received);
    KillSoon(worker, random);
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
  const pid_t child = fork();
  if (child == 0) {
    // The disk is full from 1 KB on: no rewrite of this databank can finish.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    data.Set("C:\\YAV\\STATUS", "Key5", std::string(100, 'w'));
    data.RemoveEntry("C:\\YAV\\STATUS", "Key7");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(Read("YAV/STATUS"), content);
  EXPECT_FALSE(Exists("Temp/DSP.YAV.STATUS.TMP"));
}

TEST_F(FaultTest, MissingTemporaryDirectoryWritesWhatItCanAndHangsNothing) {
  Write("YAV/STATUS", "A=1\r\n");
  std::filesystem::remove_all(prefix.HostC("Temp"));
  data.Set("C:\\YAV\\STATUS", "B", "2");               // an append needs no swap file
  data.Set("C:\\YAV\\STATUS", "A", "a longer value");  // a rewrite cannot take its swap name
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\r\nB=2\r\n");
  data.ClearDatabankCaches();
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "A"), "1");
}

TEST_F(FaultTest, DirectoryWhereADatabankShouldBeIsNoDatabank) {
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
  files.failWrite = readOnly;
  files.failRename = [&](const std::string& from, const std::string&) { return readOnly(from); };
  data.Set("C:\\YAV\\STATUS", "B", "2");
  data.Set("C:\\YAV\\STATUS", "A", "a longer value");
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\r\n");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "A"), "1");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "B"), "");
}

}  // namespace
}  // namespace yav
