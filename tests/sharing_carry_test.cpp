// The sharing module's carriers and tests of life: late writes carried
// into the file that replaced theirs, leftovers told by their names and
// ages, and stamps too young to prove a file unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sharing/file_stamp.h"
#include "sharing/late_writes.h"
#include "sharing/leftovers.h"
#include "support/faulty_file_system.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

using Look = LateWrites::Look;

// Each look hands the merge only a content that differs from what was
// carried, and what the merge answers becomes what was carried.
TEST(LateWriteCarry, EachLookMergesOnlyWhatDiffersFromWhatWasCarried) {
  std::vector<std::pair<std::string, std::string>> merged;
  std::optional<std::string> answer;
  LateWrites late("A\r\n", [&](const std::string& carried, const std::string& now) {
    merged.emplace_back(carried, now);
    return answer;
  });
  EXPECT_EQ(late.CarryFrom(std::nullopt), Look::kUnreadable);
  EXPECT_EQ(late.CarryFrom(std::string("A\r\n")), Look::kNothingLate);
  EXPECT_TRUE(merged.empty());

  answer = std::nullopt;  // the new file could not take it
  EXPECT_EQ(late.CarryFrom(std::string("A\r\nB\r\n")), Look::kFailed);
  EXPECT_EQ(late.Carried(), "A\r\n");

  answer = "A\r\n";  // the merge found nothing of its kind late
  EXPECT_EQ(late.CarryFrom(std::string("a\r\n")), Look::kNothingLate);
  EXPECT_EQ(late.Carried(), "A\r\n");

  answer = "A\r\nB\r\n";
  EXPECT_EQ(late.CarryFrom(std::string("A\r\nB\r\n")), Look::kCarried);
  EXPECT_EQ(late.Carried(), "A\r\nB\r\n");
  EXPECT_EQ(merged.size(), 3U);
  EXPECT_EQ(merged.back(), (std::pair<std::string, std::string>{"A\r\n", "A\r\nB\r\n"}));
}

class CarryWhileHeldTest : public testing::Test {
 protected:
  CarryWhileHeldTest() {
    prefix.WriteHost(prefix.HostC("moved"), "A");
    prefix.WriteHost(prefix.HostC("inbox"), "");
  }
  // Appends to the inbox what the moved file holds beyond what was carried.
  LateWrites Carrier(std::string carried) {
    return LateWrites(
        std::move(carried),
        [this](const std::string& before, const std::string& now) -> std::optional<std::string> {
          if (now.size() <= before.size()) return before;
          if (!files.Append("C:\\inbox", now.substr(before.size()))) return std::nullopt;
          return now;
        });
  }

  test::TempPrefix prefix;
  test::FaultyFileSystem files{prefix.Files()};
  int asked = 0;
};

// A writer that still holds the moved file writes into it: what it writes
// reaches the inbox, and the carry ends once the writer has let go.
TEST_F(CarryWhileHeldTest, WhatAHolderWritesLateReachesTheNewFileBeforeTheCarryEnds) {
  files.openElsewhere = [&](const std::string&) -> std::optional<bool> {
    if (++asked == 1) prefix.WriteHost(prefix.HostC("moved"), "AB");
    return asked < 3;
  };
  LateWrites late = Carrier("A");
  EXPECT_TRUE(CarryWhileHeld(files, prefix.Time(), "C:\\moved", late));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("inbox")), "B");
  EXPECT_EQ(late.Carried(), "AB");
  EXPECT_EQ(asked, 3);
}

// Where holders cannot be told, the carry goes on for its grace of looks
// only; a held file is looked at for the longest carry at most.
TEST_F(CarryWhileHeldTest, TheCarryEndsAfterItsLooksWhetherHoldersAreToldOrNot) {
  const std::vector<std::pair<std::optional<bool>, int>> cases = {
      {std::nullopt, kBlindCarryLooks + 1},
      {true, kCarryLooks},
  };
  for (const auto& [answer, looks] : cases) {
    asked = 0;
    files.openElsewhere = [&, held = answer](const std::string&) {
      ++asked;
      return held;
    };
    LateWrites late = Carrier("A");
    EXPECT_TRUE(CarryWhileHeld(files, prefix.Time(), "C:\\moved", late));
    EXPECT_EQ(asked, looks);
  }
}

