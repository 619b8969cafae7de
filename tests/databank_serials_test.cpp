/*
 * Tests the numbered entries of a databank, whose keys are a prefix followed by a number, such as
 * File1 and File2. Each test seeds the file through the fixture, calls the serial methods of the
 * Databank, and then checks the raw file text, Query answers or the log lines recorded after
 * StartLog. Appends fill the lowest free number. Removals keep the numbers without gaps by moving
 * the last element into the gap. Value searches ignore case. The plain test at the end checks how
 * SerialOfKey reads the number out of a key.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/databank_fixture.h"

namespace yav {
namespace {

class SerialTest : public test::DatabankFixture {};

const char* kPrograms = "C:\\YAV\\PC1.programs";

TEST_F(SerialTest, AppendsFillTheListFromOneWithoutProbingAgain) {
  // With no databank file yet, the first free number is 1, so the first append writes File1.
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 1);
  data.AppendSerial(kPrograms, "File", "a.exe");
  // Logging starts after the first append, so the check below sees only the second append's
  // queries.
  StartLog();
  data.AppendSerial(kPrograms, "File", "b.exe");
  EXPECT_EQ(Read("YAV/PC1.programs"), "File1=a.exe\r\nFile2=b.exe\r\n");
  // Answered from the free-serial cache: no Query of File2 was needed.
  for (const std::string& text : LogTexts())
    EXPECT_EQ(text.find("Query [File2]"), std::string::npos);
  // Two elements are filled, so the next free number is 3.
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 3);
}

TEST_F(SerialTest, EmptiedElementIsTheFirstFreeAndIsFilledNext) {
  Write("YAV/PC1.programs", "File1=a\r\nFile2=b\r\nFile3=c\r\n");
  // Emptying File2 frees number 2 although File3 follows: FirstFreeSerial gives the lowest empty
  // number, not the count plus one.
  data.Set(kPrograms, "File2", "");
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 2);
  data.AppendSerial(kPrograms, "File", "z");
  EXPECT_EQ(data.Query(kPrograms, "File2"), "z");
}

TEST_F(SerialTest, AppendingAnEmptyValueKeepsTheNumberFree) {
  data.AppendSerial(kPrograms, "File", "a");
  // A value of only spaces counts as empty, so nothing is written, number 2 stays free and "b"
  // takes it next.
  data.AppendSerial(kPrograms, "File", "  ");
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 2);
  data.AppendSerial(kPrograms, "File", "b");
  EXPECT_EQ(Read("YAV/PC1.programs"), "File1=a\r\nFile2=b\r\n");
}

TEST_F(SerialTest, FindSerialMatchesThePrefixAnywhereAndTheLastWins) {
  Write("YAV/PC1.programs", "File1=a.exe\r\nMyFile7=A.EXE\r\nOther=a.exe\r\n");
  // The prefix matches anywhere in the key and in any case ("MyFile7"), and the value match
  // ignores case. Of the two matches the later line wins, and "Other" is skipped for lacking the
  // prefix.
  EXPECT_EQ(data.FindSerial(kPrograms, "file", "a.exe"), "MyFile7");
  // Here the answer is 0 although File1 holds the value, the same answer as for a value not found
  // below.
  EXPECT_EQ(data.FindSerialNumber(kPrograms, "File", "a.exe"), 0);
  Write("YAV/PC1.programs", "File1=a.exe\r\nFile12=b.exe\r\n");
  // A number of several digits is read whole: File12 gives 12.
  EXPECT_EQ(data.FindSerialNumber(kPrograms, "File", "b.exe"), 12);
  EXPECT_EQ(data.FindSerialNumber(kPrograms, "File", "none"), 0);
}

TEST_F(SerialTest, FindEntryGivesTheLastKeyWhoseValueContainsTheText) {
  // The line without '=' is skipped and the match ignores case, so B, being later than A, is the
  // answer.
  Write("YAV/PC1.programs", "A=notepad.exe\r\nnotepad without equals\r\nB=NOTEPAD plus\r\nC=x\r\n");
  EXPECT_EQ(data.FindEntry(kPrograms, "notepad"), "B");
  EXPECT_EQ(data.FindEntry(kPrograms, "missing"), "");
  // A databank that does not exist gives an empty key, as no match does.
  EXPECT_EQ(data.FindEntry("C:\\YAV\\none", "x"), "");
}

TEST_F(SerialTest, RemovingByValueMovesTheLastElementIntoTheGap) {
  Write("YAV/PC1.programs", "File1=a\r\nFile2=b\r\nFile3=c\r\n");
  // Removing File1 copies the last element "c" into File1 and then removes File3, so numbers 1 and
  // 2 stay filled and 3 becomes free.
  data.RemoveSerialByValue(kPrograms, "File", "a");
  EXPECT_EQ(data.Query(kPrograms, "File1"), "c");
  EXPECT_EQ(data.Query(kPrograms, "File2"), "b");
  EXPECT_EQ(data.Query(kPrograms, "File3"), "");
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 3);
}

TEST_F(SerialTest, RemovingByValueSetsTheFoundKeyInItsOwnCase) {
  // Each case gives the value removed, the Set line expected in the log, the Methods line that
  // must follow it, and the file text afterwards.
  const struct {
    const char* value;
    const char* setLine;
    const char* methods;
    const char* after;
  } cases[] = {
      // In the last element: the found key is set to the value it holds.
      {"c", "Database C:\\YAV\\PC1.programs serial 0 Set [file3], [c]",
       " Methods:  Value already recorded. Aborting write.", "file1=a\r\nFile2=b\r\n"},
      {"a", "Database C:\\YAV\\PC1.programs serial 0 Set [file1], [c]",
       " Methods: Overwriting existant. Inscribing. ", "file1=c\r\nFile2=b\r\n"},
  };
  for (const auto& c : cases) {
    // The lower-case keys show that the Set names the key as it stands in the file, not as the
    // prefix "File" spells it.
    Write("YAV/PC1.programs", "file1=a\r\nFile2=b\r\nfile3=c\r\n");
    // Each case rewrites the file behind the Databank, so cached values from the previous case
    // must be dropped.
    data.ClearDatabankCaches();
    StartLog();
    data.RemoveSerialByValue(kPrograms, "File", c.value);
    EXPECT_EQ(Read("YAV/PC1.programs"), c.after) << c.value;
    const auto texts = LogTexts();
    // The Set line must be present and followed directly by its Methods line.
    const auto set = std::find(texts.begin(), texts.end(), c.setLine);
    ASSERT_NE(set, texts.end()) << c.value;
    ASSERT_NE(set + 1, texts.end());
    EXPECT_EQ(set[1], c.methods) << c.value;
    // The removal of the last element is logged as File3, comes after the Set, and still removes
    // the line "file3".
    const char* removal = "Database C:\\YAV\\PC1.programs serial 0 RemoveEntry [File3]";
    EXPECT_NE(std::find(set, texts.end(), removal), texts.end()) << c.value;
  }
}

TEST_F(SerialTest, SerialValuesStayOnOneLine) {
  // CR LF inside a value becomes two spaces and a lone LF one space, so "Pulse=1" cannot become an
  // entry of its own. SimpleAddSerial writes number 4 even though 2 and 3 are free.
  data.AppendSerial(kPrograms, "File", "a\r\nPulse=1");
  data.SimpleAddSerial(kPrograms, "File", "b\nPulse=2", 4);
  EXPECT_EQ(Read("YAV/PC1.programs"), "File1=a  Pulse=1\r\nFile4=b Pulse=2\r\n");
  data.ClearDatabankCaches();
  // After the caches are cleared, Query reads the file and finds no Pulse key.
  EXPECT_EQ(data.Query(kPrograms, "Pulse"), "");
}

TEST_F(SerialTest, RemovalsThatNameNoElementLoseNothing) {
  const std::string list = "File1=a\r\nFile2=b\r\nMyFile9=x\r\n";
  Write("YAV/PC1.programs", list);
  // None of these name an element: the value "absent", a value held only by MyFile9, number 0, and
  // number 3, which is past the last.
  data.RemoveSerialByValue(kPrograms, "File", "absent");
  data.RemoveSerialByValue(kPrograms, "File", "x");  // a key that only contains the prefix
  data.RemoveSerialByNumber(kPrograms, "File", 0);
  data.RemoveSerialByNumber(kPrograms, "File", 3);
  EXPECT_EQ(Read("YAV/PC1.programs"), list);
  // With a single element, a removal that misses must not delete File1 as if it were the last
  // element to move.
  Write("YAV/PC1.programs", "File1=only\r\n");
  data.RemoveSerialByValue(kPrograms, "File", "other");
  data.RemoveSerialByNumber(kPrograms, "File", 2);
  EXPECT_EQ(Read("YAV/PC1.programs"), "File1=only\r\n");
}

TEST_F(SerialTest, RemovingByNumberKeepsTheListWithoutGaps) {
  Write("YAV/PC1.programs", "File1=a\r\nFile2=b\r\nFile3=c\r\n");
  // Removing the last number just drops it, which leaves 3 free.
  data.RemoveSerialByNumber(kPrograms, "File", 3);
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 3);
  // Removing File1 moves the last element, File2=b, into number 1.
  data.RemoveSerialByNumber(kPrograms, "File", 1);
  EXPECT_EQ(data.Query(kPrograms, "File1"), "b");
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 2);
  data.RemoveSerialByNumber(kPrograms, "File", 1);
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 1);
}

TEST_F(SerialTest, RemoveAllSerialsDropsEveryKeyContainingThePrefix) {
  // The prefix matches in any case and anywhere in a key, so "Profile" is dropped too. The blank
  // line, the line without '=' and "Other" are kept.
  Write("YAV/PC1.programs", "File1=a\r\nProfile=p\r\n\r\nnote\r\nOther=o\r\nFILE2=b\r\n");
  StartLog();
  data.RemoveAllSerials(kPrograms, "file");
  EXPECT_EQ(Read("YAV/PC1.programs"), "\r\nnote\r\nOther=o\r\n");
  // The rewrite goes through a swap file in Temp, which must be gone afterwards.
  EXPECT_FALSE(Exists("Temp/DSP.YAV.PC1.programs.TMP"));
  const auto texts = LogTexts();
  // The call's own log line is second to last.
  EXPECT_EQ(texts.at(texts.size() - 2),
            "Database C:\\YAV\\PC1.programs serial 1 "
            "RemoveAllSerials [file]");
  // A missing databank is only logged as not found.
  data.RemoveAllSerials("C:\\YAV\\none", "File");
  EXPECT_EQ(LogTexts().back(),
            "Database C:\\YAV\\none serial 0 RemoveAllSerials [File] "
            "DATABANK NOT FOUND!!");
}

TEST_F(SerialTest, SimpleAddSerialWritesAtTheEndAndMayLeaveAGap) {
  Write("YAV/PC1.programs", "File5=old\r\nFile1=a\r\nFile2=b\r\n");
  // The earlier File5 line is removed and the new File5 is written at the end, leaving 3 and 4
  // free.
  data.SimpleAddSerial(kPrograms, "File", "e", 5);
  EXPECT_EQ(Read("YAV/PC1.programs"), "File1=a\r\nFile2=b\r\nFile5=e\r\n");
  EXPECT_EQ(data.FirstFreeSerial(kPrograms, "File"), 3);
}

// SerialOfKey skips leading letters (high bytes and '_' count as letters), then spaces, and reads
// digits up to the first non-digit. A '-' before the digits, or a key with no digits, gives 0.
TEST(SerialOfKey, ReadsTheNumberAfterTheLeadingLetters) {
  const struct {
    const char* key;
    std::int64_t number;
  } cases[] = {{"File12", 12},
               {"File", 0},
               {"7", 7},
               {"", 0},
               {"File 3", 3},
               {"File2.5", 2},
               {"\xe9t\xe9"
                "4",
                4},
               {"a_b9", 9},
               {"a-b9", 0}};
  // The "\xe9" and "4" literals are split so that 4 is not read as another hex digit of the
  // escape.
  for (const auto& c : cases) EXPECT_EQ(SerialOfKey(c.key), c.number) << c.key;
}

}  // namespace
}  // namespace yav
