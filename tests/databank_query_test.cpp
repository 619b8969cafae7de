/*
 * Tests of Query, the lookup of one key in one databank. They cover the first entry found whatever
 * the key's case, what empty names or keys and missing files give, and the removal of entries
 * whose value is empty. They also check which cache answers a repeated query and when a change of
 * the file or a forgotten key forces a fresh read, that the engine's own writes keep every cache
 * current, that failed reads are not cached, and that bare names resolve against the run path.
 */
#include <gtest/gtest.h>

#include "support/databank_fixture.h"

namespace yav {
namespace {

using testing::ElementsAre;

class QueryTest : public test::DatabankFixture {};

const char* kStatus = "C:\\YAV\\STATUS";

TEST_F(QueryTest, FindsTheFirstEntryOfTheKeyInAnyCase) {
  // The junk line has no '=', so its key is empty and never matches. The first Pulse line wins
  // over PULSE=2, and only the first '=' splits the Url line.
  Write("YAV/STATUS", "junk line\r\n  Pulse  =  1000 \r\nPULSE=2\r\nUrl=a=b=c\r\n");
  for (const char* key : {"Pulse", "pulse", " PULSE "}) {
    EXPECT_EQ(data.Query(kStatus, key), "1000") << key;
  }
  EXPECT_EQ(data.Query(kStatus, "Url"), "a=b=c");
  // Spaces around the databank name do not change which file is read.
  EXPECT_EQ(data.Query(" C:\\YAV\\STATUS ", "Missing"), "");
}

TEST_F(QueryTest, EmptyNameOrKeyTouchesNothing) {
  StartLog();
  EXPECT_EQ(data.Query("", "Pulse"), "");
  EXPECT_EQ(data.Query(kStatus, " "), "");
  // Neither call leaves a log line, unlike a query on a missing file below.
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(QueryTest, MissingDatabankIsLoggedWithAnEmptyFileNumber) {
  StartLog();
  EXPECT_EQ(data.Query(kStatus, "Pulse"), "");
  // The serial after the path is blank when the file is missing; once a file is read it shows 1,
  // as in the later logs.
  EXPECT_THAT(LogTexts(), ElementsAre("Database C:\\YAV\\STATUS serial  Query [Pulse] ==>> "
                                      "DATABANK NOT FOUND!!"));
}

TEST_F(QueryTest, EmptyEntryIsReturnedEmptyAndRemovedFromTheFile) {
  Write("YAV/STATUS", "A=1\r\nGone=\r\nB=2\r\n");
  EXPECT_EQ(data.Query(kStatus, "Gone"), "");
  // Querying an entry that holds no value also rewrites the file without that line.
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\r\nB=2\r\n");
}

TEST_F(QueryTest, AbsentKeyIsAnsweredFromTheReadCacheAfterwards) {
  Write("YAV/STATUS", "A=1\r\n");
  StartLog();
  EXPECT_EQ(data.Query(kStatus, "B"), "");
  // An absent key is cached as empty, so the second query is answered from the read cache.
  EXPECT_EQ(data.Query(kStatus, "B"), "");
  EXPECT_THAT(LogTexts(), ElementsAre("Database C:\\YAV\\STATUS serial 1 Query [B] ==>> []",
                                      "Database C:\\YAV\\STATUS Query [B] ==>> DeCached from "
                                      "read cache []"));
}

TEST_F(QueryTest, WriteCacheAnswersTheSameKeyTextOnly) {
  data.Set(kStatus, "Flag", "Yes");
  StartLog();
  EXPECT_EQ(data.Query(kStatus, "Flag"), "Yes");
  // The write cache matches only the exact key text, so "FLAG" reads the file even though keys
  // match in any case.
  EXPECT_EQ(data.Query(kStatus, "FLAG"), "Yes");
  EXPECT_THAT(LogTexts(),
              ElementsAre("Database C:\\YAV\\STATUS Query [Flag] ==>> DeCached from write cache "
                          "[Yes]",
                          "Database C:\\YAV\\STATUS serial 1 Query [FLAG] ==>> [Yes]"));
}

TEST_F(QueryTest, EmptyFileGivesNothingAndCachesNothing) {
  Write("YAV/STATUS", "");
  EXPECT_EQ(data.Query(kStatus, "A"), "");
  const auto& read = data.Caches().read;
  // An empty file leaves no slot for its path in the read cache.
  EXPECT_EQ(read.Find([](const ValueSlot& s) { return s.path == kStatus; }), nullptr);
}

TEST_F(QueryTest, ChangeByAnotherProgramIsNoticed) {
  Write("YAV/STATUS", "A=1\r\n");
  EXPECT_EQ(data.Query(kStatus, "A"), "1");
  // "A=2" has the same size as "A=1", yet the query must give the new value.
  Write("YAV/STATUS", "A=2\r\n");  // same size, written at once
  EXPECT_EQ(data.Query(kStatus, "A"), "2");
  Write("YAV/STATUS", "A=33\r\n");
  EXPECT_EQ(data.Query(kStatus, "A"), "33");
}

TEST_F(QueryTest, ForgettingAKeyRereadsTheFileEvenUnderAnEqualStamp) {
  Write("YAV/STATUS", "Korvane running=No \r\nOther=1\r\n");
  EXPECT_EQ(data.Query(kStatus, "Korvane running"), "No");
  EXPECT_EQ(data.Query(kStatus, "Other"), "1");
  // Another program's same-size write that keeps the file's time.
  const auto time = std::filesystem::last_write_time(prefix.HostC("YAV/STATUS"));
  Write("YAV/STATUS", "Korvane running=Yes\r\nOther=1\r\n");
  // Setting the old time back leaves a stamp equal to the cached one.
  std::filesystem::last_write_time(prefix.HostC("YAV/STATUS"), time);
  EXPECT_EQ(data.Query(kStatus, "Korvane running"), "No");  // the stamp cannot tell
  std::string key = "Korvane running";
  // Forgetting the key clears its cached slots, so the next query reads the file again despite the
  // equal stamp.
  data.ForgetCachedDatabank(key);
  EXPECT_EQ(data.Query(kStatus, "Korvane running"), "Yes");
}

TEST_F(QueryTest, OwnInscriptionsKeepEveryReaderCurrent) {
  std::string content;
  for (int i = 1; i <= 50; ++i)
    content += "File" + std::to_string(i) + "=program" + std::to_string(i) + "\r\n";
  Write("YAV/STATUS", content);
  // File1 to File50 are taken, so the first free serial is 51.
  EXPECT_EQ(data.FirstFreeSerial(kStatus, "File"), 51);
  // Both new values are shorter than the old ones. After the two writes, the line cache, the read
  // cache and the line count must all give the new state.
  data.Set(kStatus, "File7", "short");
  data.Set(kStatus, "File9", "tiny");
  EXPECT_EQ(data.QueryByLineNumber(kStatus, 7), (DatabankEntry{"File7", "short"}));
  EXPECT_EQ(data.Query(kStatus, "FILE9"), "tiny");
  EXPECT_EQ(data.Query(kStatus, "File8"), "program8");
  // The count stays 50, so the shorter values added no lines.
  EXPECT_EQ(data.LineCount(kStatus), 50);
  data.ClearDatabankCaches();
  // With the caches cleared, the answer comes from the file itself.
  EXPECT_EQ(data.Query(kStatus, "File7"), "short");
}

TEST_F(QueryTest, FailedReadIsNotCached) {
  Write("YAV/STATUS", "Local ID=PC1\r\n");
  // Every read fails while this is set. The empty answer is not cached, so the next query reads
  // the file again.
  files.failRead = [](const std::string&) { return true; };
  EXPECT_EQ(data.Query(kStatus, "Local ID"), "");
  files.failRead = nullptr;
  EXPECT_EQ(data.Query(kStatus, "Local ID"), "PC1");
}

TEST_F(QueryTest, BareNamesResolveAgainstTheRunPath) {
  // A bare name gets the run path "C:\Agent\" in front. A leading backslash is kept, which gives
  // two backslashes.
  EXPECT_EQ(data.ResolveDatabankPath("STATUS"), "C:\\Agent\\STATUS");
  EXPECT_EQ(data.ResolveDatabankPath("\\STATUS"), "C:\\Agent\\\\STATUS");
  prefix.WriteHost(prefix.HostC("Agent/STATUS"), "Pulse=7\r\n");
  EXPECT_EQ(data.Query("STATUS", "Pulse"), "7");
}

}  // namespace
}  // namespace yav
