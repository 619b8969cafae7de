/*
 * Tests InterfaceFiles, which keeps an inbox file as a run of entries, each opened by a "---"
 * header line. WriteEntry appends a header and the text, ReadTopEntry gives the first entry's
 * text, and DeleteTopEntry removes that entry by way of a swap file under C:\Temp. The fixture's
 * interfaces object works on the prefix's files. Cases that need failing or interleaved file calls
 * build their own InterfaceFiles over a FaultyFileSystem and call InitInterfaceFileAccess before
 * use. Further cases cover path resolution, swap names, the SET SOURCE header and the use log.
 */
#include "files/interface_files.h"

#include <sstream>

#include "support/faulty_file_system.h"
#include "support/node_fixture.h"

namespace yav {
namespace {

using testing::ElementsAre;

class InterfaceFilesTest : public test::NodeFixture {};

const char* kInbox = "C:\\YAV\\FTP.interface.POF";

TEST_F(InterfaceFilesTest, EntryIsAHeaderLineAndTheText) {
  // A nanoseconds field of 250000000 shows in the header as ".25", in hundredths of a second.
  prefix.Time().Set({2001, 3, 7, 14, 5, 9, 250000000});
  interfaces.WriteEntry(kInbox, "hello");
  EXPECT_EQ(Read("YAV/FTP.interface.POF"),
            "--- Entry by VAZ Default on 03-07-2001 14:05:09.25\r\nhello\r\n");
  // Leading blanks of the text are kept, and a CR LF is added after its last line.
  interfaces.WriteEntry(kInbox, "  two\r\nlines");
  EXPECT_TRUE(Read("YAV/FTP.interface.POF").ends_with(":09.25\r\n  two\r\nlines\r\n"));
}

TEST_F(InterfaceFilesTest, BlankTextOrPathWritesNothing) {
  interfaces.WriteEntry(kInbox, "   ");
  interfaces.WriteEntry("  ", "text");
  EXPECT_FALSE(Exists("YAV/FTP.interface.POF"));
}

TEST_F(InterfaceFilesTest, BareNamesLieNextToTheExecutable) {
  // A name with no drive is put in the executable's folder, C:\Agent under this fixture; a path
  // with a drive comes back unchanged.
  EXPECT_EQ(interfaces.ResolveFilePath("FTP.interface.POF"), "C:\\Agent\\FTP.interface.POF");
  EXPECT_EQ(interfaces.ResolveFilePath("D:\\x"), "D:\\x");
}

TEST_F(InterfaceFilesTest, TopEntryIsReadAndRemovedLeavingTheRest) {
  // Text after a header on its own line, such as ".5", stays part of the header line and never
  // shows in the entry's text.
  Write("YAV/FTP.interface.POF", Header() + "\r\nA\r\n" + Header() + ".5\r\nB\r\n");
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "A\r\n");
  interfaces.DeleteTopEntry(kInbox);
  EXPECT_EQ(Read("YAV/FTP.interface.POF"), Header() + ".5\r\nB\r\n");
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "B\r\n");
  interfaces.DeleteTopEntry(kInbox);
  // The last removal leaves an empty file, which reads as nothing.
  EXPECT_EQ(Read("YAV/FTP.interface.POF"), "");
  EXPECT_TRUE(Exists("YAV/FTP.interface.POF"));
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "");
  // Any file left in Temp fails the test, so each removal must get rid of its swap file.
  for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("Temp"))) {
    ADD_FAILURE() << "swap left behind: " << entry.path();
  }
}

TEST_F(InterfaceFilesTest, RemovalKeepsTheBytesOfTheEntriesLeft) {
  // An inbox edited by hand on Linux: lone LF line ends among CR LF ones.
  const std::string rest = Header() + ".5\nB\r\nb2\n" + Header() + ".7\r\nC";
  Write("YAV/FTP.interface.POF", Header() + "\nA\n" + rest);
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "A\r\n");
  interfaces.DeleteTopEntry(kInbox);
  // The remaining bytes come back as they were, lone LFs included. Only a CR LF is added after the
  // unfinished last line "C".
  EXPECT_EQ(Read("YAV/FTP.interface.POF"), rest + "\r\n");
  // Reading gives CR LF line ends even for lines stored with a lone LF.
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "B\r\nb2\r\n");
}

