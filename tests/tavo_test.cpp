/*
 * Tests Tavo's address parsing and the request files it writes into the registered interface
 * directory of a NodeFixture node. Each request file is read back as a header line followed by a
 * body. The cases cover target and process-line rules, quoting, the first free file number, a
 * missing TAVO_COMM registration, local copies against remote requests, and the use log a send
 * leaves.
 */
#include "tavo/tavo.h"

#include "support/node_fixture.h"

namespace yav {
namespace {

class TavoTest : public test::NodeFixture {
 protected:
  // The body of request file n: its lines after the entry's header line.
  std::string Body(int n) {
    const std::string content = Read("YAV/TAVO/" + std::to_string(n));
    const std::size_t header = content.find("\r\n");
    // With no CR LF there is no header line, so the marker text makes the failing comparison
    // readable.
    return header == std::string::npos ? "<missing>" : content.substr(header + 2);
  }
};

TEST_F(TavoTest, AddressesSplitIntoProtocolComputerAndPath) {
  const struct {
    const char* url;
    URLParts parts;
  } cases[] = {
      {"yav://PC3/C:\\Data\\a.txt", {"yav", "PC3", "C:\\Data\\a.txt"}},
      {"yav://C:\\Data\\a.txt", {"yav", "PC7", "C:\\Data\\a.txt"}},
      {"yav:///C:\\Data\\a.txt", {"yav", "", "C:\\Data\\a.txt"}},
      {"yav://PC3/dir/sub/a.txt", {"yav", "PC3", "dir/sub/a.txt"}},
      {"yav://PC3/", {"yav", "PC3", ""}},
      {"PC3", {"", "", ""}},
      {"://PC3/a", {"", "PC3", "a"}},
      // A path with a drive but no "//" is a local path, not an address.
      {"C:\\Data", {"", "PC7", "C:\\Data"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo.AnalyzeURL(c.url), c.parts) << c.url;
}

TEST_F(TavoTest, RequestCarriesTargetSourceAndProcessLines) {
  std::string process = "Viewer";
  tavo.SendToProcess("Editor", process, 1, "PC3", "hello");
  EXPECT_EQ(Body(1),
            "ToName PC3\r\nFromFileLoc \"Editor interface\"\r\nToFileLoc Viewer interface\r\n"
            "hello\r\n\r\n");
  // SendToProcess rewrites the caller's process string to the line it wrote.
  EXPECT_EQ(process, "ToFileLoc Viewer interface\r\n");
  EXPECT_TRUE(Read("YAV/TAVO/1").starts_with(Header() + "\r\n"));
}

TEST_F(TavoTest, TargetAndProcessLinesFollowTheirRules) {
  const struct {
    const char* target;
    int type;
    const char* process;
    const char* body;
  } cases[] = {
      {"[DON'T]", 0, "x", "hi\r\n\r\n"},
      {"[don't!]", 2, "Viewer", "ToProcess Viewer\r\nhi\r\n\r\n"},
      {" ", 0, "", "ToName  \r\nhi\r\n\r\n"},
      {"", 0, "", "ToName \r\nhi\r\n\r\n"},
      {"PC3", 5, "Custom line", "ToName PC3\r\nCustom line\r\nhi\r\n\r\n"},
  };
  // Each send takes the next free number in a fresh directory, so the n-th case is file n.
  int n = 0;
  for (const auto& c : cases) {
    std::string process = c.process;
    tavo.SendToProcess("", process, c.type, c.target, "hi");
    EXPECT_EQ(Body(++n), c.body) << c.target;
  }
}

TEST_F(TavoTest, EmptyTargetGoesToTheSourceOfTheLastReceive) {
  // Registers an FTP inbox whose entry names PC3 in its SET SOURCE line; receiving it records PC3
  // as the source an empty target later falls back to.
  Write("FileLoc", Read("FileLoc") + "FTP interface=C:\\YAV\\FTP.POF\r\n");
  Write("YAV/FTP.POF", Header() + "\r\nSET SOURCE = PC3\r\nhello\r\n");
  EXPECT_EQ(tavo.ReceiveText("FTP"), "hello");
  EXPECT_EQ(tavo.LastReceiveSource(), "PC3");
  tavo.DisplayText("", "shown");
  EXPECT_EQ(Body(1), "ToName PC3\r\nshown\r\n\r\n");
}

TEST_F(TavoTest, TextsAreQuotedAndDisplayedWithoutProcess) {
  std::string process;
  tavo.SendText("", process, 0, "PC3", "x");
  tavo.DisplayText("[don't]", "plain");
  // SendText is expected to put two quote characters ahead of the text. DisplayText writes no
  // process line, and with "[don't]" no ToName either.
  EXPECT_EQ(Body(1), "ToName PC3\r\n\"\"x\r\n\r\n");
  EXPECT_EQ(Body(2), "plain\r\n\r\n");
}

TEST_F(TavoTest, RequestFilesTakeTheFirstFreeNumber) {
  Write("YAV/TAVO/1", "x");
  Write("YAV/TAVO/2", "x");
  tavo.DisplayText("PC3", "a");
  // Files 1 and 2 are taken, so the request lands in 3; once 1 is removed, the next one fills that
  // gap rather than taking 4.
  EXPECT_EQ(Body(3), "ToName PC3\r\na\r\n\r\n");
  std::filesystem::remove(prefix.HostC("YAV/TAVO/1"));
  tavo.DisplayText("PC3", "b");
  EXPECT_EQ(Body(1), "ToName PC3\r\nb\r\n\r\n");
  EXPECT_EQ(tavo.InterfaceDirectory(), "C:\\YAV\\TAVO\\");
}

TEST_F(TavoTest, NoRegisteredDirectoryWritesNoRequestAndLooksAgain) {
  // FileLoc is rewritten without TAVO_COMM before the Tavo is built, so it starts with no
  // interface directory.
  Write("FileLoc", "Temporary path=C:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n");
  Tavo unregistered(data, interfaces, messaging, status, prefix.Log(), prefix.Files());
  unregistered.DisplayText("PC3", "lost?");
  EXPECT_EQ(unregistered.InterfaceDirectory(), "");
  // Neither the executable's directory nor the root of C: may receive a stray request file.
  EXPECT_FALSE(Exists("Agent/1"));
  EXPECT_FALSE(Exists("1"));
  Write("FileLoc", Read("FileLoc") + "TAVO_COMM=C:\\YAV\\TAVO\r\n");
  // After TAVO_COMM is registered, the same object looks the directory up again on its next send.
  unregistered.DisplayText("PC3", "found");
  EXPECT_EQ(Body(1), "ToName PC3\r\nfound\r\n\r\n");
}

TEST_F(TavoTest, LocalUploadsAndDownloadsAreCopies) {
  Write("Out/a.txt", "content");
  std::filesystem::create_directories(prefix.HostC("In"));
  for (const char* computer : {" 0.0.0.0 ", "pc7"}) {
    std::string target = computer;
    std::string to = "C:\\In\\a.txt";
    tavo.UploadFile("", target, "C:\\Out\\a.txt", to, 1);
    EXPECT_EQ(Read("In/a.txt"), "content") << computer;
    std::filesystem::remove(prefix.HostC("In/a.txt"));
  }
  std::string from = "C:\\Out\\a.txt";
  std::string local = "PC7";
  tavo.DownloadFile("", local, from, 1, "C:\\In\\b.txt");
  EXPECT_EQ(Read("In/b.txt"), "content");
  // A local download copies the file and writes no request.
  EXPECT_FALSE(Exists("YAV/TAVO/1"));
}

// Request texts end each line with CR LF; the request adds one CR LF after
// the text and the entry one more, so each body ends with two empty lines.
TEST_F(TavoTest, RemoteTransfersBecomeRequests) {
  std::string computer = "PC3";
  std::string to = "D:\\In\\a.txt";
  tavo.UploadFile("", computer, "C:\\Out\\a.txt", to, 1);
  EXPECT_EQ(Body(1),
            "ToName PC3\r\nfteAction Copy\r\nFromPath C:\\Out\\a.txt\r\n"
            "ToPath D:\\In\\a.txt\r\n\r\n\r\n");
  std::string from = "D:\\Out\\b.txt";
  tavo.DownloadFile("Editor", computer, from, 1, "C:\\In\\b.txt");
  EXPECT_EQ(Body(2),
            "FromFileLoc \"Editor interface\"\r\nfteAction Copy\r\nFromName PC3\r\n"
            "FromPath D:\\Out\\b.txt\r\nToPath C:\\In\\b.txt\r\n\r\n\r\n");
  std::string local = "PC7";
  std::string path = "C:\\Data";
  tavo.RequestDirectory("", local, path, 1);
  EXPECT_EQ(Body(3), "ToName PC7\r\nfteAction Call_Directory\r\nToPath C:\\Data\r\n\r\n\r\n");
  tavo.DeleteRemoteFile("", computer, path, 1);
  EXPECT_EQ(Body(4), "ToName PC3\r\nfteAction Delete\r\nToPath C:\\Data\r\n\r\n\r\n");
  // A disconnect body is a single line with one CR LF, not the two empty lines of the transfers.
  tavo.Disconnect("");
  EXPECT_EQ(Body(5), "DisconnectName \r\n");
}

TEST_F(TavoTest, AddressesReplaceComputerAndPath) {
  std::string computer = "ignored";
  std::string to = "yav://PC3/D:\\In\\a.txt";
  tavo.UploadFile("", computer, "C:\\Out\\a.txt", to, 2);
  // The address in the destination replaces both the computer and the path the caller passed.
  EXPECT_EQ(computer, "PC3");
  EXPECT_EQ(to, "D:\\In\\a.txt");
  EXPECT_TRUE(Body(1).starts_with("ToName PC3\r\n"));
  Write("Out/a.txt", "content");
  std::filesystem::create_directories(prefix.HostC("In"));
  // An address without a computer falls back to this node, so the upload becomes a local copy.
  std::string localAddress = "yav://C:\\In\\a.txt";
  tavo.UploadFile("", computer, "C:\\Out\\a.txt", localAddress, 2);
  EXPECT_EQ(computer, "PC7");
  EXPECT_EQ(Read("In/a.txt"), "content");
}

TEST_F(TavoTest, LogFollowsARequest) {
  tavo.LocateInterfaceDirectory();
  prefix.Log().StartTavoLog(false);
  std::string process = "Viewer";
  tavo.SendToProcess("Editor", process, 2, "[don't]", "t");
  const auto log = LogTexts("TAVO_use.log");
  const std::vector<std::string> expected = {
      "Supposed to send text [t]",
      " ProcessName = [Editor]",
      " ToProcess = [Viewer]",
      " ToProcessType = [2]",
      " TargetComputer = [[don't]]",
      " ToName excluded!",
      " ToProcess set to standard TAVO interface for [ToProcess Viewer",
      "]",
      " SourceProcess set to [FromFileLoc \"Editor interface\"]",
      " Text sent"};
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace yav