// What arrives but cannot be written to the new file fails the carry; a
// moved file that is gone ends it.
TEST_F(CarryWhileHeldTest, AWriteThatFailsFailsTheCarryAndAGoneFileEndsIt) {
  files.failWrite = [](const std::string&) { return true; };
  LateWrites late = Carrier("");
  EXPECT_FALSE(CarryWhileHeld(files, prefix.Time(), "C:\\moved", late));
  EXPECT_EQ(late.Carried(), "");
  LateWrites gone = Carrier("");
  EXPECT_TRUE(CarryWhileHeld(files, prefix.Time(), "C:\\absent", gone));
}

// One listing; only plain files whose names are the taker's count.
TEST(Leftovers, OnlyPlainFilesUnderTheTakersNamesAreItsOwn) {
  test::TempPrefix prefix;
  for (const char* name :
       {"VAZ.IN.1.7.TMP", "VAZ.OTHER.1.7.TMP", "DSP.x.TMP", "VAZ.IN.journal", "VAZ.IN.2.8.TMP"}) {
    prefix.WriteHost(prefix.HostC(std::string("T/") + name), "x");
  }
  std::filesystem::create_directories(prefix.HostC("T/VAZ.IN.3.9.TMP"));
  const auto listing = ListLeftovers(prefix.Files(), "C:\\T", [](const TempName& name) {
    return name.kind == TempName::Kind::kMoved && name.stem == "VAZ.IN";
  });
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->entries.size(), 6U);
  std::vector<std::string> own;
  for (const LeftoverFile& leftover : listing->own) own.push_back(leftover.name);
  EXPECT_EQ(own, (std::vector<std::string>{"VAZ.IN.1.7.TMP", "VAZ.IN.2.8.TMP"}));
  EXPECT_EQ(listing->own.back().temp.number, 2);
  EXPECT_FALSE(ListLeftovers(prefix.Files(), "C:\\absent", [](const TempName&) { return true; }));
}

// A leftover that is still a second name of its file, or changed lately,
// may be a live run's.
TEST(Leftovers, SecondNamesAndRecentChangesTellALiveRunsFiles) {
  FileStat leftover;
  leftover.fileId = 7;
  FileStat other = leftover;
  other.fileId = 8;
  EXPECT_TRUE(IsSecondName(leftover, leftover));
  EXPECT_FALSE(IsSecondName(leftover, other));
  EXPECT_FALSE(IsSecondName(leftover, std::nullopt));
  const std::vector<std::pair<std::int64_t, bool>> ages = {
      {7'000'000'000, true}, {6'999'999'999, false}, {-1, false}, {60'000'000'000, true}};
  for (const auto& [age, unchanged] : ages) {
    leftover.changeAgeNanoseconds = age;
    EXPECT_EQ(UnchangedFor(leftover, 7.0), unchanged) << age;
  }
}

// A stamp proves a file unchanged only once the clock that stamps files has
// stepped past its change: a tenth of a second, or 2 s where times are whole
// seconds.
TEST(YoungStamps, AStampIsYoungUntilTheFileSystemsClockStepsPastTheChange) {
  struct StampCase {
    std::int64_t nanoseconds;  // within the modification second
    std::int64_t age;
    bool young;
  };
  for (const StampCase& c : std::vector<StampCase>{{5, 99'999'999, true},
                                                   {5, 100'000'000, false},
                                                   {0, 1'999'999'999, true},
                                                   {0, 2'000'000'000, false},
                                                   {5, -1, true}}) {
    FileStat stat;
    stat.modifiedNanoseconds = c.nanoseconds;
    stat.ageNanoseconds = c.age;
    EXPECT_EQ(IsYoungStamp(stat), c.young) << c.nanoseconds << " " << c.age;
  }
}

}  // namespace
}  // namespace yav