TEST_F(InterfaceFilesTest, LinesBeforeTheFirstHeaderBelongToTheTopEntry) {
  // Lines before the first header are returned with the top entry, and the first removal drops
  // them along with it.
  Write("YAV/FTP.interface.POF", "X\r\n" + Header() + "\r\nA\r\n" + Header() + "\r\nB\r\n");
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "X\r\nA\r\n");
  interfaces.DeleteTopEntry(kInbox);
  EXPECT_EQ(Read("YAV/FTP.interface.POF"), Header() + "\r\nB\r\n");
}

TEST_F(InterfaceFilesTest, EmptyTopEntryHidesTheRestUntilRemoved) {
  // An empty top entry reads as "", just as an empty inbox does. A caller that reads until ""
  // would stop here although B waits below it.
  Write("YAV/FTP.interface.POF", Header() + "\r\n" + Header() + "\r\nB\r\n");
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "");
  interfaces.DeleteTopEntry(kInbox);
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "B\r\n");
}

TEST_F(InterfaceFilesTest, TextLineWithThreeHyphensStartsAnEntry) {
  // The text's own line starting "---" is read back as a header, so the top entry ends just before
  // it.
  interfaces.WriteEntry(kInbox, "before\r\n--- not a header\r\nafter");
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "before\r\n");
}

TEST_F(InterfaceFilesTest, SwapNamesCountInHexAndDrawANumberUpTo4095) {
  random.values = {0.5f};
  // 0.5 x 4095 = 2047.5, which rounds to the even 2048 = 800 in hexadecimal.
  EXPECT_EQ(interfaces.NewSwapFileName(kInbox), "C:\\Temp\\VAZ.FTP.interface.POF.1.800.TMP");
  // With the first name taken, the counter moves on to 2 while the drawn part stays at 800.
  Write("Temp/VAZ.FTP.interface.POF.1.800.TMP", "");
  EXPECT_EQ(interfaces.NewSwapFileName(kInbox), "C:\\Temp\\VAZ.FTP.interface.POF.2.800.TMP");
  // (10 / 4095) × 4095 = 10, which is A in hexadecimal.
  random.values = {10.0f / 4095};
  EXPECT_EQ(interfaces.NewSwapFileName(kInbox), "C:\\Temp\\VAZ.FTP.interface.POF.1.A.TMP");
}

TEST_F(InterfaceFilesTest, FailedMoveRemovesNothing) {
  Write("YAV/FTP.interface.POF", Header() + "\r\nA\r\n");
  // Without the Temp folder no swap file can be made. DeleteTopEntry then leaves the inbox
  // untouched, so A is still on top.
  std::filesystem::remove_all(prefix.HostC("Temp"));  // the swap file cannot be made
  interfaces.DeleteTopEntry(kInbox);
  EXPECT_EQ(interfaces.ReadTopEntry(kInbox), "A\r\n");
}

TEST_F(InterfaceFilesTest, EntryWrittenIntoTheMovedFileIsCarriedOver) {
  test::FaultyFileSystem files(prefix.Files());
  InterfaceFiles watched(files, prefix.Log(), prefix.Time(), prefix.Env(), random, data, status);
  watched.InitInterfaceFileAccess();
  Write("YAV/FTP.interface.POF", Header() + "\r\nA\r\n" + Header() + "\r\nB\r\n");
  // A sender that opened the inbox before it was moved writes its entry
  // after the remover has read the moved file once.
  int reads = 0;
  // failRead never fails a read here; it only serves as a hook. On the second read of the swap
  // file, the path containing "VAZ.", it appends C there, as a late sender would.
  files.failRead = [&](const std::string& path) {
    if (path.find("VAZ.") == std::string::npos || ++reads != 2) return false;
    prefix.Files().Append(path, Header() + "\r\nC\r\n");
    return false;
  };
  watched.DeleteTopEntry(kInbox);
  // The swap file must be read again after C was appended. The checks below then require B and C
  // in the inbox and A gone.
  EXPECT_GE(reads, 2);
  const std::string left = Read("YAV/FTP.interface.POF");
  EXPECT_NE(left.find("\r\nB\r\n"), std::string::npos) << left;
  EXPECT_NE(left.find("\r\nC\r\n"), std::string::npos) << left;
  EXPECT_EQ(left.find("\r\nA\r\n"), std::string::npos) << left;
}

