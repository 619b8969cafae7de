// The console and yavctl reaching nodes of other computers: two headless
// agents, the console and yavctl as real processes on temporary prefixes
// sharing one directory as S:. PCB stands for a node on another computer:
// its node file holds an ssh address, so nothing reaches its prefix but
// through its inboxes on S:. Every wait is bounded; every process is
// stopped at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/child_process.h"
#include "support/host_files.h"
#include "support/ssh_server.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

class ClusterReachTest : public testing::Test {
 protected:
  ClusterReachTest() {
    root = test::MakeTempDirectory("cluster-reach");
    for (const char* node : {"A", "B"}) {
      Yavctl(node, {"init", "--id", std::string("PC") + node, "--pulse", "100", "--share",
                    root + "/share"});
      for (const char* service : {"OPEN", "FTP", "WRITE"}) {
        Yavctl(node, {"set", "C:\\YAV\\VUROVA.cfg", std::string(service) + " Enabled", "1"});
      }
    }
  }
  ~ClusterReachTest() override {
    for (auto& process : processes) {
      process->Signal(SIGTERM);
      process->Wait();
    }
    fs::remove_all(root);
  }

  test::RunResult Yavctl(const std::string& node, std::vector<std::string> args) {
    args.insert(args.begin(),
                {YAVCTL_PATH, "--prefix", root + "/" + node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  // PCB's node file as a node on another computer has it.
  void MoveBElsewhere() {
    ASSERT_EQ(
        Yavctl("A", {"set", "S:\\Nodes\\PCB", "Prefix", "ssh://yav@pcb.invalid:22/home/yav/.yav"})
            .status,
        0);
  }
  void StartConsole(const std::string& node = "A") {
    processes.push_back(std::make_unique<test::ChildProcess>(
        std::vector<std::string>{YAVCTL_PATH, "--prefix", root + "/" + node, "--run-path",
                                 "C:\\YAV", "console"},
        root + "/console.out"));
  }
  void StartAgent(const std::string& node, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{ZUZAD_PATH,        "--headless", "--prefix",
                                  root + "/" + node, "--run-path", "C:\\YAV"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    processes.push_back(std::make_unique<test::ChildProcess>(argv, root + "/" + node + ".out",
                                                             root + "/" + node + ".err"));
    ASSERT_TRUE(WaitFor(node + ".out", "YAV Service Pack v119d\n")) << Read(node + ".out");
    // Started: it has recorded what it does with offered files.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          return Yavctl(node, {"status", "info", "Service Pack", "Incoming files"}).out.size() > 1;
        },
        20));
  }
  std::string Read(const std::string& relative) { return test::ReadFile(root + "/" + relative); }
  bool WaitFor(const std::string& relative, const std::string& text, int seconds = 20) {
    return test::WaitUntil([&] { return Read(relative).find(text) != std::string::npos; }, seconds);
  }
  // An entry appended the way the cluster's other programs write: open,
  // append, close, no lock; its header line, then its text.
  void AppendRaw(const std::string& relative, const std::string& text) {
    std::ofstream(root + "/" + relative, std::ios::app | std::ios::binary)
        << "--- Entry by Peer on 01.01.2020 00:00:00\r\n"
        << text;
  }

  std::string root;
  std::vector<std::unique_ptr<test::ChildProcess>> processes;
};

TEST_F(ClusterReachTest, MessagesCrossToANodeOnAnotherComputerBothWays) {
  MoveBElsewhere();
  StartConsole();
  StartAgent("A");
  fs::create_directories(root + "/B/drive_c/Incoming");
  StartAgent("B", {"--accept-to", "C:\\Incoming"});

  Yavctl("A", {"send", "PCB", "WRITE:C:\\YAV\\fromA, hello from A"});
  EXPECT_TRUE(WaitFor("B/drive_c/YAV/FROMA.txt", "hello from A\r\n")) << Read("console.out");
  Yavctl("B", {"send", "PCA", "WRITE:C:\\YAV\\fromB, hello from B"});
  EXPECT_TRUE(WaitFor("A/drive_c/YAV/FROMB.txt", "hello from B\r\n")) << Read("console.out");

  Yavctl("A", {"send", "PCB", "OPEN:?"});
  EXPECT_TRUE(WaitFor("console.out", "[PCB -> PCA's user] File/program opening service"))
      << Read("console.out");
  ASSERT_EQ(Yavctl("A", {"post", "--to", "PCB", "WRITE", "C:\\YAV\\posted, straight in"}).status,
            0);
  EXPECT_TRUE(WaitFor("B/drive_c/YAV/POSTED.txt", "straight in\r\n"));

  // An offer to the other computer: its question and its answer cross too.
  std::ofstream(root + "/A/drive_c/YAV/up.bin") << "payload";
  Yavctl("A", {"post", "FTP", "Upload, C:\\YAV\\up.bin, PCB"});
  EXPECT_TRUE(
      WaitFor("B.out", "Incoming file C:\\YAV\\up.bin from PCA goes to C:\\Incoming\\up.bin"))
      << Read("B.out") << Read("console.out");
  EXPECT_TRUE(WaitFor("console.out", "[PCB -> PCA FTP] Download destination, C:\\Incoming\\up.bin"))
      << Read("console.out");
  EXPECT_FALSE(fs::exists(root + "/share/ZIZU/Undelivered.POF")) << Read("console.out");
}

// Nothing addressed to a node the console cannot reach is dropped: it is set
// aside whole with its reason, and the input moves on.
TEST_F(ClusterReachTest, UndeliverableMessagesAreSetAsideWithTheirReason) {
  MoveBElsewhere();
  // PCB's node file as init wrote it before it named the inboxes.
  for (const char* service : {"OPEN", "FTP", "WRITE", "CD support"}) {
    Yavctl("A", {"remove", "S:\\Nodes\\PCB", std::string(service) + " interface"});
  }
  struct Case {
    const char* to;
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"PCB", "WRITE:C:\\YAV\\lost, for B", "names no \"WRITE interface\" on the shared drive"},
      {"PCX", "WRITE:C:\\YAV\\lost, for X", "PCX is not in the cluster"},
      {"PCA", "NOSUCH:x", "PCA has no inbox for NOSUCH"},
  };
  for (const Case& c : cases) ASSERT_EQ(Yavctl("A", {"send", c.to, c.text}).status, 0);
  AppendRaw("share/ZIZU/PO Input.POF", "SET SOURCE = PCA\r\nGARBLED\r\n");
  ASSERT_EQ(Yavctl("A", {"console", "--once"}).status, 0);

