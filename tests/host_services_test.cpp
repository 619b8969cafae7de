/*
 * Tests the helpers that cut a program name from a path and split text into fields, then the OPEN,
 * WRITE and FTP services one at a time. OPEN tests add root lines to FileLoc before Load, so the
 * programs databank is built during Load; they then post requests, tick, and read the launcher's
 * starts. WRITE tests post "name, text" requests and read back the file written. FTP tests run two
 * nodes, PC1 and PC2. Deliver carries each node's console output into the other node's FTP inbox,
 * so an offer, its question and the destination travel between the nodes as they would through the
 * console.
 */
#include "host/fields.h"
#include "support/agent_fixture.h"

namespace yav {
namespace {

using testing::ElementsAre;

TEST(ExtractExeName, FileNameWithoutItsLastExtension) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"C:\\TOOLS\\CALC.EXE", "CALC"},
               {"C:\\A.B\\TOOL", "TOOL"},
               {"C:\\X\\ARCHIVE.TAR.GZ", "ARCHIVE.TAR"},
               {"NOTEPAD.EXE", ""},
               {"yav://PC1/C:\\WIN\\NOTEPAD.EXE", "NOTEPAD"},
               {"C:\\nodot", ""}};
  for (const auto& c : cases) EXPECT_EQ(ServicePack::xExtractEXEName(c.path), c.name) << c.path;
}

// Commas and line ends both split, blanks around a field are trimmed, and quotes keep a comma
// inside one field and are dropped.
TEST(Fields, CommasSplitAndQuotesGroup) {
  EXPECT_EQ(ReadFields("a=1, b\r\n  \"c, d\",e\r\n"),
            (std::vector<std::string>{"a=1", "b", "c, d", "e"}));
}

// Programs appends its lines to FileLoc before Load, so the programs databank exists by the time
// OPEN is switched on.
class OpenTest : public test::AgentFixture {
 protected:
  void Programs(const std::string& rootLines) {
    Write("FileLoc", Read("FileLoc") + rootLines);
    host().Load();
    SwitchOn({Check::kOpen});
  }
};

TEST_F(OpenTest, UpdateListsTheRootDatabanksProgramsAndAnswersQuestionMark) {
  Programs("Editor=C:\\WIN\\NOTEPAD.EXE\r\nCalc=C:\\TOOLS\\CALC.EXE\r\n");
  EXPECT_EQ(Read("Agent/PC1.programs"),
            "File1=yav://PC1/C:\\WIN\\NOTEPAD.EXE\r\nFile2=yav://PC1/C:\\TOOLS\\CALC.EXE\r\n");
  EXPECT_EQ(agent().data.Query(host().OPENDatabanks(), "PC1"), "C:\\Agent\\PC1.programs");
  Post("OPEN", "?");
  host().Tick();
  EXPECT_THAT(ConsoleLines(),
              ElementsAre("SET SOURCE = PC1",
                          "SENDTO [PC3] User:File/program opening service for YAV in YAV Service "
                          "Pack v119d",
                          "OPEN: NOTEPAD", "OPEN: CALC", ""));
}

TEST_F(OpenTest, ALaterStartOverwritesAProgramOfTheSameName) {
  Programs("Editor=C:\\WIN\\NOTEPAD.EXE\r\nCalc=C:\\TOOLS\\CALC.EXE\r\n");
  Write("FileLoc", Read("FileLoc") + "Calc2=D:\\NEW\\calc.exe\r\n");
  host().xUpdateOPEN();
  // "calc" matches CALC regardless of case, so the later D: path takes File2's place instead of
  // becoming File3.
  EXPECT_EQ(agent().data.Query("C:\\Agent\\PC1.programs", "File2"), "yav://PC1/D:\\NEW\\calc.exe");
  EXPECT_EQ(agent().data.Query("C:\\Agent\\PC1.programs", "File3"), "");
}

TEST_F(OpenTest, RegisteringYieldsAfterEveryEntryCompared) {
  Write("Agent/PC1.programs",
        "File1=yav://PC1/C:\\O\\ONE.EXE\r\nFile2=yav://PC1/C:\\O\\CALC.EXE\r\n");
  Programs("Calc=C:\\TOOLS\\CALC.EXE\r\n");
  const auto yieldsOfAnUpdate = [&] {
    const int before = ui().yields;
    host().xUpdateOPEN();
    return ui().yields - before;
  };
  // Two entries stand before the update here. Adding three more raises the yield count by exactly
  // three, one per extra entry compared.
  const int withTwo = yieldsOfAnUpdate();
  // Three more entries of other programs: CALC's registration compares them
  // too, and lets the window run after each.
  Write("Agent/PC1.programs",
        Read("Agent/PC1.programs") +
            "File3=yav://PC1/C:\\O\\THREE.EXE\r\n"
            "File4=yav://PC1/C:\\O\\FOUR.EXE\r\nFile5=yav://PC1/C:\\O\\FIVE.EXE\r\n");
  EXPECT_EQ(yieldsOfAnUpdate(), withTwo + 3);
}