TEST_F(InterfaceFilesTest, EntryAfterALastLineWithoutLineEndStartsOnANewLine) {
  Write("YAV/FTP.interface.POF", Header() + "\r\nA\r\ncut short");
  // WriteEntry reports success with true. The unfinished last line gets a CR LF first, so the new
  // header starts a line of its own.
  EXPECT_TRUE(interfaces.WriteEntry(kInbox, "B"));
  EXPECT_EQ(Read("YAV/FTP.interface.POF"),
            Header() + "\r\nA\r\ncut short\r\n" + Header() + "\r\nB\r\n");
}

TEST_F(InterfaceFilesTest, FailedCopyPutsTheEntriesBackBeforeTheNewOnes) {
  test::FaultyFileSystem files(prefix.Files());
  InterfaceFiles watched(files, prefix.Log(), prefix.Time(), prefix.Env(), random, data, status);
  watched.InitInterfaceFileAccess();
  std::ostringstream notices;
  watched.SetNoticeStream(notices);
  Write("YAV/FTP.interface.POF", Header() + "\r\nA\r\n" + Header() + "\r\nB\r\n");
  // The copy of the rest fails (a full disk), and a sender has made a new
  // file at the inbox's name meanwhile.
  bool failing = true;
  bool appending = false;
  // onCall notes whether the current call is an append. failWrite therefore fails only the first
  // append to a path other than the swap file.
  files.onCall = [&](const std::string& call) { appending = call.starts_with("append"); };
  files.failWrite = [&](const std::string& path) {
    if (!failing || !appending || path.find("VAZ.") != std::string::npos) return false;
    failing = false;
    // While that append fails, a new inbox holding C appears. The expected result puts A and B
    // back ahead of C, leaves Temp empty and writes no notice.
    Write("YAV/FTP.interface.POF", Header() + "\r\nC\r\n");
    return true;
  };
  watched.DeleteTopEntry(kInbox);
  EXPECT_EQ(Read("YAV/FTP.interface.POF"),
            Header() + "\r\nA\r\n" + Header() + "\r\nB\r\n" + Header() + "\r\nC\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(prefix.HostC("Temp")));
  EXPECT_EQ(notices.str(), "");
}

// Where no move is one step (a network file system), the inbox's name
// never lacks a file through a removal: a sender on another computer that
// creates it meanwhile could be refused. Where the moved file keeps the
// inbox's name too, nothing is removed and the swap name goes.
TEST_F(InterfaceFilesTest, WhereNoMoveIsOneStepARemovalKeepsTheInboxsName) {
  test::FaultyFileSystem files(prefix.Files());
  // With one-step moves off, the removal must keep a file at the inbox's name the whole time.
  files.noOneStepMoves = true;
  InterfaceFiles watched(files, prefix.Log(), prefix.Time(), prefix.Env(), random, data, status);
  watched.InitInterfaceFileAccess();
  std::ostringstream notices;
  watched.SetNoticeStream(notices);
  const std::string host = prefix.HostC("YAV/FTP.interface.POF");
  Write("YAV/FTP.interface.POF", Header() + "\r\nA\r\n" + Header() + "\r\nB\r\n");
  std::vector<std::string> callsWithoutInbox;
  // Every file call made while the inbox is missing on the host is recorded; the list must stay
  // empty.
  files.onCall = [&](const std::string& call) {
    if (!std::filesystem::exists(host)) callsWithoutInbox.push_back(call);
  };
  EXPECT_TRUE(watched.DeleteTopEntry(kInbox));
  EXPECT_EQ(Read("YAV/FTP.interface.POF"), Header() + "\r\nB\r\n");
  EXPECT_THAT(callsWithoutInbox, testing::ElementsAre());

  // The new file cannot take the inbox's name, nor can the inbox's name be
  // removed; the second name is taken back at once, or only after.
  files.onCall = nullptr;
  files.failRename = [](const std::string& from, const std::string&) { return from.empty(); };
  // In the pass with 1, the first removal of the swap name fails, so it only goes on a later try.
  // Both passes must leave the inbox with one link and Temp empty.
  for (const int swapRemovalsFailing : {0, 1}) {
    int swapRemovals = 0;
    files.failRemove = [&](const std::string& path) {
      return path.ends_with(".POF") ||
             (path.ends_with(".TMP") && swapRemovals++ < swapRemovalsFailing);
    };
    // DeleteTopEntry reports the failure with false, and B is still the top entry.
    EXPECT_FALSE(watched.DeleteTopEntry(kInbox));
    EXPECT_EQ(Read("YAV/FTP.interface.POF"), Header() + "\r\nB\r\n");
    EXPECT_EQ(std::filesystem::hard_link_count(host), 1U);
    EXPECT_TRUE(std::filesystem::is_empty(prefix.HostC("Temp")));
  }
  EXPECT_EQ(notices.str(), "");
}

TEST_F(InterfaceFilesTest, SourceHeaderIsAddedWithTheLocalIdForNoComputer) {
  const struct {
    const char* computer;
    const char* text;
    const char* expected;
    const char* computerAfter;
  } cases[] = {
      {"0.0.0.0", "OPEN", "SET SOURCE = PC7\r\nOPEN", "PC7"},
      {"", "OPEN", "SET SOURCE = PC7\r\nOPEN", "PC7"},
      {"PC3 ", "OPEN", "SET SOURCE = PC3 \r\nOPEN", "PC3 "},
      {"PC3", " ", "", "PC3"},
  };
  for (const auto& c : cases) {
    std::string computer = c.computer;
    EXPECT_EQ(interfaces.AddSource(computer, c.text), c.expected) << c.computer;
    EXPECT_EQ(computer, c.computerAfter);
  }
}

TEST_F(InterfaceFilesTest, SourceHeaderIsSplitOff) {
  const struct {
    const char* message;
    SourcedText expected;
  } cases[] = {
      {"set source =   PC3  \r\nOPEN\r\n", {"PC3", "OPEN"}},
      {"SET SOURCE = PC3\r\n\r\n  OPEN\r\n\r\n", {"PC3", "  OPEN\r\n"}},
      {"OPEN", {"PC7", "OPEN"}},
      {"x SET SOURCE = PC3\r\nOPEN", {"PC7", "x SET SOURCE = PC3\r\nOPEN"}},
      // A header without its line end, or without "=" on its line, is no header.
      {"SET SOURCE = PC3", {"PC7", "SET SOURCE = PC3"}},
      {"SET SOURCE PC3\r\nA=B", {"PC7", "SET SOURCE PC3\r\nA=B"}},
      {"SET SOURCE =\r\nOPEN", {"", "OPEN"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interfaces.SplitSource(c.message), c.expected)
        << testing::PrintToString(std::string(c.message));
  }
  // "\r\n  a \r\n\r\n" becomes "a \r\n": leading blanks and line ends go, trailing blank lines
  // shrink to one line end, and the blank after "a" stays.
  EXPECT_EQ(TrimEntryText("\r\n  a \r\n\r\n"), "a \r\n");
}

TEST_F(InterfaceFilesTest, LogShowsWritesReadsAndRemovals) {
  prefix.Log().StartInterfaceFileLog(false);
  interfaces.WriteEntry(kInbox, "hello");
  interfaces.ReadTopEntry(kInbox);
  // A draw of 0 gives the swap name ending ".1.0.TMP", which the last log line shows.
  random.values = {0.0f};
  interfaces.DeleteTopEntry(kInbox);
  EXPECT_THAT(LogTexts("VAZ_use.log"),
              ElementsAre("Wrote down (C:\\YAV\\FTP.interface.POF, 1):",
                          "hello",  // after " --- Entry by VAZ Default on <date> <time>| "
                          "Read (C:\\YAV\\FTP.interface.POF, 1): [hello", "]",
                          "Deleted top entry from C:\\YAV\\FTP.interface.POF, 1, swap "
                          "C:\\Temp\\VAZ.FTP.interface.POF.1.0.TMP, 2"));
}

}  // namespace
}  // namespace yav