  const std::string aside = Read("share/ZIZU/Undelivered.POF");
  const std::string log = Read("share/ZIZU/Console.log");
  for (const Case& c : cases) {
    EXPECT_NE(aside.find(std::string("SENDTO [") + c.to + "] " + c.text), std::string::npos)
        << aside;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
  }
  EXPECT_NE(aside.find("GARBLED"), std::string::npos) << aside;
  EXPECT_EQ(fs::file_size(root + "/share/ZIZU/PO Input.POF"), 0u);
  EXPECT_FALSE(fs::exists(root + "/B/drive_c/YAV/Inbox"));
  EXPECT_EQ(Read("share/Inbox/PCB/WRITE.interface.POF"), "");
  const auto checked = Yavctl("A", {"check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("undelivered messages: S:\\ZIZU\\Undelivered.POF holds"),
            std::string::npos)
      << checked.out;
}

// A node file in init's local form read on another computer names that
// computer's own prefix: PCB's messages must not go to PCA, whose prefix
// it is; they go through PCB's inbox on S:, and check says what is wrong.
// A rewrite of a node file keeps the replaced file beside it for a while:
// neither check nor the upload dialog's list takes it for a node.
// A run killed while it rewrote a node file or probed the folder leaves its
// scratch file there: neither is a node either.
TEST_F(ClusterReachTest, KeptFilesInTheNodesDirectoryAreNoNodes) {
  const std::string left[] = {"DSP.Nodes.PCB.fce6e1bb-227-fbee9a85d656defb.OLD1",
                              "PCB.~4711.52144.3", ".zuzad-probe-PCB"};
  for (const std::string& name : left) {
    fs::copy_file(root + "/share/Nodes/PCB", root + "/share/Nodes/" + name);
  }
  const auto checked = Yavctl("A", {"check"});
  for (const std::string& name : left) {
    EXPECT_EQ(checked.out.find(name), std::string::npos) << checked.out;
  }
  EXPECT_NE(checked.out.find("  PCB: "), std::string::npos) << checked.out;
}

TEST_F(ClusterReachTest, ANodeFileNamingAnotherNodesPrefixIsNotTakenForIt) {
  ASSERT_EQ(Yavctl("A", {"set", "S:\\Nodes\\PCB", "Prefix", root + "/A"}).status, 0);
  Yavctl("A", {"send", "PCB", "WRITE:C:\\YAV\\wrong, for B"});
  ASSERT_EQ(Yavctl("A", {"console", "--once"}).status, 0);
  EXPECT_NE(Read("share/Inbox/PCB/WRITE.interface.POF").find("for B"), std::string::npos);
  EXPECT_EQ(Read("share/Inbox/PCA/WRITE.interface.POF"), "");

  const auto checked = Yavctl("A", {"check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("PCB: " + root + "/A  NOT REACHED: S:\\Nodes\\PCB names the prefix " +
                             root + "/A, which holds node PCA on this computer"),
            std::string::npos)
      << checked.out;
}

TEST_F(ClusterReachTest, CheckFlagsEachSetUpThatCannotDeliver) {
  const auto fine = Yavctl("A", {"check"});
  EXPECT_EQ(fine.status, 0) << fine.out;

  struct Case {
    std::vector<std::string> change;  // yavctl arguments on node A
    const char* finding;
  };
  const Case cases[] = {
      {{"set", "C:\\YAV\\VUROVA.cfg", "FTP Enabled", "0"}, "FTP: OFF"},
      {{"set", "C:\\FileLoc", "WRITE interface", "C:\\YAV\\WRITE.interface.POF"},
       "WRITE inbox C:\\YAV\\WRITE.interface.POF NOT ON THE SHARED DRIVE"},
      {{"remove", "S:\\Nodes\\PCA", "OPEN interface"},
       "OPEN inbox S:\\Inbox\\PCA\\OPEN.interface.POF NOT NAMED IN S:\\Nodes\\PCA"},
      {{"set", "S:\\Nodes\\PCB", "Prefix", "/nowhere/PCB"},
       "PCB: /nowhere/PCB  NOT REACHED: S:\\Nodes\\PCB names the prefix /nowhere/PCB, which is "
       "not on this computer"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Yavctl("A", c.change).status, 0);
    const auto checked = Yavctl("A", {"check"});
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_NE(checked.out.find(c.finding), std::string::npos) << c.finding << "\n" << checked.out;
    // Put it back as init makes it.
    Yavctl("A", {"init", "--share", root + "/share"});
    Yavctl("A", {"set", "C:\\YAV\\VUROVA.cfg", "FTP Enabled", "1"});
    Yavctl("A", {"set", "C:\\FileLoc", "WRITE interface", "S:\\Inbox\\PCA\\WRITE.interface.POF"});
    Yavctl("A", {"set", "S:\\Nodes\\PCB", "Prefix", root + "/B"});
  }
}

// An agent that declines every offer, or whose folder for them is gone,
// cannot take files: check says so, and the offering node hears why.
TEST_F(ClusterReachTest, AMissingAcceptFolderDeclinesWithAReasonTheSenderHears) {
  StartConsole();
  StartAgent("A");
  StartAgent("B", {"--accept-to", "C:\\Incoming"});
  const auto checked = Yavctl("B", {"check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("incoming files accepted to C:\\Incoming\n     THE FOLDER IS MISSING"),
            std::string::npos)
      << checked.out;
  std::ofstream(root + "/A/drive_c/YAV/up.bin") << "payload";
  Yavctl("A", {"post", "FTP", "Upload, C:\\YAV\\up.bin, PCB"});
  EXPECT_TRUE(WaitFor("console.out",
                      "[PCB -> PCA FTP] Download declined, the folder "
                      "C:\\Incoming does not exist, C:\\YAV\\up.bin"))
      << Read("console.out") << Read("B.out");
  EXPECT_TRUE(
      WaitFor("A.out", "PCB declined C:\\YAV\\up.bin: the folder C:\\Incoming does not exist"))
      << Read("A.out");

  const auto declining = Yavctl("A", {"check"});
  EXPECT_NE(declining.out.find("incoming files declined\n     EVERY OFFER IS DECLINED"),
            std::string::npos)
      << declining.out;
}

// A source or node name holding "] " would move the console form's
// delimiters: the answer to it would go to another node's service.
TEST_F(ClusterReachTest, NamesThatWouldRerouteMessagesAreRefused) {
  StartConsole();
  StartAgent("A");
  StartAgent("B");
  const std::string smuggler = "PCA] WRITE:C:\\YAV\\SMUG, smuggled";
  const auto posted = Yavctl("B", {"post", "--source", smuggler, "WRITE", "?"});
  EXPECT_EQ(posted.status, 1);
  EXPECT_NE(posted.err.find("cannot be a computer's name"), std::string::npos) << posted.err;
  EXPECT_EQ(Yavctl("A", {"send", "--source", "PCA\r\nSET SOURCE = PCB", "PCB", "WRITE:?"}).status,
            1);

  // The same names straight into the inboxes, as any program could write them.
  AppendRaw("share/Inbox/PCB/WRITE.interface.POF", "SET SOURCE = " + smuggler + "\r\n?\r\n");
  AppendRaw("share/Inbox/PCB/OPEN.interface.POF", "SET SOURCE = " + smuggler + "\r\n?\r\n");
  std::ofstream(root + "/B/drive_c/YAV/up.bin") << "payload";
  AppendRaw("share/Inbox/PCB/FTP.interface.POF",
            "SET SOURCE = PCA\r\nUpload, C:\\YAV\\up.bin, PCA] WRITE:C:\\YAV\\SMUG2, x\r\n");
  // Then an honest question: once its answer is in, the others were served.
  AppendRaw("share/Inbox/PCB/OPEN.interface.POF", "SET SOURCE = PCA\r\n?\r\n");
  AppendRaw("share/Inbox/PCB/WRITE.interface.POF", "SET SOURCE = PCA\r\n?\r\n");
  EXPECT_TRUE(WaitFor("console.out", "[PCB -> PCA's user] File/program opening service"));
  EXPECT_TRUE(WaitFor("console.out", "[PCB -> PCA's user] YAV Quick ASCII writing service"));
  EXPECT_TRUE(WaitFor("B.err", "FTP upload request from PCA refused: its node name holds"))
      << Read("B.err");
  EXPECT_FALSE(fs::exists(root + "/A/drive_c/YAV/SMUG.txt")) << Read("console.out");
  EXPECT_FALSE(fs::exists(root + "/A/drive_c/YAV/SMUG2.txt")) << Read("console.out");
  EXPECT_EQ(Read("console.out").find("smuggled"), std::string::npos) << Read("console.out");
}

// Text from other nodes can neither add a dated line to Console.log nor
// reach the console's output with a terminal's control characters.
TEST_F(ClusterReachTest, MessagesCannotForgeConsoleLogLines) {
  const std::string forged = "01.01.2020 00:00:00.00| [PCZ] forged";
  AppendRaw("share/ZIZU/PO Input.POF",
            "SET SOURCE = PC\x1b]0;owned\x07\x1b[2JB\r\nDO hello\r\n" + forged + "\r\n");
  AppendRaw("share/ZIZU/PO Input.POF", "SET SOURCE = PCA\r\nDO one\r" + forged + "\r\n");
  AppendRaw("share/ZIZU/PO Input.POF",
            "SET SOURCE = PCA\r\nSENDTO [PCA] User:two\r\n" + forged + "\x1b[1A\r\n");
  const auto console = Yavctl("A", {"console", "--once"});
  ASSERT_EQ(console.status, 0);
  const std::string log = Read("share/ZIZU/Console.log");
  for (const std::string& text : {log, console.out}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
    EXPECT_NE(text.find("hello"), std::string::npos) << text;
    EXPECT_NE(text.find("two"), std::string::npos) << text;
  }
  // Every line of the log is one of its own: dated and ended by CR LF, or
  // an indented continuation.
  std::istringstream lines(log);
  int dated = 0;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r') << line;
    line.pop_back();
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_NE(line.rfind("01.01.2020", 0), 0u) << line;
    if (line.rfind("    ", 0) != 0) ++dated;
  }
  EXPECT_EQ(dated, 3) << log;
}

// check asks the far side whether the relay's key could run anything else.
TEST(ClusterReachSshTest, CheckTellsARelayKeyFromOneThatRunsAnything) {
  if (!test::SshServer::Installed("sshd") || !test::SshServer::Installed("rsync")) {
    GTEST_SKIP() << "needs openssh-server and rsync";
  }
  const std::string root = test::MakeTempDirectory("cluster-reach-ssh");
  {
    test::SshServer server(root + "/ssh");
    ASSERT_TRUE(server.Ready()) << test::ReadFile(root + "/ssh/sshd.log");
    const auto yavctl = [&](const std::string& node, std::vector<std::string> args) {
      args.insert(args.begin(),
                  {YAVCTL_PATH, "--prefix", root + "/" + node, "--run-path", "C:\\YAV"});
      return test::Run(args);
    };
    for (const char* id : {"PC1", "PC2"}) {
      ASSERT_EQ(yavctl(id, {"init", "--id", id, "--share", root + "/share"}).status, 0);
    }
    const std::string address =
        "ssh://" + server.User() + "@127.0.0.1:" + std::to_string(server.Port()) + root + "/PC2";
    ASSERT_EQ(yavctl("PC1", {"set", "S:\\Nodes\\PC2", "Prefix", address}).status, 0);
    // A key that may run anything is not the relay's: the far end does not
    // answer as the relay, and check says what its key's line lacks.
    const auto loose = yavctl("PC1", {"check", "--ssh-config", server.ClientConfig()});
    EXPECT_EQ(loose.status, 1);
    EXPECT_NE(loose.out.find("NOT REACHED"), std::string::npos) << loose.out;
    EXPECT_NE(loose.out.find("relay-serve"), std::string::npos) << loose.out;
    // With the forced command the guide installs, the node is reached and
    // the key runs nothing else.
    server.SetKeyOptions("restrict,command=\"" + std::string(YAVCTL_PATH) + " --prefix " + root +
                         "/PC2 relay-serve\"");
    const auto forced = yavctl("PC1", {"check", "--ssh-config", server.ClientConfig()});
    EXPECT_NE(forced.out.find("PC2: " + address + "  reachable over ssh\n"), std::string::npos)
        << forced.out;
    EXPECT_EQ(forced.out.find("KEY NOT RESTRICTED"), std::string::npos) << forced.out;
  }
  fs::remove_all(root);
}

// A share its user cannot write makes init fail with the reason, and
// nothing is made on it: no node file claims a node the cluster cannot reach.
TEST(ClusterReachShareTest, InitOnAShareItsUserCannotWriteFails) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run yavctl as another user";
  const std::string root = test::MakeTempDirectory("cluster-reach-share");
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(root + "/share");
  fs::create_directories(root + "/PC1");
  ASSERT_EQ(chown((root + "/PC1").c_str(), 65534, 65534), 0);
  const auto made =
      test::Run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                 YAVCTL_PATH, "--prefix", root + "/PC1", "--run-path", "C:\\YAV", "init", "--id",
                 "PC1", "--share", root + "/share"});
  EXPECT_EQ(made.status, 1) << made.out << made.err;
  EXPECT_NE(made.err.find("the shared directory " + root + "/share cannot take files of this user"),
            std::string::npos)
      << made.err;
  EXPECT_TRUE(fs::is_empty(root + "/share"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace yav