TEST_F(OpenTest, PassesEndAtAnEmptyKeyAndSkipNamesAlreadyTaken) {
  Programs(
      "A=C:\\X\\MYCALC.EXE\r\nB=C:\\Y\\CALC.EXE\r\nnote without equals\r\nC=C:\\Z\\LATE.EXE\r\n");
  // B's CALC is skipped as a name already taken. The line without "=" has an empty key and ends
  // the pass, so LATE.EXE after it is never listed.
  EXPECT_EQ(Read("Agent/PC1.programs"), "File1=yav://PC1/C:\\X\\MYCALC.EXE\r\n");
}

TEST_F(OpenTest, StatusRunPathsOtherThanOursAreListed) {
  Write("YAV/STATUS", Read("YAV/STATUS") + "Viewer path=C:\\V\\VIEW.EXE\r\n");
  Programs("");
  // A "path" entry in STATUS is listed as a program like a FileLoc line, but OPEN's own path
  // (zuzad.EXE) is not listed.
  EXPECT_EQ(Read("Agent/PC1.programs"), "File1=yav://PC1/C:\\V\\VIEW.EXE\r\n");
}

TEST_F(OpenTest, RequestStartsTheProgramWithOneArgument) {
  Programs("Editor=C:\\WIN\\NOTEPAD.EXE\r\n");
  // "notepad" matches NOTEPAD regardless of case. The rest after the first comma is passed as one
  // argument, with its quotes, semicolon and $() kept as plain text.
  Post("OPEN", "notepad, C:\\readme \"1\"; $(x).txt", "");
  host().Tick();
  ASSERT_EQ(launcher().starts.size(), 1u);
  EXPECT_EQ(launcher().starts[0].commandLine, "C:\\WIN\\NOTEPAD.EXE");
  EXPECT_THAT(launcher().starts[0].arguments, ElementsAre("C:\\readme \"1\"; $(x).txt"));
  EXPECT_EQ(launcher().starts[0].windowStyle, 1);
  // Starting a program makes the tick busy, so the timer comes back after 1 ms.
  EXPECT_EQ(ui().interval, 1);
  Post("OPEN", "notepad", "");
  host().Tick();
  EXPECT_THAT(launcher().starts.at(1).arguments, ElementsAre(""));
}

TEST_F(OpenTest, MatchIsASubstringOfTheWholeAddress) {
  Programs("Editor=C:\\WIN.OLD\\NOTEPAD.EXE\r\n");
  // "win" is found only in the folder WIN.OLD, so the match runs over the whole stored address,
  // not just the program name.
  Post("OPEN", "win, x", "");
  host().Tick();
  ASSERT_EQ(launcher().starts.size(), 1u);
  EXPECT_EQ(launcher().starts[0].commandLine, "C:\\WIN.OLD\\NOTEPAD.EXE");
}

TEST_F(OpenTest, RunningRegisteredApplicationsAndUnknownSendersStartNothing) {
  Write("YAV/STATUS", Read("YAV/STATUS") + "Viewer path=C:\\V\\VIEW.EXE\r\nViewer running=Yes\r\n");
  Programs("");
  Post("OPEN", "view, a", "");
  // PC9 has no programs databank, so its request starts nothing. Two ticks are needed because OPEN
  // takes one message per tick.
  Post("OPEN", "view, b", "PC9");  // PC9 has no programs databank
  host().Tick();
  host().Tick();
  EXPECT_TRUE(launcher().starts.empty());
  // Once STATUS says the viewer is not running, the same kind of request starts it.
  agent().data.Set("C:\\YAV\\STATUS", "Viewer running", "No");
  Post("OPEN", "view, c", "");
  host().Tick();
  EXPECT_EQ(launcher().starts.size(), 1u);
}

class WriteTest : public test::AgentFixture {
 protected:
  void SetUp() override {
    host().Load();
    SwitchOn({Check::kWrite});
  }
};

