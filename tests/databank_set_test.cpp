/*
 * Tests Set and RemoveEntry on the key=value text file, and the choosing of swap-file names. A new
 * value no longer than the old one is inscribed in place, padded with spaces so the file size
 * stays the same. Any other value makes the whole file be rewritten through a swap file in the
 * temporary directory, with the entry moved to the end. Other tests cover the write cache, swap
 * files left by other writers (waited on, then kept as .REC files), failures injected through the
 * fixture's file hooks, and a file clock too coarse to tell writes apart.
 */
#include <gtest/gtest.h>

#include "support/databank_fixture.h"

namespace yav {
namespace {

using testing::ElementsAre;

class SetTest : public test::DatabankFixture {};

const char* kStatusBank = "C:\\YAV\\STATUS";

TEST_F(SetTest, ShorterValueIsInscribedInTheRoomOfTheOldOne) {
  Write("YAV/STATUS", "Local ID = PC1\r\nPulse = 1000\r\nTail=x\r\n");
  // The size is kept to prove that the inscription did not change the file's length.
  const std::size_t size = Read("YAV/STATUS").size();
  StartLog();
  data.Set(kStatusBank, "Pulse", "500");
  // The old value " 1000" takes 5 bytes after '=', so "500" is padded with two spaces to fill
  // them. The spaces around the key stay as they were.
  EXPECT_EQ(Read("YAV/STATUS"), "Local ID = PC1\r\nPulse =500  \r\nTail=x\r\n");
  EXPECT_EQ(Read("YAV/STATUS").size(), size);
  EXPECT_THAT(LogTexts(),
              ElementsAre("Database C:\\YAV\\STATUS serial 0 Set [Pulse], [500  ]",
                          " Methods: Overwriting existant. Inscribing. String enlarged (to 5 "
                          "bytes). ",
                          " Swap serial 0 Set", " Bytes inscribed 4"));
  data.ClearDatabankCaches();
  // Query trims the padding, so the value read back is "500".
  EXPECT_EQ(data.Query(kStatusBank, "Pulse"), "500");
}

TEST_F(SetTest, LongerValueMovesTheEntryToTheEndThroughTheSwapFile) {
  Write("YAV/STATUS", "Pulse=10\r\nLocal ID=PC1\r\n");
  StartLog();
  // "25000" is longer than "10", so it cannot be inscribed, and Pulse is rewritten at the end of
  // the file.
  data.Set(kStatusBank, "Pulse", "25000");
  EXPECT_EQ(Read("YAV/STATUS"), "Local ID=PC1\r\nPulse=25000\r\n");
  EXPECT_FALSE(Exists("Temp/DSP.YAV.STATUS.TMP"));
  const auto texts = LogTexts();
  // The swap allocation is logged before the Set line itself.
  EXPECT_EQ(texts.at(0),
            "Database [C:\\YAV\\STATUS] ==>> allocated swap "
            "[C:\\Temp\\DSP.YAV.STATUS.TMP]");
  EXPECT_EQ(texts.at(1), "Database C:\\YAV\\STATUS serial 1 Set [Pulse], [25000]");
  EXPECT_EQ(texts.at(2),
            " Methods: Overwriting existant. Doesn't fit in or is empty (using standard method). ");
  EXPECT_EQ(texts.at(3), " Swap serial 2 Set");
}

TEST_F(SetTest, AbsentKeyIsAppendedOnANewLine) {
  // Key and value are trimmed, and the missing file is created.
  data.Set(kStatusBank, " Pulse ", " 1000 ");
  EXPECT_EQ(Read("YAV/STATUS"), "Pulse=1000\r\n");
  // Another tool's file whose last line has no line end.
  Write("YAV/other", "A=1");
  // A last line with no line end gets one before the new entry is added.
  data.Set("C:\\YAV\\other", "B", "2");
  EXPECT_EQ(Read("YAV/other"), "A=1\r\nB=2\r\n");
}

TEST_F(SetTest, LineBreaksInAValueCannotMakeEntriesOfTheirOwn) {
  // Line breaks in the value become spaces, so "Pulse=1" stays part of Task's value.
  data.Set(kStatusBank, "Task", "notes, a\r\nPulse=1\nx");
  EXPECT_EQ(Read("YAV/STATUS"), "Task=notes, a  Pulse=1 x\r\n");
  data.ClearDatabankCaches();
  EXPECT_EQ(data.Query(kStatusBank, "Pulse"), "");
}

TEST_F(SetTest, SameValueTwiceIsSkippedByTheWriteCache) {
  data.Set(kStatusBank, "Pulse", "1000");
  StartLog();
  // The repeated identical Set is answered by the write cache: no file is touched and only one
  // line is logged.
  data.Set(kStatusBank, "Pulse", "1000");
  EXPECT_THAT(LogTexts(), ElementsAre("Database C:\\YAV\\STATUS Set [Pulse] ==>> DeCached from "
                                      "write cache [1000] value already recorded"));
}

TEST_F(SetTest, ValueDifferingOnlyInCaseIsNotWrittenButRemembered) {
  Write("YAV/STATUS", "Flag=yes\r\n");
  StartLog();
  // The stored value differs only in case, so nothing is written, yet Query answers "YES", the
  // value last set.
  data.Set(kStatusBank, "Flag", "YES");
  EXPECT_EQ(Read("YAV/STATUS"), "Flag=yes\r\n");
  EXPECT_EQ(LogTexts().at(1), " Methods:  Value already recorded. Aborting write.");
  EXPECT_EQ(data.Query(kStatusBank, "Flag"), "YES");
}

TEST_F(SetTest, RewriteDropsBlankLinesAndEmptyEntriesButKeepsPaddedValues) {
  // This text mixes a blank line, entries with an empty or blank key, an empty value, a line
  // without '=' and a value that itself contains '='.
  Write("YAV/STATUS",
        "A=1\r\n   \r\n=orphan\r\n  =x\r\nempty=\r\nnote without equals\r\n"
        "pad=dGVzdA==\r\nB=2\r\n");
  // The key is missing, yet the file is still rewritten: the dropped lines are gone, and the line
  // without '=' and the value containing '=' stay whole.
  data.RemoveEntry(kStatusBank, "Missing");
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\r\nnote without equals\r\npad=dGVzdA==\r\nB=2\r\n");
}

TEST_F(SetTest, RewriteKeepsTheLineEndsOfTheLinesItDoesNotTouch) {
  // A databank edited by hand on Linux: a lone LF ends a line as CR LF does.
  Write("YAV/STATUS", "A=1\nnote\r\nPulse=10\nB=2\r\nC=3\nlast=x");
  data.Set(kStatusBank, "Pulse", "25000");
  // Untouched lines keep their LF or CR LF, and the last line, which had no line end, gets CR LF
  // before Pulse is appended.
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\nnote\r\nB=2\r\nC=3\nlast=x\r\nPulse=25000\r\n");
  data.RemoveAllSerials(kStatusBank, "B");
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\nnote\r\nC=3\nlast=x\r\nPulse=25000\r\n");
  data.ClearDatabankCaches();
  // An entry ended by a lone LF still reads as an entry of its own.
  EXPECT_EQ(data.Query(kStatusBank, "C"), "3");
}

TEST_F(SetTest, DuplicateKeysInscribeTheFirstAndRewriteLeavesOneAtTheEnd) {
  Write("YAV/STATUS", "K=aaa\r\nX=1\r\nk=bbb\r\n");
  // "c" fits in the room of "aaa", so only the first K line is inscribed, padded to "c  ", and the
  // later "k" line is left alone.
  data.Set(kStatusBank, "K", "c");
  EXPECT_EQ(Read("YAV/STATUS"), "K=c  \r\nX=1\r\nk=bbb\r\n");
  // "dddd" does not fit, so the rewrite drops both K lines, whatever their case, and appends a
  // single K at the end.
  data.Set(kStatusBank, "K", "dddd");
  EXPECT_EQ(Read("YAV/STATUS"), "X=1\r\nK=dddd\r\n");
}

TEST_F(SetTest, RemoveEntryRemovesEveryLineOfTheKey) {
  Write("YAV/STATUS", "K=1\r\nX=1\r\nk = 2\r\n");
  // Keys match ignoring case and the spaces around them, so both lines go.
  data.RemoveEntry(kStatusBank, "k");
  EXPECT_EQ(Read("YAV/STATUS"), "X=1\r\n");
  // Removing from a databank that does not exist must not create it.
  data.RemoveEntry("C:\\YAV\\missing", "k");
  EXPECT_FALSE(Exists("YAV/missing"));
}

TEST_F(SetTest, EmptyNamesOrKeysDoNothing) {
  StartLog();
  // An empty name, a blank key and a name ending in a backslash each do nothing, and nothing is
  // logged.
  data.Set("", "k", "v");
  data.Set(kStatusBank, "  ", "v");
  data.Set("C:\\YAV\\", "k", "v");
  EXPECT_FALSE(Exists("YAV/STATUS"));
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(SetTest, SwapNamesTakeTheFolderOrRoot) {
  Write("FileLoc", "Temporary path=C:\\Temp\r\n");
  EXPECT_EQ(data.AllocateSwap("C:\\FileLoc"), "C:\\Temp\\DSP.Root.FileLoc.TMP");
  EXPECT_EQ(data.AllocateSwap("C:\\YAV\\STATUS"), "C:\\Temp\\DSP.YAV.STATUS.TMP");
  EXPECT_EQ(data.AllocateSwap("STATUS"), "C:\\Temp\\DSP.Root.STATUS.TMP");
}

TEST_F(SetTest, ExpiredSwapIsMovedAsideWithItsContentKept) {
  Write("YAV/STATUS", "Pulse=1\r\n");
  // A swap file left by another writer that never finishes.
  Write("Temp/DSP.YAV.STATUS.TMP", "Pulse=1\r\nOld=kept\r\n");
  data.Set(kStatusBank, "Pulse", "25000");
  EXPECT_EQ(Read("YAV/STATUS"), "Pulse=25000\r\n");
  EXPECT_FALSE(Exists("Temp/DSP.YAV.STATUS.TMP"));
  // Once the wait times out, the old swap is renamed to REC1 with its content whole, and then the
  // rewrite goes ahead.
  EXPECT_EQ(Read("Temp/DSP.YAV.STATUS.REC1"), "Pulse=1\r\nOld=kept\r\n");
  // With the log switched off only the time-out notice is written.
  EXPECT_THAT(
      LogTexts(),
      ElementsAre("!!! Swap conflict [C:\\Temp\\DSP.YAV.STATUS.TMP] TIMEOUT. File removed."));
  // Waited just over seven seconds, a pause growing from 1 ms to 16 ms:
  // 1 + 2 + 4 + 8, then 16 ms at a time.
  EXPECT_GT(prefix.Time().Sleeps(), 4 + (7000 - 15) / 16);
  EXPECT_LT(prefix.Time().Sleeps(), 4 + (7100 - 15) / 16);
}

TEST_F(SetTest, WhereTheExpiredSwapWentIsLoggedUnderTheLogSwitch) {
  Write("YAV/STATUS", "Pulse=1\r\n");
  Write("Temp/DSP.YAV.STATUS.TMP", "old\r\n");
  // REC1 is already taken, so the old swap goes to REC2.
  Write("Temp/DSP.YAV.STATUS.REC1", "older\r\n");
  StartLog();
  data.AllocateSwap(kStatusBank);
  const auto texts = LogTexts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[texts.size() - 3],
            "!!! Swap conflict [C:\\Temp\\DSP.YAV.STATUS.TMP] TIMEOUT. File removed.");
  EXPECT_EQ(texts[texts.size() - 2],
            "!!! Swap conflict [C:\\Temp\\DSP.YAV.STATUS.TMP] Previous content kept in "
            "[C:\\Temp\\DSP.YAV.STATUS.REC2]");
  EXPECT_EQ(Read("Temp/DSP.YAV.STATUS.REC2"), "old\r\n");
}

TEST_F(SetTest, WaitingNoticesComeAboutOnceASecond) {
  Write("YAV/STATUS", "Pulse=1\r\n");
  Write("Temp/DSP.YAV.STATUS.TMP", "x\r\n");
  StartLog();
  data.AllocateSwap(kStatusBank);
  int waiting = 0;
  // Counts the log lines that report a wait still going on.
  for (const auto& text : LogTexts()) waiting += text.find("Waiting...") != std::string::npos;
  // Over a wait of just over seven seconds: the first pass, then each time
  // the clock has passed the noted whole second by more than one.
  EXPECT_GE(waiting, 7);
  EXPECT_LE(waiting, 9);
}

TEST_F(SetTest, SwapThatCannotBeMovedOrDeletedDoesNotHang) {
  Write("YAV/STATUS", "Pulse=1\r\n");
  Write("Temp/DSP.YAV.STATUS.TMP", "stuck\r\n");
  // Renames to a .REC name fail and no DSP file can be removed, so the stale swap can neither be
  // moved aside nor deleted.
  files.failRename = [](const std::string&, const std::string& to) {
    return to.find(".REC") != std::string::npos;
  };
  files.failRemove = [](const std::string& path) { return path.find("DSP.") != std::string::npos; };
  data.Set(kStatusBank, "Pulse", "25000");
  // Set gives up: the databank and the stale swap are unchanged, and Query still gives the old
  // value, so the failed write was not cached.
  EXPECT_EQ(Read("YAV/STATUS"), "Pulse=1\r\n");
  EXPECT_EQ(Read("Temp/DSP.YAV.STATUS.TMP"), "stuck\r\n");
  EXPECT_EQ(data.Query(kStatusBank, "Pulse"), "1");
}

TEST_F(SetTest, SwapTakenBetweenTestAndClaimIsWaitedForNotCopied) {
  Write("YAV/STATUS", "Pulse=1\r\nA=1\r\n");
  bool raced = false;
  // Another writer takes the swap name just after our test for it (and then
  // never finishes), so our claim finds the name taken.
  files.beforeCreate = [&](const std::string& path) {
    // The hook acts once, at the first creation of this databank's swap.
    if (raced || path.find("DSP.YAV.STATUS.TMP") == std::string::npos) return;
    raced = true;
    Write("Temp/DSP.YAV.STATUS.TMP", "theirs\r\n");
  };
  data.Set(kStatusBank, "Pulse", "25000");
  EXPECT_TRUE(raced);
  // The claim found the name taken, so it waited the other writer out as an expired swap, moved
  // their content to REC1 and then made its own rewrite.
  EXPECT_EQ(Read("YAV/STATUS"), "A=1\r\nPulse=25000\r\n");
  EXPECT_EQ(Read("Temp/DSP.YAV.STATUS.REC1"), "theirs\r\n");
}

TEST_F(SetTest, RewriteThatCannotFinishLeavesTheDatabankAsItWas) {
  Write("YAV/STATUS", "Pulse=1\r\nA=1\r\n");
  // Only writes to the databank file itself fail.
  files.failWrite = [](const std::string& path) { return path == "C:\\YAV\\STATUS"; };
  data.Set(kStatusBank, "Pulse", "25000");
  EXPECT_EQ(Read("YAV/STATUS"), "Pulse=1\r\nA=1\r\n");
  // The swap file is removed even though the rewrite failed.
  EXPECT_FALSE(Exists("Temp/DSP.YAV.STATUS.TMP"));
  // Nothing was written, so nothing is remembered as written.
  EXPECT_EQ(data.Query(kStatusBank, "Pulse"), "1");
}

TEST_F(SetTest, RenameThatFailsForGoodWritesNothing) {
  Write("YAV/STATUS", "Pulse=1\r\n");
  // Every rename fails, including the one that would put the rewritten file in place.
  files.failRename = [](const std::string&, const std::string&) { return true; };
  data.Set(kStatusBank, "Pulse", "25000");
  EXPECT_EQ(Read("YAV/STATUS"), "Pulse=1\r\n");
  EXPECT_EQ(data.Query(kStatusBank, "Pulse"), "1");
}

TEST_F(SetTest, EqualStampsNeverAnswerOrSkipWithAnOlderValue) {
  files.frozenTime = true;  // a file-system clock too coarse to tell the writes apart
  data.Set(kStatusBank, "K", "1");
  // "2" is the same size as "1" and the clock is frozen, so neither size nor time shows the
  // change, and Query must still answer "2".
  data.Set(kStatusBank, "K", "2");  // inscribed: same size, same time
  EXPECT_EQ(data.Query(kStatusBank, "K"), "2");
  // Going back to "1" must not be skipped as a value already recorded.
  data.Set(kStatusBank, "K", "1");
  EXPECT_EQ(Read("YAV/STATUS"), "K=1\r\n");
  EXPECT_EQ(data.Query(kStatusBank, "K"), "1");
  // The lower-case key is the same entry, so the query for "K" sees "3".
  data.Set(kStatusBank, "k", "3");
  EXPECT_EQ(data.Query(kStatusBank, "K"), "3");
}

TEST_F(SetTest, InscriptionChecksTheLineIsStillWhereItWasRead) {
  Write("YAV/STATUS", "Pulse=1000\r\n");
  // Between the scan and the inscription another program rewrites the file.
  bool rewritten = false;
  // The hook only runs code at the first read of STATUS and returns false, so the read itself
  // succeeds. The rewrite pushes Pulse down by the length of the line "New=1".
  files.failRead = [&](const std::string& path) {
    if (path != "C:\\YAV\\STATUS" || rewritten) return false;
    rewritten = true;
    Write("YAV/STATUS", "New=1\r\nPulse=1000\r\n");
    return false;
  };
  data.Set(kStatusBank, "Pulse", "5");
  files.failRead = nullptr;
  const std::string content = Read("YAV/STATUS");
  // "New=1" must survive, so the inscription must not have written at the offset found by the
  // earlier scan.
  EXPECT_NE(content.find("New=1\r\n"), std::string::npos) << content;
  data.ClearDatabankCaches();
  EXPECT_EQ(data.Query(kStatusBank, "Pulse"), "5");
}

}  // namespace
}  // namespace yav
