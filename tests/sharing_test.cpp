// The sharing module's pieces that stand alone: temp names (parsed and
// written by one rule) and the waiting of a turn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "sharing/fnv_hash.h"
#include "sharing/temp_name.h"
#include "sharing/turn.h"
#include "support/fake_clock.h"

namespace yav {
namespace {

using Kind = TempName::Kind;

struct NameCase {
  const char* name;
  Kind kind;
  const char* stem;
  std::int64_t number;
  std::int64_t carriedSize;  // -1: no record
};

// Every kind of name the program writes: each parses to what it says and is
// written back byte for byte.
TEST(TempNames, EachKindParsesAndIsWrittenBackAsItWas) {
  const std::vector<NameCase> cases = {
      {"DSP.Nodes.PC1.TMP", Kind::kSwap, "DSP.Nodes.PC1", 0, -1},
      {"DSP.Root.FileLoc.TMP", Kind::kSwap, "DSP.Root.FileLoc", 0, -1},
      {"DSP.Nodes.PC1.fce6e0bb-227-fe674b337e1c0baf.OLD1", Kind::kKept, "DSP.Nodes.PC1", 1, 227},
      {"DSP.YAV.STATUS.3acfafb5-26-2b7a45a70a4d2377.NEW12", Kind::kReplacing, "DSP.YAV.STATUS", 12,
       26},
      {"DSP.YAV.STATUS.REC3", Kind::kRecovery, "DSP.YAV.STATUS", 3, -1},
      {"DSP.x.OLD7", Kind::kKept, "DSP.x", 7, -1},
      {"VAZ.WRITE.POF.1.7.TMP", Kind::kMoved, "VAZ.WRITE.POF", 1, -1},
      {"VAZ.FTP.interface.POF.PC1.0A1B2C3D.1F.800.TMP", Kind::kMoved,
       "VAZ.FTP.interface.POF.PC1.0A1B2C3D", 0x1F, -1},
  };
  for (const NameCase& c : cases) {
    const auto parsed = ParseTempName(c.name);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(parsed->kind, c.kind) << c.name;
    EXPECT_EQ(parsed->stem, c.stem) << c.name;
    EXPECT_EQ(parsed->number, c.number) << c.name;
    EXPECT_EQ(parsed->carriedSize, c.carriedSize) << c.name;
    EXPECT_EQ(TempNameText(*parsed), c.name);
  }
}

TEST(TempNames, OtherNamesAreNone) {
  for (const char* name : {"", "PC1", "DSP", "DSP.", "DSP.OLD", "DSP.x.OLDx", "DSP.x.REC1a",
                           "NODE.OLD1", "PC1.TMP", "VAZ.WRITE.POF.TMP", "VAZ.WRITE.POF.1.TMP",
                           "VAZ.WRITE.POF.1.x7.TMP", "VAZ.WRITE.POF.1.7a.TMP", "VAZ..7.TMP"}) {
    EXPECT_FALSE(ParseTempName(name)) << name;
  }
}

// A kept name tells what was carried; only a file that still begins with
// exactly that gives it back.
TEST(TempNames, KeptNameTellsTheCarriedContentOnlyWhileTheFileStillHoldsIt) {
  const std::string carried = "A=1\r\nB=2\r\n";
  const std::string name =
      TempNameText(KeptTempName(Kind::kKept, "DSP.YAV.STATUS", "C:\\YAV\\STATUS", carried, 4));
  EXPECT_EQ(name, "DSP.YAV.STATUS." + KeptTag("C:\\YAV\\STATUS") + "-10-" +
                      LeadingHex(Fnv1a64(carried), 16) + ".OLD4");
  EXPECT_EQ(CarriedByName(name, carried + "C=3\r\n"), carried);
  EXPECT_EQ(CarriedByName(name, "A=9\r\nB=2\r\nC=3\r\n"), std::nullopt);
  EXPECT_EQ(CarriedByName(name, "A=1\r\n"), std::nullopt);
}

// What a killed run may leave in a shared folder is told from a node's
// file by its name alone.
TEST(TempNames, ScratchFilesAreToldFromNodeFiles) {
  for (const char* name : {"DSP.Nodes.PC1.fce6e0bb-227-fe674b337e1c0baf.OLD1", "DSP.Nodes.PC1.TMP",
                           "PC1.~4711.52144.3", ".zuzad-probe-PC1", ".zuzad-probe-node"}) {
    EXPECT_TRUE(IsScratchFileName(name)) << name;
  }
  for (const char* name : {"PC1", "10.0.0.7", "PC1.~", "PC1.~4711.52144", "PC1.~4711.52144.3x",
                           "PC1.~a.b.c", "zuzad-probe-PC1", "PC1.~4711..3"}) {
    EXPECT_FALSE(IsScratchFileName(name)) << name;
  }
}

// A turn held elsewhere is tried again with pauses that double up to the
// longest, until the time-out.
TEST(TurnWaits, PausesDoubleUpToTheLongestAndTheWaitEndsAtItsTimeOut) {
  // Just after midnight, where seconds since midnight keep their milliseconds.
  test::FakeClock clock(LocalTime{2001, 3, 7, 0, 0, 1, 0});
  TurnWait wait(clock, 0.1, 16);
  std::vector<double> elapsed;
  for (float now = wait.Look(); !wait.Expired(now); now = wait.Look()) {
    elapsed.push_back(wait.Elapsed(now));
    wait.Pause();
  }
  ASSERT_GE(elapsed.size(), 7U);
  const std::vector<double> first(elapsed.begin(), elapsed.begin() + 7);
  EXPECT_THAT(first, testing::Pointwise(testing::DoubleNear(0.0005),
                                        {0.0, 0.001, 0.003, 0.007, 0.015, 0.031, 0.047}));
  EXPECT_LE(elapsed.back(), 0.1);
}

}  // namespace
}  // namespace yav