TEST_F(WriteTest, RequestsReplaceTheNamedTextFile) {
  const struct {
    const char* request;
    const char* file;
    const char* content;
  } cases[] = {
      {"notes, Hello, world", "Agent/NOTES.txt", "Hello, world\r\n"},
      {"C:\\LOGS\\day.Txt, x", "LOGS/DAY.TXT", "x\r\n"},
      {"report.TXT ,  padded  ", "Agent/REPORT.TXT", "padded\r\n"},
      {"no comma at all", "Agent/.txt", "no comma at all\r\n"},
  };
  std::filesystem::create_directories(node->prefix.HostC("LOGS"));
  // The old file is longer than any new content, so each exact match below shows the file is
  // replaced, not written over in place.
  Write("Agent/NOTES.txt", "old content that is longer\r\n");
  for (const auto& c : cases) {
    // The name is upper-cased, including an extension it already has. ".txt" is added only when
    // the name does not already end in it in any case. Blanks around the name and text are
    // trimmed, and only the first comma splits. With no comma, the name is empty and the whole
    // text goes to "Agent/.txt".
    Post("WRITE", c.request);
    host().Tick();
    EXPECT_EQ(Read(c.file), c.content) << c.request;
  }
  // A blank before the word makes it a request (it came without a header,
  // so nothing trimmed it), not the end.
  Post("WRITE", " EXIT", "");
  host().Tick();
  EXPECT_FALSE(ui().ended);
  // With no comma, " EXIT" is a WRITE request to "Agent/.txt", and the stored text begins with the
  // trimmed word.
  EXPECT_EQ(Read("Agent/.txt").rfind("EXIT\r\n", 0), 0u);
}

TEST_F(WriteTest, OnlyAHeaderlessMessageLosesItsTrailingLineEnd) {
  Post("WRITE", "n5, A\r\n");  // with a source header: the text as sent
  host().Tick();
  EXPECT_EQ(Read("Agent/N5.txt"), "A\r\n\r\n");
  Post("WRITE", "n6, B", "");  // without: the entry's own line end goes
  host().Tick();
  EXPECT_EQ(Read("Agent/N6.txt"), "B\r\n");
}

TEST_F(WriteTest, LastTaskHoldsTheWholeRequest) {
  Post("WRITE", "notes, Hello, world");
  host().Tick();
  // The whole request is stored, text and all, not just the file name.
  EXPECT_EQ(agent().data.Query("C:\\YAV\\Vars.txt", "WRITE's last task"), "notes, Hello, world");
  Post("WRITE", "exit");
  host().Tick();
  // A lower-case "exit" still ends the run.
  EXPECT_TRUE(ui().ended);
}

class FtpTest : public testing::Test {
 protected:
  FtpTest() {
    // Each node is loaded, then its FTP box is checked and OnCheckChanged is called, as a click on
    // the box would be.
    for (auto* node : {&pc1, &pc2}) {
      node->agent.host.Load();
      node->ui.SetCheckState(Check::kFtp, 1);
      node->agent.host.OnCheckChanged(Check::kFtp);
    }
  }

  // Carries the console input of from to the FTP inboxes it names, as the
  // console does: "SENDTO [X] FTP:text" becomes text in X's FTP inbox with
  // the sender in a source header.
  void Deliver(test::TestNode& from) {
    std::string entry;
    while (!(entry = from.agent.interfaces.ReadTopEntry("C:\\YAV\\PO.POF")).empty()) {
      // Each entry is deleted before it is examined, so skipped lines such as "SET SOURCE" are
      // consumed too. Otherwise the loop would read the same top entry forever.
      from.agent.interfaces.DeleteTopEntry("C:\\YAV\\PO.POF");
      SourcedText message = from.agent.interfaces.SplitSource(entry);
      const std::string prefix = "SENDTO [";
      if (message.Text.rfind(prefix, 0) != 0) continue;
      const std::size_t close = message.Text.find("] ");
      // The target lies between "SENDTO [" and "] ", and only "FTP:" messages are delivered. Any
      // target other than PC1 goes to pc2. The four characters of "FTP:" are cut off, and the
      // sender becomes the source header.
      const std::string target = message.Text.substr(prefix.size(), close - prefix.size());
      std::string text = message.Text.substr(close + 2);
      if (text.rfind("FTP:", 0) != 0) continue;
      test::TestNode& to = target == "PC1" ? pc1 : pc2;
      to.agent.interfaces.WriteEntry("C:\\YAV\\Inbox\\FTP.POF",
                                     to.agent.interfaces.AddSource(message.Source, text.substr(4)));
    }
  }

  test::TestNode pc1{"PC1"};
  test::TestNode pc2{"PC2"};
};

