/*
 * Tests of reading a databank by line number and of counting its lines. They cover the two lines a
 * newly created databank holds, blank and plain lines that count toward the numbering but give no
 * entry, cached answers that stop once the file is rewritten, and a final empty line that the
 * count includes only after a walk through the file has met it.
 */
#include <gtest/gtest.h>

#include "support/databank_fixture.h"

namespace yav {
namespace {

class LinesTest : public test::DatabankFixture {};

const char* kBank = "C:\\YAV\\bank";

TEST_F(LinesTest, NewDatabankReadsLineByLine) {
  // The fixed clock gives the TDS line at creation a known text: {2001, 3, 7, 14, 5, 9, 0} reads
  // back as "14:05:09 03-07-2001".
  prefix.Time().Set({2001, 3, 7, 14, 5, 9, 0});
  data.CreateDatabank(kBank);
  EXPECT_EQ(data.QueryByLineNumber(kBank, 1), (DatabankEntry{"INTERNAL FLAG", "EXISTS!"}));
  EXPECT_EQ(data.QueryByLineNumber(kBank, 2), (DatabankEntry{"TDS", "14:05:09 03-07-2001"}));
  EXPECT_EQ(data.QueryByLineNumber(kBank, 3), DatabankEntry{});
}

TEST_F(LinesTest, BlankAndPlainLinesCountButGiveNoEntry) {
  Write("YAV/bank", "A=1\r\n\r\nplain text\r\nB=2\r\n");
  EXPECT_EQ(data.QueryByLineNumber(kBank, 2), DatabankEntry{});
  EXPECT_EQ(data.QueryByLineNumber(kBank, 3), DatabankEntry{});
  EXPECT_EQ(data.QueryByLineNumber(kBank, 4), (DatabankEntry{"B", "2"}));
  EXPECT_EQ(data.QueryByLineNumber(kBank, 0), DatabankEntry{});
  EXPECT_EQ(data.QueryByLineNumber(kBank, -1), DatabankEntry{});
}

TEST_F(LinesTest, RepeatedLineIsAnsweredFromTheCacheUntilTheFileChanges) {
  Write("YAV/bank", "A=1\r\n");
  StartLog();
  data.QueryByLineNumber(kBank, 1);
  data.QueryByLineNumber(kBank, 1);
  // The second query of the same line is logged as DeCached, so it was answered without reading
  // the file.
  EXPECT_EQ(LogTexts().back(),
            "Database C:\\YAV\\bank Query by linenumber [1] ==>> DeCached [A = 1]");
  Write("YAV/bank", "A=22\r\n");
  EXPECT_EQ(data.QueryByLineNumber(kBank, 1), (DatabankEntry{"A", "22"}));
}

TEST_F(LinesTest, LineCountLeavesOutAFinalEmptyLineUnlessAWalkCountedIt) {
  Write("YAV/bank", "A=1\r\nB=2\r\n\r\n");
  EXPECT_EQ(data.LineCount(kBank), 2);
  data.ClearDatabankCaches();
  data.QueryByLineNumber(kBank, 9);
  EXPECT_EQ(data.LineCount(kBank), 3);
}

TEST_F(LinesTest, MissingOrEmptyDatabankHasNoLines) {
  EXPECT_EQ(data.LineCount(kBank), 0);
  Write("YAV/bank", "");
  EXPECT_EQ(data.LineCount(kBank), 0);
  EXPECT_EQ(data.QueryByLineNumber(kBank, 1), DatabankEntry{});
}

}  // namespace
}  // namespace yav
