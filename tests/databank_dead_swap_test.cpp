// A swap file that a rewrite of ours left behind when it died is removed by
// the next engine that reads the databank; one that a live writer still
// uses (ours, or another program's) is left to its owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "sharing/temp_name.h"
#include "support/databank_fixture.h"

namespace yav {
namespace {

const char* kDeadSwapBank = "C:\\YAV\\bank";
const char* kDeadSwapFile = "Temp/DSP.YAV.bank.TMP";
const char* kDeadSwapBefore = "A=1\r\nKey=short\r\nZ=26\r\n";

// When a rewrite of ours was killed while it held the swap name.
enum class KilledAt { kBeforeTheNewContentTookTheName, kAfterTheNewContentTookTheName };

struct Leftover {
  const char* name;
  KilledAt killed;
  const char* bank;  // what the databank holds afterwards
};

class DeadSwapTest : public test::DatabankFixture {
 protected:
  DeadSwapTest() { Write("YAV/bank", kDeadSwapBefore); }

  // What the next run sees: a fresh engine reading the databank.
  std::string NextRunReads(const std::string& key) {
    Databank next{files, log, prefix.Time(), prefix.Env()};
    next.InitDatabankAccess();
    return next.Query(kDeadSwapBank, key);
  }

  void LeaveSwapOf(KilledAt killed) {
    // Before: the swap file holds what the databank still holds.
    if (killed == KilledAt::kBeforeTheNewContentTookTheName) {
      Write(kDeadSwapFile, kDeadSwapBefore);
      return;
    }
    // After: the replaced file kept beside the databank holds it, and its
    // name says so.
    files.failRemove = [](const std::string& path) { return path.ends_with("DSP.YAV.bank.TMP"); };
    data.Set(kDeadSwapBank, "Key", "a value longer than the room");
    files.failRemove = nullptr;
  }
};

class DeadSwapLeftoverTest : public DeadSwapTest, public testing::WithParamInterface<Leftover> {};

TEST_P(DeadSwapLeftoverTest, IsRemovedByTheNextRunThatReadsTheDatabank) {
  LeaveSwapOf(GetParam().killed);
  ASSERT_TRUE(Exists(kDeadSwapFile));
  EXPECT_EQ(NextRunReads("A"), "1");
  EXPECT_FALSE(Exists(kDeadSwapFile));
  EXPECT_EQ(Read("YAV/bank"), GetParam().bank);
  // No writer waits it out any more, and nothing is set aside.
  data.Set(kDeadSwapBank, "Z", "a value longer than the room");
  EXPECT_TRUE(LogTexts().empty());
  EXPECT_FALSE(Exists("Temp/DSP.YAV.bank.REC1"));
}

INSTANTIATE_TEST_SUITE_P(
    Kills, DeadSwapLeftoverTest,
    testing::Values(Leftover{"BeforeTheNewContentTookTheName",
                             KilledAt::kBeforeTheNewContentTookTheName, kDeadSwapBefore},
                    Leftover{"AfterTheNewContentTookTheName",
                             KilledAt::kAfterTheNewContentTookTheName,
                             "A=1\r\nZ=26\r\nKey=a value longer than the room\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeadSwapTest, ARewriteOfOursGoingOnKeepsItsSwapFile) {
  bool looked = false;
  files.beforeInstall = [&](const std::string&) {
    if (looked || !Exists(kDeadSwapFile)) return;
    looked = true;
    // The databank still holds what the swap file holds, but the writer
    // holds the databank's turn.
    EXPECT_EQ(NextRunReads("A"), "1");
    EXPECT_TRUE(Exists(kDeadSwapFile));
  };
  data.Set(kDeadSwapBank, "Key", "a value longer than the room");
  EXPECT_TRUE(looked);
  EXPECT_EQ(Read("YAV/bank"), "A=1\r\nZ=26\r\nKey=a value longer than the room\r\n");
  EXPECT_FALSE(Exists(kDeadSwapFile));
}

// Another program's rewrite moves the databank to the swap name and writes
// the new one, without the entry it changes: its swap file is left alone.
TEST_F(DeadSwapTest, AnotherProgramsSwapFileIsLeftToIt) {
  for (const char* atName : {"A=1\r\n", "A=1\r\nZ=26\r\nKey=x\r\n", "A=1\r\nZ=26\r\n"}) {
    std::filesystem::rename(prefix.HostC("YAV/bank"), prefix.HostC(kDeadSwapFile));
    Write("YAV/bank", atName);
    EXPECT_EQ(NextRunReads("A"), "1");
    EXPECT_EQ(Read(kDeadSwapFile), kDeadSwapBefore) << atName;
    std::filesystem::remove(prefix.HostC(kDeadSwapFile));
    Write("YAV/bank", kDeadSwapBefore);
  }
}

// Another program's swap file beside a name that tells its content: only a
// kept file, never a directory of that name, proves it a copy of ours.
TEST_F(DeadSwapTest, OnlyAKeptFileNotADirectoryUnderItsNameProvesTheSwapFileOurs) {
  const std::string kept = "YAV/" + TempNameText(KeptTempName(TempName::Kind::kKept, "DSP.YAV.bank",
                                                              kDeadSwapBank, kDeadSwapBefore, 1));
  for (const bool directory : {true, false}) {
    std::filesystem::rename(prefix.HostC("YAV/bank"), prefix.HostC(kDeadSwapFile));
    Write("YAV/bank", "A=1\r\n");
    if (directory) std::filesystem::create_directory(prefix.HostC(kept));
    if (!directory) Write(kept, kDeadSwapBefore);
    EXPECT_EQ(NextRunReads("A"), "1");
    EXPECT_EQ(Exists(kDeadSwapFile), directory) << directory;
    std::filesystem::remove(prefix.HostC(kDeadSwapFile));
    std::filesystem::remove(prefix.HostC(kept));
    Write("YAV/bank", kDeadSwapBefore);
  }
}

}  // namespace
}  // namespace yav