TEST_F(FtpTest, OfferQuestionAndDestinationEndInACopy) {
  // Both nodes share one drive D: here, so PC1 sees the copy it asks for as
  // local once the relay part is replaced by a direct copy.
  pc1.prefix.WriteHost(pc1.prefix.HostC("Out/a.txt"), "payload");
  std::filesystem::create_directories(pc2.prefix.HostC("In"));
  pc1.ui.SetUploadEnabled(true);
  // Choosing an upload disables the upload button until the offer is answered.
  pc1.agent.host.OnUploadChosen("C:\\Out\\a.txt", "PC2");
  EXPECT_FALSE(pc1.ui.uploadEnabled);
  Deliver(pc1);
  pc2.ui.onQuerier = [&] {
    EXPECT_EQ(pc2.ui.offered, "C:\\Out\\a.txt");
    pc2.ui.destination = "C:\\In\\a.txt";
    // PC2's tick shows the Querier. The test checks the offered file, picks a destination and
    // presses OK, and the destination then travels back to PC1.
    pc2.agent.host.OnQuerierOk();
  };
  pc2.agent.host.Tick();
  Deliver(pc2);
  pc1.agent.host.Tick();
  EXPECT_TRUE(pc1.ui.uploadEnabled);
  // PC2 is another computer: the copy is a request for the relay.
  const std::string request = pc1.prefix.ReadHost(pc1.prefix.HostC("YAV/TAVO/1"));
  EXPECT_NE(request.find("ToName PC2\r\nfteAction Copy\r\nFromPath C:\\Out\\a.txt\r\n"
                         "ToPath C:\\In\\a.txt\r\n"),
            std::string::npos)
      << request;
}

TEST_F(FtpTest, UploadToThisComputerIsALocalCopy) {
  pc1.prefix.WriteHost(pc1.prefix.HostC("Out/a.txt"), "payload");
  std::filesystem::create_directories(pc1.prefix.HostC("In"));
  pc1.agent.interfaces.WriteEntry("C:\\YAV\\Inbox\\FTP.POF", "Upload, C:\\Out\\a.txt, PC1");
  pc1.agent.host.Tick();
  // An upload to the node itself still waits as a pending offer for file and node.
  EXPECT_EQ(pc1.agent.host.PendingUploadFile(), "C:\\Out\\a.txt");
  EXPECT_EQ(pc1.agent.host.PendingUploadNode(), "PC1");
  std::string source = "PC1";
  pc1.agent.interfaces.WriteEntry(
      "C:\\YAV\\Inbox\\FTP.POF",
      pc1.agent.interfaces.AddSource(source, "Download destination, C:\\In\\a.txt"));
  // The destination comes from PC1, the node offered to, so PC1 copies the file directly without a
  // relay request.
  pc1.agent.host.Tick();
  EXPECT_EQ(pc1.prefix.ReadHost(pc1.prefix.HostC("In/a.txt")), "payload");
}

TEST_F(FtpTest, DestinationFromAnotherSenderIsIgnored) {
  pc1.prefix.WriteHost(pc1.prefix.HostC("Out/a.txt"), "payload");
  pc1.agent.host.OnUploadChosen("C:\\Out\\a.txt", "PC2");
  std::string intruder = "PC9";
  pc1.agent.interfaces.WriteEntry(
      "C:\\YAV\\Inbox\\FTP.POF",
      pc1.agent.interfaces.AddSource(intruder, "Download destination, C:\\Agent\\zuzad.EXE"));
  pc1.agent.host.Tick();
  // A destination from PC9 answers nothing: no relay request is written and the upload button
  // stays disabled. The message is still taken from the inbox.
  EXPECT_FALSE(pc1.prefix.HostExists(pc1.prefix.HostC("YAV/TAVO/1")));
  EXPECT_FALSE(pc1.ui.uploadEnabled);
  EXPECT_EQ(pc1.prefix.ReadHost(pc1.prefix.HostC("YAV/Inbox/FTP.POF")), "");
}

TEST_F(FtpTest, ClosingTheQuerierDeclinesTheOffer) {
  pc2.ui.onQuerier = [&] { pc2.agent.host.OnQuerierClosed(); };
  std::string source = "PC1";
  pc2.agent.interfaces.WriteEntry("C:\\YAV\\Inbox\\FTP.POF",
                                  pc2.agent.interfaces.AddSource(source, "Query upload, a.txt"));
  pc2.agent.host.Tick();
  // The sender is told, in a reply older agents ignore.
  EXPECT_THAT(test::MessageLinesOf(pc2.prefix.ReadHost(pc2.prefix.HostC("YAV/PO.POF"))),
              testing::Contains(
                  "SENDTO [PC1] FTP:Download declined, declined at the receiving node, a.txt"));
  // Sending the decline counts as busy.
  EXPECT_EQ(pc2.ui.interval, 1);
}

TEST_F(FtpTest, NodeListLeavesOutTheConsoleEntriesAndTheNodeItself) {
  for (const char* name : {"PC1", "PC2", "0.0.0.0", "yavcreate.dir"}) {
    pc1.prefix.WriteHost(pc1.prefix.HostC(std::string("YAV/Nodes/") + name), "");
  }
  pc1.agent.host.OnUploadButton();
  EXPECT_TRUE(pc1.ui.uploadDialogShown);
  EXPECT_THAT(pc1.ui.nodes, ElementsAre("PC2"));  // and never the node itself
}

}  // namespace
}  // namespace yav
