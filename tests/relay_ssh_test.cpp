// The relay's copies to and from a node on another computer, through an
// sshd of the test's own on 127.0.0.1 and the real yavctl and rsync. The
// far end is PC2's "yavctl relay-serve", the forced command of the relay's
// key, as docs/deploy.md installs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "cluster/beneath.h"
#include "cluster/node_address.h"
#include "cluster/remote_copy.h"
#include "platform/drive_map.h"
#include "support/child_process.h"
#include "support/host_files.h"
#include "support/ssh_server.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

class RelayOverSshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipped unless both sshd and rsync are installed.
    if (!test::SshServer::Installed("sshd") || !test::SshServer::Installed("rsync")) {
      GTEST_SKIP() << "needs openssh-server and rsync";
    }
    root_ = test::MakeTempDirectory("yav-relay-ssh");
    server_ = std::make_unique<test::SshServer>(root_ + "/ssh");
    // If the server fails to start, its log is printed.
    ASSERT_TRUE(server_->Ready()) << test::ReadFile(root_ + "/ssh/sshd.log");
    for (const char* id : {"PC1", "PC2"}) {
      ASSERT_EQ(Yavctl(id, {"init", "--id", id, "--share", root_ + "/share"}).status, 0);
    }
    fs::create_directories(root_ + "/PC1/drive_c/Out");
    fs::create_directories(root_ + "/PC1/drive_c/Back");
    fs::create_directories(root_ + "/PC2/drive_c/In");
    // The far end is set up last, once PC2's prefix exists.
    ServeFarEnd();
  }

  // The relay's key on PC2's computer: it runs relay-serve on PC2's prefix
  // and nothing else.
  std::string ServeCommand() const {
    // The run path is in single quotes because a forced command is run through the user's shell on
    // the far side, and the quotes keep its backslash.
    return std::string(YAVCTL_PATH) + " --prefix " + root_ +
           "/PC2 --run-path 'C:\\YAV' relay-serve";
  }
  // restrict turns off ssh's forwarding and terminal features for the key. command= runs
  // relay-serve whatever command the client asks for.
  void ServeFarEnd() { server_->SetKeyOptions("restrict,command=\"" + ServeCommand() + "\""); }

  void TearDown() override {
    // The server is stopped before its folder under root_ is removed.
    server_.reset();
    // root_ is empty when SetUp skipped the test before making it.
    if (!root_.empty()) fs::remove_all(root_);
  }

  test::RunResult Yavctl(const std::string& node, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {YAVCTL_PATH, "--prefix", root_ + "/" + node, "--run-path", "C:\\YAV"});
    return test::Run(arguments);
  }

  // PC2's node file: reached over ssh at port, as user (default: ours).
  void PointAtPc2(int port, const std::string& user = "") {
    const std::string who = user.empty() ? server_->User() : user;
    // root_ is an absolute path, so it becomes the address's path after the port.
    const std::string address =
        "ssh://" + who + "@127.0.0.1:" + std::to_string(port) + root_ + "/PC2";
    // Writes PC2's node file on PC1's S: drive; every later relay run reads the address from
    // there.
    ASSERT_EQ(Yavctl("PC1", {"set", "S:\\Nodes\\PC2", "Prefix", address}).status, 0);
  }

  test::RunResult RelayOnce() {
    // Uses the test server's client config in place of the user's own ssh settings.
    return Yavctl("PC1", {"relay", "--once", "--ssh-config", server_->ClientConfig()});
  }

  // Lists the entries in PC1's request folder, both waiting and set aside.
  std::vector<std::string> Requests() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ + "/PC1/drive_c/YAV/TAVO_COMM")) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  // The requests still waiting (numbered) and those set aside.
  std::vector<std::string> Waiting() {
    std::vector<std::string> names;
    for (const std::string& name : Requests()) {
      // A name without a dot is a numbered request still waiting; anything renamed carries a dot.
      if (name.find('.') == std::string::npos) names.push_back(name);
    }
    return names;
  }
  std::vector<std::string> SetAside() {
    std::vector<std::string> names;
    for (const std::string& name : Requests()) {
      if (name.find(".refused") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  // Every file under directory with its bytes (symlinks as their target),
  // but the node's own run path.
  static std::map<std::string, std::string> Snapshot(const std::string& directory) {
    // Symlinks are recorded by their target and not followed, and anything that is neither a file
    // nor a folder is marked as "<other>".
    std::map<std::string, std::string> files;
    for (auto entry = fs::recursive_directory_iterator(directory);
         entry != fs::recursive_directory_iterator(); ++entry) {
      // The node's YAV run folder changes with every run, so it is skipped and not descended into.
      if (entry->path().filename() == "YAV") {
        entry.disable_recursion_pending();
        continue;
      }
      const std::string path = entry->path().string();
      if (entry->is_symlink()) {
        files[path] = "-> " + fs::read_symlink(entry->path()).string();
      } else if (entry->is_regular_file()) {
        files[path] = test::ReadFile(path);
      } else {
        files[path] = entry->is_directory() ? "<folder>" : "<other>";
      }
    }
    return files;
  }

  std::string root_;
  std::unique_ptr<test::SshServer> server_;
};

// 20 MB holding every byte value, in an order rsync cannot guess.
std::string EveryByteValue() {
  // 20 << 20 is 20971520 bytes, large enough for rsync to print a progress line.
  std::string bytes(20 << 20, '\0');
  std::mt19937 random(5);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The first 256 bytes are 0 to 255 in order, so every value appears at least once; the rest
    // come from seed 5.
    bytes[i] = static_cast<char>(i < 256 ? i : random() & 0xFF);
  }
  return bytes;
}

TEST_F(RelayOverSshTest, CopiesToARemoteNodeAndBackByteForByte) {
  PointAtPc2(server_->Port());
  const std::string bytes = EveryByteValue();
  std::ofstream(root_ + "/PC1/drive_c/Out/big.bin", std::ios::binary) << bytes;

  // tavo upload only queues a request; RelayOnce carries it out.
  ASSERT_EQ(Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\big.bin", "C:\\In\\big.bin"}).status,
            0);
  const test::RunResult up = RelayOnce();
  EXPECT_NE(up.out.find("copied PC1:C:\\Out\\big.bin to PC2:C:\\In\\big.bin"), std::string::npos)
      << up.out << up.err;
  EXPECT_NE(up.out.find("100%"), std::string::npos) << "a progress line for a large file";
  EXPECT_TRUE(test::ReadFile(root_ + "/PC2/drive_c/In/big.bin") == bytes);
  // Written under a temporary name and renamed: nothing else is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/PC2/drive_c/In"), {}), 1);
  // A completed request is removed from the request folder.
  EXPECT_TRUE(Requests().empty());

  ASSERT_EQ(
      Yavctl("PC1", {"tavo", "download", "PC2", "C:\\In\\big.bin", "C:\\Back\\big.bin"}).status, 0);
  const test::RunResult down = RelayOnce();
  EXPECT_NE(down.out.find("copied PC2:C:\\In\\big.bin to PC1:C:\\Back\\big.bin"), std::string::npos)
      << down.out << down.err;
  EXPECT_TRUE(test::ReadFile(root_ + "/PC1/drive_c/Back/big.bin") == bytes);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(RelayOverSshTest, FailedTransportIsReportedAndTheRequestKept) {
  // FreePort gives a port with nothing listening, so the ssh connection fails.
  PointAtPc2(test::SshServer::FreePort());
  std::ofstream(root_ + "/PC1/drive_c/Out/a.txt") << "hello\n";
  ASSERT_EQ(Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\a.txt", "C:\\In\\a.txt"}).status, 0);
  const auto before = Requests();
  ASSERT_EQ(before.size(), 1u);

  const test::RunResult failed = RelayOnce();
  EXPECT_NE(failed.out.find("could not copy PC1:C:\\Out\\a.txt to PC2:C:\\In\\a.txt"),
            std::string::npos)
      << failed.out;
  EXPECT_NE(failed.out.find("request kept"), std::string::npos) << failed.out;
  // The same request names remain, so a failed transport neither consumes nor sets aside the
  // request.
  EXPECT_EQ(Requests(), before);
  EXPECT_FALSE(fs::exists(root_ + "/PC2/drive_c/In/a.txt"));
  // check exits with status 1 and lists PC2's address as not reached.
  const auto unreached = Yavctl("PC1", {"check", "--ssh-config", server_->ClientConfig()});
  EXPECT_EQ(unreached.status, 1);
  EXPECT_NE(unreached.out.find("PC2: ssh://"), std::string::npos) << unreached.out;
  EXPECT_NE(unreached.out.find("NOT REACHED"), std::string::npos) << unreached.out;

  // Once the node is reachable, the kept request goes through.
  PointAtPc2(server_->Port());
  // With the node file pointing at the real port again, check reports PC2 as reachable.
  const auto reached = Yavctl("PC1", {"check", "--ssh-config", server_->ClientConfig()});
  EXPECT_EQ(reached.out.find("NOT REACHED"), std::string::npos) << reached.out;
  EXPECT_NE(reached.out.find("reachable over ssh"), std::string::npos) << reached.out;
  const test::RunResult retried = RelayOnce();
  EXPECT_NE(retried.out.find("copied"), std::string::npos) << retried.out;
  EXPECT_EQ(test::ReadFile(root_ + "/PC2/drive_c/In/a.txt"), "hello\n");
  EXPECT_TRUE(Requests().empty());
}

TEST_F(RelayOverSshTest, AnAddressThatCouldPassAsAnOptionIsRefused) {
  const std::string marker = root_ + "/ran";
  // A user that ssh could take as an option, and a user with a space. Each is written to the node
  // file and tried with a new upload.
  for (const std::string& user : {"-oProxyCommand=touch " + marker, std::string("a b")}) {
    PointAtPc2(server_->Port(), user);
    std::ofstream(root_ + "/PC1/drive_c/Out/a.txt") << "hello\n";
    ASSERT_EQ(Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\a.txt", "C:\\In\\a.txt"}).status,
              0);
    const test::RunResult refused = RelayOnce();
    // Both are refused as a bad node address.
    EXPECT_NE(refused.out.find("node address"), std::string::npos) << refused.out;
  }
  // A path that climbs out of the remote node's drive is refused there.
  PointAtPc2(server_->Port());
  // The path climbs out of PC2's drive and is refused by the far end's own check.
  ASSERT_EQ(
      Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\a.txt", "C:\\..\\..\\escaped.txt"}).status,
      0);
  const test::RunResult climbed = RelayOnce();
  EXPECT_NE(climbed.out.find("out of its drive"), std::string::npos) << climbed.out;
  EXPECT_FALSE(fs::exists(root_ + "/escaped.txt"));
  // All three requests were set aside: two for their addresses and one for the climb. None was
  // kept as it would be for an unreachable node.
  EXPECT_TRUE(Waiting().empty());
  EXPECT_EQ(SetAside().size(), 3u);
  // The missing marker file shows the ProxyCommand text never ran.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(root_ + "/PC2/drive_c/In/a.txt"));
}

// Names that a shell, rsync or ssh could read as patterns, words, quotes or
// options, each with the files a pattern would match beside it.
const struct {
  // The exact file name that must arrive.
  const char* name;
  // Files that a glob, word split or brace expansion of the name would reach; their contents must
  // stay unchanged.
  std::vector<const char*> decoys;
} kHostileNames[] = {
    {"a[1].txt", {"a1.txt"}},
    {"star*", {"star", "starfish"}},
    {"q?", {"qx", "q1"}},
    {"two  words.txt", {"two", "words.txt"}},
    {"it's \"quoted\" `id` $(id).txt", {}},
    {"-e.txt", {}},
    {"--rsync-path=touch", {"touch"}},
    {"semi;colon&amp|pipe>out", {"out"}},
    {"caf\xe9 \xff\xfe.bin", {}},
    {"back~slash{1,2}", {"back~slash1", "back~slash2"}},
};

// All names are uploaded in one relay run, then downloaded in a second, and both trees are
// compared entry by entry.
TEST_F(RelayOverSshTest, EveryNameTravelsAsExactlyThatFileBothWays) {
  PointAtPc2(server_->Port());
  const std::string pc1 = root_ + "/PC1/drive_c";
  const std::string pc2 = root_ + "/PC2/drive_c";
  for (const auto& hostile : kHostileNames) {
    // Each file's content names it, so a copy that landed under the wrong name would not match.
    std::ofstream(pc1 + "/Out/" + hostile.name) << "payload of " << hostile.name;
    // Decoys go in both receiving folders, PC2's In and PC1's Back.
    for (const char* decoy : hostile.decoys) {
      std::ofstream(pc2 + "/In/" + decoy) << "decoy " << decoy;
      std::ofstream(pc1 + "/Back/" + decoy) << "decoy " << decoy;
    }
  }
  // Snapshots of the decoys before any copy; the expected maps extend them.
  const auto decoysIn = Snapshot(pc2 + "/In");
  const auto decoysBack = Snapshot(pc1 + "/Back");
  for (const auto& hostile : kHostileNames) {
    const std::string name = hostile.name;
    ASSERT_EQ(
        Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\" + name, "C:\\In\\" + name}).status, 0);
  }
  const test::RunResult up = RelayOnce();
  EXPECT_TRUE(Requests().empty()) << up.out << up.err;
  auto expectedIn = decoysIn;
  auto expectedBack = decoysBack;
  for (const auto& hostile : kHostileNames) {
    const std::string name = hostile.name;
    expectedIn[pc2 + "/In/" + name] = "payload of " + name;
    // Downloads are queued only after the upload run, since they read the files that run put on
    // PC2.
    ASSERT_EQ(
        Yavctl("PC1", {"tavo", "download", "PC2", "C:\\In\\" + name, "C:\\Back\\" + name}).status,
        0);
    expectedBack[pc1 + "/Back/" + name] = "payload of " + name;
  }
  // Exactly the named files arrived: no decoy changed, no folder was made.
  EXPECT_EQ(Snapshot(pc2 + "/In"), expectedIn) << up.out << up.err;
  // The second run performs only the downloads.
  const test::RunResult down = RelayOnce();
  EXPECT_TRUE(Requests().empty()) << down.out << down.err;
  EXPECT_EQ(Snapshot(pc1 + "/Back"), expectedBack) << down.out << down.err;
  // No file named touch appeared directly in PC2's prefix.
  EXPECT_FALSE(fs::exists(root_ + "/PC2/touch"));
}

// The transport itself carries names no request line can hold.
TEST_F(RelayOverSshTest, TheTransportCarriesLineBreaksAndControlBytesInNames) {
  PointAtPc2(server_->Port());
  std::string error;
  // The address path here is not PC2's prefix; the copies still land in PC2's drive through the
  // key's forced command.
  const auto remote = ParseSshAddress(
      "ssh://" + server_->User() + "@127.0.0.1:" + std::to_string(server_->Port()) + "/unused",
      error);
  ASSERT_TRUE(remote) << error;
  // PC1's drive map, used directly since these copies bypass the request files.
  const DriveMap pc1(root_ + "/PC1");
  for (const std::string& name :
       std::vector<std::string>{"new\nline.txt", "tab\tcr\r.txt", "\x1b[31mred"}) {
    std::ofstream(root_ + "/PC1/drive_c/Out/" + name) << "bytes of " << name;
    // The decoy "new" is what a name cut at the newline would reach; it must still read "decoy" at
    // the end.
    std::ofstream(root_ + "/PC2/drive_c/In/new") << "decoy";
    // The upload sends an already opened descriptor, with an empty name.
    OpenedSource source = OpenSourceBeneath(pc1, "C:\\Out\\" + name);
    ASSERT_EQ(source.problem, "");
    const CopyOutcome up =
        RunRemoteCopy({CopyDirection::kToRemote, *remote, "PC2", "C:\\In\\" + name,
                       source.file.get(), "", server_->ClientConfig(), false});
    EXPECT_TRUE(up.done) << up.problem;
    EXPECT_EQ(test::ReadFile(root_ + "/PC2/drive_c/In/" + name), "bytes of " + name);
    // The download writes into a held folder under back.name.
    OpenedDestination back = OpenDestinationBeneath(pc1, "C:\\Back\\" + name);
    ASSERT_EQ(back.problem, "");
    const CopyOutcome down =
        RunRemoteCopy({CopyDirection::kFromRemote, *remote, "PC2", "C:\\In\\" + name,
                       back.folder.get(), back.name, server_->ClientConfig(), false});
    EXPECT_TRUE(down.done) << down.problem;
    EXPECT_EQ(test::ReadFile(root_ + "/PC1/drive_c/Back/" + name), "bytes of " + name);
    EXPECT_EQ(test::ReadFile(root_ + "/PC2/drive_c/In/new"), "decoy");
  }
}

// Symlinks out of the drives on the far end and on this one, a source of
// the wrong kind on either end, a folder swapped for a symlink after the
// offer: each copy is refused with its reason and set aside, nothing
// arrives and nothing outside changes.
TEST_F(RelayOverSshTest, SymlinksAndFilesOfOtherKindsAreRefusedOnEitherEnd) {
  // Each case queues one request, all in a single relay run, and every one must be refused with
  // its listed reason.
  PointAtPc2(server_->Port());
  const std::string outside = root_ + "/outside";
  fs::create_directories(outside);
  std::ofstream(outside + "/secret") << "outside secret";
  std::ofstream(outside + "/victim.txt") << "outside victim";
  // Both nodes get the same fixtures, so a case can fail on either end: a folder link out, a
  // relative link out, a folder, a FIFO, a file and a link to that file.
  for (const char* node : {"PC1", "PC2"}) {
    const std::string c = root_ + "/" + node + "/drive_c";
    fs::create_directory_symlink(outside, c + "/LINKED");
    // From drive_c, "../../outside" resolves through the node's prefix to root_/outside.
    fs::create_directory_symlink("../../outside", c + "/UP");
    fs::create_directories(c + "/Folder");
    mkfifo((c + "/pipe").c_str(), 0600);
    std::ofstream(c + "/inside.txt") << "inside";
    fs::create_symlink("inside.txt", c + "/link.txt");
  }
  // Offered from a folder that is swapped for a symlink before the relay runs.
  fs::create_directories(root_ + "/PC1/drive_c/Swap");
  std::ofstream(root_ + "/PC1/drive_c/Swap/secret") << "offered";
  const struct {
    const char* verb;
    const char* from;
    const char* to;
    const char* reason;
  } cases[] = {
      {"upload", "C:\\inside.txt", "C:\\LINKED\\victim.txt", "out of its drive"},
      {"upload", "C:\\inside.txt", "C:\\UP\\victim.txt", "out of its drive"},
      {"upload", "C:\\inside.txt", "C:\\Folder", "a folder"},
      {"upload", "C:\\inside.txt", "C:\\pipe", "a FIFO"},
      {"upload", "C:\\inside.txt", "C:\\link.txt", "a symlink"},
      {"upload", "C:\\LINKED\\secret", "C:\\In\\a", "out of its drive"},
      {"upload", "C:\\Folder", "C:\\In\\b", "a folder"},
      {"upload", "C:\\pipe", "C:\\In\\c", "a FIFO"},
      {"upload", "C:\\link.txt", "C:\\In\\d", "a symlink"},
      {"upload", "C:\\Swap\\secret", "C:\\In\\e", "out of its drive"},
      {"download", "C:\\LINKED\\secret", "C:\\Back\\f", "out of its drive"},
      {"download", "C:\\UP\\secret", "C:\\Back\\g", "out of its drive"},
      {"download", "C:\\Folder", "C:\\Back\\h", "a folder"},
      {"download", "C:\\pipe", "C:\\Back\\i", "a FIFO"},
      {"download", "C:\\link.txt", "C:\\Back\\j", "a symlink"},
      {"download", "C:\\inside.txt", "C:\\LINKED\\victim.txt", "out of its drive"},
      {"download", "C:\\inside.txt", "C:\\pipe", "a FIFO"},
  };
  // Requests are numbered in the order of the cases, and the reasons are checked in that order
  // below.
  for (const auto& c : cases) {
    ASSERT_EQ(Yavctl("PC1", {"tavo", c.verb, "PC2", c.from, c.to}).status, 0);
  }
  // Swap is replaced by a link out only after its upload was queued.
  fs::rename(root_ + "/PC1/drive_c/Swap", root_ + "/PC1/drive_c/Swapped");
  fs::create_directory_symlink(outside, root_ + "/PC1/drive_c/Swap");
  // Snapshots of outside, PC1's Back and all of PC2's drive; none may change.
  const auto outsideBefore = Snapshot(outside);
  const auto pc1Before = Snapshot(root_ + "/PC1/drive_c/Back");
  const auto pc2Before = Snapshot(root_ + "/PC2/drive_c");

  const test::RunResult run = RelayOnce();
  EXPECT_EQ(Snapshot(outside), outsideBefore);
  EXPECT_EQ(Snapshot(root_ + "/PC1/drive_c/Back"), pc1Before);
  EXPECT_EQ(Snapshot(root_ + "/PC2/drive_c"), pc2Before);
  EXPECT_TRUE(Waiting().empty()) << run.out;
  // One set-aside request per case, with nothing left waiting.
  EXPECT_EQ(SetAside().size(), std::size(cases)) << run.out;
  std::istringstream lines(run.out);
  std::string line;
  std::size_t index = 0;
  // The "could not copy" lines must name each case's source and reason in request order, one line
  // per case.
  while (std::getline(lines, line)) {
    if (line.find("could not copy") == std::string::npos) continue;
    ASSERT_LT(index, std::size(cases)) << run.out;
    const auto& c = cases[index++];
    EXPECT_NE(line.find(c.from), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    // These refusals set the request aside rather than keeping it for a retry.
    EXPECT_EQ(line.find("request kept"), std::string::npos) << line;
  }
  EXPECT_EQ(index, std::size(cases)) << run.out;
}

// The relay's key does what the relay needs and nothing else: no shell, no
// other rsync, no path outside the drives whatever a client asks.
TEST_F(RelayOverSshTest, TheRelaysKeyServesTheRelayOnly) {
  const std::string marker = root_ + "/ran";
  std::ofstream(root_ + "/outside.txt") << "outside";
  // Runs one raw ssh command with the relay's key. The forced command sees it as the request and
  // decides what to do.
  const auto ssh = [&](const std::string& command) {
    return test::Run({"/usr/bin/ssh", "-F", server_->ClientConfig(), "-p",
                      std::to_string(server_->Port()), "-o", "BatchMode=yes", "127.0.0.1",
                      command});
  };
  for (const std::string& command :
       {"touch " + marker, "rsync --server --sender -LIe.LsfxCIvu . " + root_ + "/outside.txt",
        "yav-relay --server --sender -LIe.LsfxCIvu . " + root_ + "/outside.txt",
        // -r, --delete, a second path, a path that is not the relay's form
        std::string("yav-relay --server --sender -rLIe.LsfxCIvu . 433a5c"),
        std::string("yav-relay --server --delete -Ie.LsfxCIvu . 433a5c496e"),
        std::string("yav-relay --server -Ie.LsfxCIvu . 433a5c496e 433a5c"),
        // the sender without -L would send the descriptor's link itself
        std::string("yav-relay --server --sender -Ie.LsfxCIvu . 433a5c696e736964652e747874"),
        std::string("yav-relay check-send C:\\inside.txt")}) {
    const test::RunResult result = ssh(command);
    // Every one of these commands must end with a nonzero status.
    EXPECT_NE(result.status, 0) << command;
    // No output may carry the word "outside", so no outside content was sent back.
    EXPECT_EQ(result.out.find("outside"), std::string::npos) << command;
  }
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(test::ReadFile(root_ + "/outside.txt"), "outside");
  // Only the probe succeeds, answering as PC2.
  const test::RunResult probe = ssh("yav-relay probe");
  EXPECT_EQ(probe.status, 0);
  EXPECT_EQ(probe.out, "yav-relay node PC2\n");

  // A node file that leads to another node's key is refused and kept.
  PointAtPc2(server_->Port());
  // The same server and key, but recorded as PC7's address. The relay reports another node and
  // keeps the request.
  ASSERT_EQ(Yavctl("PC1", {"set", "S:\\Nodes\\PC7", "Prefix",
                           "ssh://" + server_->User() +
                               "@127.0.0.1:" + std::to_string(server_->Port()) + "/elsewhere"})
                .status,
            0);
  std::ofstream(root_ + "/PC1/drive_c/Out/a.txt") << "hello\n";
  ASSERT_EQ(Yavctl("PC1", {"tavo", "upload", "PC7", "C:\\Out\\a.txt", "C:\\In\\a.txt"}).status, 0);
  const test::RunResult wrongNode = RelayOnce();
  EXPECT_NE(wrongNode.out.find("another node"), std::string::npos) << wrongNode.out;
  EXPECT_NE(wrongNode.out.find("request kept"), std::string::npos) << wrongNode.out;
  EXPECT_FALSE(fs::exists(root_ + "/PC2/drive_c/In/a.txt"));

  // A key without the forced command: the far end does not answer as the
  // relay, and the request waits for the administrator.
  server_->SetKeyOptions("restrict");
  ASSERT_EQ(Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\a.txt", "C:\\In\\a.txt"}).status, 0);
  const test::RunResult unserved = RelayOnce();
  EXPECT_NE(unserved.out.find("forced command"), std::string::npos) << unserved.out;
  // Two requests wait: the kept PC7 upload and this one.
  EXPECT_EQ(Waiting().size(), 2u) << unserved.out;
  EXPECT_FALSE(fs::exists(root_ + "/PC2/drive_c/In/a.txt"));
}

// Scans /proc for a process whose stat gives the parent pid and the name. Entries without a
// readable stat or without parentheses are skipped. Returns the first match, or -1 if none.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = test::ReadFile(entry.path().string() + "/stat");
    // The name sits in parentheses and may itself hold ')' or spaces, so the last ')' ends it.
    const std::size_t close = stat.rfind(')');
    const std::size_t open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    // close + 2 skips ") ", leaving the state letter and then the parent pid.
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

// A transfer that hangs at the far end, its rsync killed: the relay says
// so and keeps the request; the next run copies it.
TEST_F(RelayOverSshTest, AKilledRsyncIsReportedWithItsSignalAndTheRequestKept) {
  PointAtPc2(server_->Port());
  // The far end answers the check, then never starts rsync's server.
  const std::string hang = root_ + "/hang.sh";
  // Any command with --server is swallowed by cat and never finishes; probe and check commands
  // still reach the real relay-serve.
  std::ofstream(hang) << "case \"$SSH_ORIGINAL_COMMAND\" in\n"
                      << "  *--server*) exec cat >/dev/null ;;\n"
                      << "esac\nexec " << ServeCommand() << "\n";
  server_->SetKeyOptions("restrict,command=\"/bin/sh " + hang + "\"");
  std::ofstream(root_ + "/PC1/drive_c/Out/a.txt") << "hello\n";
  ASSERT_EQ(Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\a.txt", "C:\\In\\a.txt"}).status, 0);
  // The relay runs in the background with its output in relay.out, so the test can find its rsync
  // child and kill it.
  test::ChildProcess relay({YAVCTL_PATH, "--prefix", root_ + "/PC1", "--run-path", "C:\\YAV",
                            "relay", "--once", "--ssh-config", server_->ClientConfig()},
                           root_ + "/relay.out");
  pid_t rsync = -1;
  // The loop polls until the relay has an rsync child, keeping its pid for the kill.
  ASSERT_TRUE(test::WaitUntil([&] { return (rsync = ChildNamed(relay.Pid(), "rsync")) > 0; }, 60));
  kill(rsync, SIGKILL);
  // The relay itself still exits with status 0 after its rsync is killed.
  ASSERT_EQ(relay.WaitUpTo(60), 0);
  const std::string out = test::ReadFile(root_ + "/relay.out");
  EXPECT_NE(out.find("killed by signal 9"), std::string::npos) << out;
  // The failure is reported by its signal, not as an ssh exit status of 255.
  EXPECT_EQ(out.find("exit 255"), std::string::npos) << out;
  EXPECT_NE(out.find("request kept"), std::string::npos) << out;
  EXPECT_EQ(Waiting().size(), 1u);
  EXPECT_FALSE(fs::exists(root_ + "/PC2/drive_c/In/a.txt"));

  // The real forced command is restored, so the kept request is copied on the next run.
  ServeFarEnd();
  const test::RunResult retried = RelayOnce();
  EXPECT_EQ(test::ReadFile(root_ + "/PC2/drive_c/In/a.txt"), "hello\n") << retried.out;
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace yav
