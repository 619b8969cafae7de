// The engine against other programs that write the same databank at the
// same moment: results cached only where the stamp can tell changes apart,
// reads that wait out another program's rewrite, defaults that never
// overwrite a value a read missed, and keys that could never be found again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "support/databank_fixture.h"

namespace yav {
namespace {

const char* kPeersBank = "C:\\YAV\\bank";

class PeersTest : public test::DatabankFixture {
 protected:
  PeersTest() { files.ageShiftNanoseconds = 0; }
  // A file written long ago, whose stamp the caches may trust.
  void WriteOld(const std::string& content) {
    Write("YAV/bank", content);
    const auto host = prefix.HostC("YAV/bank");
    std::filesystem::last_write_time(
        host, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  // Another program's in-place change of B's value, keeping the file's size.
  void PeerInscribesB() {
    std::string content = Read("YAV/bank");
    content.replace(content.find("B=2222"), 6, "B=9999");
    Write("YAV/bank", content);
  }
};

TEST_F(PeersTest, AnotherWritersChangeBetweenOurReadAndOurInscriptionIsSeen) {
  files.wholeSeconds = true;
  WriteOld("A=1111\r\nB=2222\r\n");
  EXPECT_EQ(data.Query(kPeersBank, "B"), "2222");
  files.beforeOpenBytes = [&](const std::string&) {
    files.beforeOpenBytes = nullptr;
    PeerInscribesB();
  };
  data.Set(kPeersBank, "A", "3333");
  EXPECT_EQ(Read("YAV/bank"), "A=3333\r\nB=9999\r\n");
  EXPECT_EQ(data.Query(kPeersBank, "B"), "9999");
  // Setting it back is no "value already recorded".
  data.Set(kPeersBank, "B", "2222");
  EXPECT_EQ(Read("YAV/bank"), "A=3333\r\nB=2222\r\n");
}

TEST_F(PeersTest, AReadOverlappingAnotherWritersWriteIsNotCached) {
  files.wholeSeconds = true;
  WriteOld("A=1111\r\nB=2222\r\n");
  PeerInscribesB();
  // The file's time has moved but its new bytes have not landed yet.
  files.afterRead = [&](const std::string&, std::string& content) {
    files.afterRead = nullptr;
    content = "A=1111\r\nB=2222\r\n";
  };
  EXPECT_EQ(data.Query(kPeersBank, "B"), "2222");
  EXPECT_EQ(data.Query(kPeersBank, "B"), "9999");
  data.Set(kPeersBank, "B", "2222");
  EXPECT_EQ(Read("YAV/bank"), "A=1111\r\nB=2222\r\n");
}

TEST_F(PeersTest, AFreshStampIsNotTrustedOldOneIs) {
  WriteOld("A=1\r\n");
  StartLog();
  data.Query(kPeersBank, "A");
  data.Query(kPeersBank, "A");
  Write("YAV/bank", "A=2\r\n");
  data.Query(kPeersBank, "A");
  data.Query(kPeersBank, "A");
  EXPECT_THAT(LogTexts(),
              testing::ElementsAre("Database C:\\YAV\\bank serial 1 Query [A] ==>> [1]",
                                   "Database C:\\YAV\\bank Query [A] ==>> DeCached "
                                   "from read cache [1]",
                                   "Database C:\\YAV\\bank serial 1 Query [A] ==>> [2]",
                                   "Database C:\\YAV\\bank serial 1 Query [A] ==>> [2]"));
}

// Another program's change in the same step of the file system's clock as
// this engine's own write: the file keeps its stamp, and the copy the
// engine kept of it may tell where lines stand but never what they hold.
struct SameStepChange {
  const char* name;
  const char* after;  // the file once the other program has written
};

class SameStepTest : public test::DatabankFixture,
                     public testing::WithParamInterface<SameStepChange> {};

TEST_P(SameStepTest, TheLinesWrittenAreReadNotTheCopy) {
  files.ageShiftNanoseconds = 0;
  files.frozenTime = true;  // every change keeps the stamp
  Write("YAV/bank", "A=1111\r\nB=2222\r\n");
  data.Set(kPeersBank, "A", "3333");
  ASSERT_EQ(data.Query(kPeersBank, "B"), "2222");
  Write("YAV/bank", GetParam().after);
  const std::string after = GetParam().after;
  const auto valueOf = [&](const std::string& key) {
    const std::size_t at = after.find(key + "=");
    return after.substr(at + 2, 4);
  };
  EXPECT_EQ(data.Query(kPeersBank, "A"), valueOf("A"));
  EXPECT_EQ(data.Query(kPeersBank, "B"), valueOf("B"));
  // Setting back what the copy held is no "value already recorded".
  data.Set(kPeersBank, "B", "2222");
  data.Set(kPeersBank, "A", "3333");
  data.ClearDatabankCaches();
  EXPECT_EQ(data.Query(kPeersBank, "A"), "3333");
  EXPECT_EQ(data.Query(kPeersBank, "B"), "2222");
  const std::string content = Read("YAV/bank");
  EXPECT_EQ(content.size(), after.size()) << content;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SameStepTest,
    testing::Values(SameStepChange{"InscribedTheOtherKey", "A=3333\r\nB=9999\r\n"},
                    SameStepChange{"InscribedOurKey", "A=7777\r\nB=2222\r\n"},
                    SameStepChange{"SwappedTheLines", "B=2222\r\nA=3333\r\n"},
                    SameStepChange{"SwappedAndChanged", "B=5555\r\nA=6666\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program rewrites the databank as the cluster's programs do: it
// moves the file to the swap name and writes the new one line by line.
struct HalfDone {
  const char* name;
  const char* atName;  // what stands at the databank's name meanwhile; null: nothing
};

class ReadDuringRewriteTest : public test::DatabankFixture,
                              public testing::WithParamInterface<HalfDone> {};

TEST_P(ReadDuringRewriteTest, AnswersOnceTheRewriteIsOver) {
  Write("Temp/DSP.YAV.bank.TMP", "Local ID=PC1\r\nPulse=50\r\n");
  if (GetParam().atName) Write("YAV/bank", GetParam().atName);
  prefix.Time().onSleep = [&] {
    prefix.Time().onSleep = nullptr;
    Write("YAV/bank", "Local ID=PC1\r\nPulse=50\r\n");
    std::filesystem::remove(prefix.HostC("Temp/DSP.YAV.bank.TMP"));
  };
  EXPECT_EQ(data.Query(kPeersBank, "Pulse"), "50");
  // A default is stored only over what the databank really holds.
  EXPECT_FALSE(data.SetUnlessChanged(kPeersBank, "Pulse", "", "1000"));
  EXPECT_EQ(Read("YAV/bank"), "Local ID=PC1\r\nPulse=50\r\n");
}

INSTANTIATE_TEST_SUITE_P(States, ReadDuringRewriteTest,
                         testing::Values(HalfDone{"Moved", nullptr}, HalfDone{"Empty", ""},
                                         HalfDone{"HalfCopied", "Local ID=PC1\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeersTest, ADefaultGoesInOnlyOverWhatWasRead) {
  WriteOld("Pulse=50\r\n");
  EXPECT_FALSE(data.SetUnlessChanged(kPeersBank, "Pulse", "", "1000"));
  EXPECT_EQ(data.Query(kPeersBank, "Pulse"), "50");
  EXPECT_TRUE(data.SetUnlessChanged(kPeersBank, "Pulse", "50", "0"));
  EXPECT_TRUE(data.SetUnlessChanged(kPeersBank, "Other", "", "1000"));
  EXPECT_EQ(Read("YAV/bank"), "Pulse=0 \r\nOther=1000\r\n");
}

TEST_F(PeersTest, KeysThatCouldNeverBeFoundAreRefused) {
  for (const char* key : {"a=b", "a\r\nb", "a\nb", "=", "Pulse=1\r\nx"}) {
    data.Set(kPeersBank, key, "c");
    EXPECT_FALSE(Exists("YAV/bank")) << key;
    EXPECT_NE(Databank::KeyProblem(key), "") << key;
  }
  EXPECT_EQ(Databank::KeyProblem("Temporary path"), "");
}

}  // namespace
}  // namespace yav
