// The relay keeps to the drives of the nodes it copies between: paths are
// opened beneath their drive in one step, only regular files are copied,
// node IDs and node files are checked before anything is written through
// them. Real symlinks, FIFOs and folder swaps; the bytes that arrive and
// the files outside are checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "cluster/beneath.h"
#include "cluster/node_address.h"
#include "cluster/node_directory.h"
#include "cluster/piece_copy.h"
#include "cluster/relay_serve.h"
#include "cluster/relay_wire.h"
#include "cluster/remote_copy.h"
#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

// A prefix of the test's own whose C: is drive_c, and a folder outside it.
class BeneathTest : public ::testing::Test {
 protected:
  // Builds a node prefix whose dosdevices/c: link makes drive_c its C:, then fills that drive with
  // one entry of each kind the cases below need. Absolute and Relative are folder links that leave
  // the drive. InsideLink is a folder link that stays on it. final-link.txt is a link to a file,
  // and pipe is a FIFO.
  void SetUp() override {
    root_ = test::MakeTempDirectory("yav-beneath");
    c_ = root_ + "/node/drive_c";
    fs::create_directories(c_ + "/Sub");
    fs::create_directories(root_ + "/node/dosdevices");
    // The link target is relative to dosdevices, so "../drive_c" resolves to node/drive_c.
    fs::create_directory_symlink("../drive_c", root_ + "/node/dosdevices/c:");
    fs::create_directories(root_ + "/outside");
    std::ofstream(root_ + "/outside/secret") << "outside secret";
    std::ofstream(c_ + "/Sub/file.txt") << "inside";
    fs::create_directory_symlink(root_ + "/outside", c_ + "/Absolute");
    // Resolved from drive_c, "../../outside" climbs through node to root_ and lands on the same
    // outside folder as the absolute link above.
    fs::create_directory_symlink("../../outside", c_ + "/Relative");
    fs::create_directory_symlink("Sub", c_ + "/InsideLink");
    fs::create_symlink("Sub/file.txt", c_ + "/final-link.txt");
    // The cases expect this FIFO to be refused by its kind, not read from or written to.
    mkfifo((c_ + "/pipe").c_str(), 0600);
    // The map is made after the dosdevices link exists, from the prefix root_/node rather than
    // from the drive folder.
    drives_ = std::make_unique<DriveMap>(root_ + "/node");
  }
  void TearDown() override { fs::remove_all(root_); }

  // root_ is the temporary folder that TearDown removes whole; c_ is the folder that C: maps to.
  std::string root_, c_;
  std::unique_ptr<DriveMap> drives_;
};

// Reads the whole file through the descriptor and returns what was read when pread gives 0 at end
// of file or -1 on error.
std::string ReadDescriptor(const Descriptor& file) {
  std::string bytes;
  char piece[4096];
  // pread takes its offset from the bytes gathered so far, so reading starts at 0 whatever the
  // descriptor's own position is, and that position is left unchanged; after one full piece the
  // next read starts at 4096.
  for (ssize_t got; (got = pread(file.get(), piece, sizeof piece, bytes.size())) > 0;) {
    bytes.append(piece, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Each path goes through the drive map. A problem is matched as a substring because the message
// may carry more than the listed reason.
TEST_F(BeneathTest, OnlyARegularFileInsideTheDriveIsOpenedAsASource) {
  const struct {
    const char* path;
    const char* problem;  // part of the reason; "" when it opens
  } cases[] = {
      {"C:\\Sub\\file.txt", ""},
      {"c:/Sub//file.txt", ""},
      {"C:\\InsideLink\\file.txt", ""},  // a symlink that stays on the drive
      {"C:\\..\\..\\outside\\secret", "out of its drive"},
      {"C:\\Sub\\..\\..\\..\\outside\\secret", "out of its drive"},
      {"C:\\Absolute\\secret", "out of its drive"},
      {"C:\\Relative\\secret", "out of its drive"},
      {"C:\\final-link.txt", "a symlink"},
      {"C:\\Sub", "a folder"},
      {"C:\\", "a folder"},
      {"C:\\pipe", "a FIFO"},
      {"C:\\missing", "no such file"},
      {"C:\\Sub\\file.txt\\below", "not a folder"},
      {"Q:\\Sub\\file.txt", "not mapped"},
      {"\\\\server\\share\\file.txt", "no drive letter"},
  };
  for (const auto& c : cases) {
    const OpenedSource source = OpenSourceBeneath(*drives_, c.path);
    // The three paths that must open are spelled differently: backslashes; a lowercase drive
    // letter with forward slashes and a doubled separator; a folder link that stays on the drive.
    // Each must reach Sub/file.txt and read "inside".
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(source.problem, "") << c.path;
      EXPECT_EQ(ReadDescriptor(source.file), "inside") << c.path;
    } else {
      EXPECT_NE(source.problem.find(c.problem), std::string::npos)
          << c.path << ": " << source.problem;
      // A refusal hands back no usable descriptor, so nothing can be read through it by mistake.
      EXPECT_FALSE(source.file.ok()) << c.path;
    }
  }
}

// A destination opens as a held folder plus a file name in it. An existing regular file is
// accepted because it will be replaced. A trailing separator and a final ".." are refused because
// neither names a file in a folder.
TEST_F(BeneathTest, ADestinationIsAFileNameInAFolderOfTheDrive) {
  const struct {
    const char* path;
    const char* problem;
  } cases[] = {
      {"C:\\Sub\\new.txt", ""},
      {"C:\\Sub\\file.txt", ""},  // an old file is replaced
      {"C:\\InsideLink\\new.txt", ""},
      {"C:\\Absolute\\planted", "out of its drive"},
      {"C:\\Relative\\planted", "out of its drive"},
      {"C:\\..\\planted", "out of its drive"},
      {"C:\\final-link.txt", "a symlink"},
      {"C:\\Sub", "a folder"},
      {"C:\\Sub\\", "a folder"},
      {"C:\\pipe", "a FIFO"},
      {"C:\\Sub\\..", "names a folder"},
      {"C:\\Missing\\new.txt", "no such file"},
  };
  for (const auto& c : cases) {
    const OpenedDestination destination = OpenDestinationBeneath(*drives_, c.path);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(destination.problem, "") << c.path;
      // Only the folder descriptor is checked here; writing through it is tested below.
      EXPECT_TRUE(destination.folder.ok()) << c.path;
    } else {
      EXPECT_NE(destination.problem.find(c.problem), std::string::npos)
          << c.path << ": " << destination.problem;
    }
  }
}

// The folders are held by their descriptors: swapping either for a symlink
// out of the drive after the open changes neither what is read nor where
// it is written.
TEST_F(BeneathTest, FoldersSwappedForSymlinksAfterTheOpenLeadNowhereElse) {
  // Fresh folders are used so that swapping them leaves the fixture's other entries in place.
  fs::create_directories(c_ + "/From");
  fs::create_directories(c_ + "/To");
  std::ofstream(c_ + "/From/secret") << "offered";
  OpenedSource source = OpenSourceBeneath(*drives_, "C:\\From\\secret");
  OpenedDestination destination = OpenDestinationBeneath(*drives_, "C:\\To\\secret");
  // Joining the two problems checks that both opened. This is an ASSERT because the rest depends
  // on the held descriptors.
  ASSERT_EQ(source.problem + destination.problem, "");
  // Each folder is renamed to .old and a link to outside takes its old name. The held descriptors
  // still refer to the renamed folders.
  for (const char* folder : {"/From", "/To"}) {
    fs::rename(c_ + folder, c_ + folder + ".old");
    fs::create_directory_symlink(root_ + "/outside", c_ + folder);
  }
  // The copy is given only descriptors and a name, no path, so the swap cannot redirect it.
  const PieceCopyOutcome copied = CopyIntoFolder(source.file, destination.folder, destination.name);
  EXPECT_TRUE(copied.done) << copied.problem;
  // 7 is the length of "offered".
  EXPECT_EQ(copied.bytes, 7u);
  EXPECT_EQ(test::ReadFile(c_ + "/To.old/secret"), "offered");
  EXPECT_EQ(test::ReadFile(root_ + "/outside/secret"), "outside secret");
  // outside still holds only its one file, so no temporary file was made there either.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/outside"), {}), 1);
}

TEST_F(BeneathTest, APieceCopyIsExactAndLeavesOnlyTheDestination) {
  // Several pieces and an odd rest, every byte value, over a longer old file.
  std::string bytes(3 * kCopyPieceBytes + 12345, '\0');
  // The fixed seed 7 makes the content the same on every run.
  std::mt19937 random(7);
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  // Binary mode keeps every byte as it is.
  std::ofstream(c_ + "/Sub/big.bin", std::ios::binary) << bytes;
  // The source has mode 0640, with no group write. The check at the end expects the new file to
  // lack group write as well.
  chmod((c_ + "/Sub/big.bin").c_str(), 0640);
  fs::create_directories(c_ + "/Out");
  // The old destination is 5 pieces of 'x', longer than the 3 pieces plus 12345 bytes being
  // copied, so any tail left over would break the equality below.
  std::ofstream(c_ + "/Out/big.bin") << std::string(5 * kCopyPieceBytes, 'x');
  const OpenedSource source = OpenSourceBeneath(*drives_, "C:\\Sub\\big.bin");
  const OpenedDestination destination = OpenDestinationBeneath(*drives_, "C:\\Out\\big.bin");
  const PieceCopyOutcome copied = CopyIntoFolder(source.file, destination.folder, destination.name);
  ASSERT_TRUE(copied.done) << copied.problem;
  EXPECT_EQ(copied.bytes, bytes.size());
  // Compared with == inside EXPECT_TRUE, so a failure does not print both multi-megabyte strings.
  EXPECT_TRUE(test::ReadFile(c_ + "/Out/big.bin") == bytes);
  // A single entry shows no temporary or leftover file stayed beside the copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(c_ + "/Out"), {}), 1);
  EXPECT_EQ(fs::status(c_ + "/Out/big.bin").permissions() & fs::perms::group_write,
            fs::perms::none);
}

// The accepted IDs use letters, digits, hyphens, dots and spaces. The refused ones include the
// empty name, dot names, both separators, "a..b", control bytes, DEL, an escape sequence and
// square brackets.
TEST(NodeIdTest, OnlyPlainNamesAreNodeIds) {
  for (const char* id : {"PC1", "pc-2", "Node.7", "0.0.0.0", "A B"}) {
    EXPECT_TRUE(IsNodeId(id)) << id;
  }
  // The length 4 keeps the embedded zero byte inside the string; a plain literal would end at it.
  for (const std::string& id :
       std::vector<std::string>{"", ".", "..", "..\\NODE8.txt", "a/b", "a\\b", "a..b", "PC\n1",
                                std::string("PC\0"
                                            "1",
                                            4),
                                "PC\x7f", "\x1b[1m", "PC1] WRITE:C:\\X", "[PC1"}) {
    EXPECT_FALSE(IsNodeId(id)) << id;
  }
}

// DecodeRelayPath returns a value that tests false on refusal and compares equal to the decoded
// string on success.
TEST(RelayWireTest, EveryBytePassesAsHexadecimalAndNothingElseIsRead) {
  std::string all;
  // Bytes 1 through 255 must survive the round trip unchanged.
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(DecodeRelayPath(EncodeRelayPath(all)), all);
  // Each byte becomes two lowercase hex digits, with no separators.
  EXPECT_EQ(EncodeRelayPath("C:\\a*"), "433a5c612a");
  // Refused inputs: the empty string, an odd length, uppercase digits, spaces, non-hex characters,
  // a leading zero pair and a relative path.
  for (const char* bad : {"", "4", "433A", "43 3a", "43:a", "0043", "../x"}) {
    EXPECT_FALSE(DecodeRelayPath(bad)) << bad;
  }
}

// ParseSshAddress fills error when it refuses an address; SshArguments builds the full ssh
// argument vector.
TEST(NodeAddressTest, AnAddressBecomesAnSshLineNothingCanBeReadInto) {
  std::string error;
  const auto node = ParseSshAddress("ssh://yav@pc2.example:2222/home/yav/.yav", error);
  ASSERT_TRUE(node) << error;
  // The config path stays one argument despite its space. "--" comes before the host, so the host
  // cannot be read as an option, and the remote command is one final argument.
  EXPECT_EQ(SshArguments(*node, "/etc/relay config", "yav-relay probe"),
            (std::vector<std::string>{"ssh", "-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-p",
                                      "2222", "-F", "/etc/relay config", "-l", "yav", "--",
                                      "pc2.example", "yav-relay probe"}));
  // Refused: a user or a host that starts with '-', ports 0 and 65536, a missing path, a space in
  // the user and a ';' in the host.
  for (const char* bad : {"ssh://-oProxyCommand=x@h/p", "ssh://u@-h/p", "ssh://u@h:0/p",
                          "ssh://u@h:65536/p", "ssh://u@h", "ssh://u b@h/p", "ssh://u@h;id/p"}) {
    EXPECT_FALSE(ParseSshAddress(bad, error)) << bad;
  }
  // A download names the far end's descriptor; the local end is a descriptor too.
  const RemoteCopy download{
      CopyDirection::kFromRemote, *node, "PC2", "C:\\In\\a*", 7, "-x", "", false};
  // RsyncArguments returns nothing when it refuses the copy, so the result is checked before use.
  const auto arguments = RsyncArguments(download);
  ASSERT_TRUE(arguments);
  // The far operand is the path in hex (the form shown above for "C:\\a*", here for "C:\\In\\a*")
  // followed by "/3".
  EXPECT_EQ(arguments->at(arguments->size() - 2), "yav@pc2.example:433a5c496e5c612a/3");
  // The local end is descriptor 7 under /proc/self/fd, with the name after a slash, so "-x" cannot
  // pass as an option.
  EXPECT_EQ(arguments->back(), "/proc/self/fd/7/-x");
  // An upload whose name field is set, here to a value holding a quote, gets no arguments at all.
  EXPECT_FALSE(
      RsyncArguments({CopyDirection::kToRemote, *node, "PC2", "C:\\a", 7, "", "it's", false}));
}

// PlanRelayServe decides from the command line alone. kRelayRefused means the drive checks turned
// the path down, and 2 means the line does not have the relay's exact shape. The shape is
// --server, an optional --sender with exactly the flag string shown, ".", and one hex path; a
// sender's path ends in "/3". Only an accepted rsync line yields an rsync argument list.
TEST_F(BeneathTest, TheFarEndTakesOnlyTheRelaysCommandLines) {
  const std::string file = EncodeRelayPath("C:\\Sub\\file.txt");
  const std::string dest = EncodeRelayPath("C:\\Sub\\new.txt");
  const std::string out = EncodeRelayPath("C:\\Absolute\\secret");
  const struct {
    std::string command;
    int status;
    bool runsRsync;
  } cases[] = {
      {"yav-relay probe", 0, false},
      {"yav-relay check-send " + file, 0, false},
      {"yav-relay check-receive " + dest, 0, false},
      {"yav-relay check-send " + out, kRelayRefused, false},
      {"yav-relay check-receive " + EncodeRelayPath("C:\\Sub"), kRelayRefused, false},
      {"yav-relay --server --sender -LIe.LsfxCIvu . " + file + "/3", 0, true},
      {"yav-relay --server --sender -LIe.LsfxCIvu . " + file, 2, false},
      {"yav-relay --server -Ie.LsfxCIvu . " + dest, 0, true},
      {"yav-relay --server --sender -LIe.LsfxCIvu . " + out + "/3", kRelayRefused, false},
      {"yav-relay --server --sender -Ie.LsfxCIvu . " + file + "/3", 2, false},
      {"yav-relay --server --sender -LIre.LsfxCIvu . " + file + "/3", 2, false},
      {"yav-relay --server --remove-source-files -Ie.LsfxCIvu . " + dest, 2, false},
      {"yav-relay --server -Ie.LsfxCIvu . " + dest + " " + dest, 2, false},
      {"yav-relay --server -Ie.LsfxCIvu / " + dest, 2, false},
      {"yav-relay --server -Ie.Ls/xCIvu . " + dest, 2, false},
      {"rsync --server --sender -LIe.LsfxCIvu . /etc/passwd", 2, false},
      {"sh -c id", 2, false},
      {"", 2, false},
  };
  for (const auto& c : cases) {
    const RelayServeStep step = PlanRelayServe(*drives_, "PC2", c.command);
    // The answer and problem are printed with the status so that a mismatch shows why.
    EXPECT_EQ(step.status, c.status) << c.command << ": " << step.answer << step.problem;
    EXPECT_EQ(!step.rsync.empty(), c.runsRsync) << c.command;
    if (step.rsync.empty()) continue;
    // rsync gets the checked descriptor's path, never the requested one.
    EXPECT_TRUE(step.keep.ok());
    // keepAs, when set, is the descriptor number the kept file is given in rsync; otherwise the
    // kept descriptor's own number is used.
    const int fd = step.keepAs >= 0 ? step.keepAs : step.keep.get();
    // rfind with start position 0 is a prefix test on rsync's last argument.
    EXPECT_EQ(step.rsync.back().rfind("/proc/self/fd/" + std::to_string(fd), 0), 0u)
        << step.rsync.back();
  }
  // The probe's answer names the serving node, here the ID passed in.
  EXPECT_EQ(PlanRelayServe(*drives_, "PC2", "yav-relay probe").answer, "yav-relay node PC2\n");
}

// The relay of PC1 between nodes of this computer, as yavctl runs it.
class LocalRelayTest : public ::testing::Test {
 protected:
  // Three nodes share one S: folder. PC8 is never a real target, and the tests check that its
  // files stay unchanged.
  void SetUp() override {
    root_ = test::MakeTempDirectory("yav-local-relay");
    for (const char* id : {"PC1", "PC2", "PC8"}) {
      ASSERT_EQ(Yavctl(id, {"init", "--id", id, "--share", root_ + "/share"}).status, 0);
    }
    fs::create_directories(root_ + "/PC1/drive_c/Out");
    fs::create_directories(root_ + "/PC2/drive_c/In");
    fs::create_directories(root_ + "/outside");
    std::ofstream(root_ + "/outside/victim.txt") << "outside victim";
    std::ofstream(root_ + "/PC1/drive_c/Out/a.txt") << "payload";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Prepends the yavctl binary, the node's prefix under root_ and the run path, so each call acts
  // as that node.
  test::RunResult Yavctl(const std::string& node, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {YAVCTL_PATH, "--prefix", root_ + "/" + node, "--run-path", "C:\\YAV"});
    return test::Run(arguments);
  }

  // A copy request as a requester writes it into PC1's relay directory.
  void Request(const std::string& from, const std::string& toNode, const std::string& to) {
    // Request files are numbered 1, 2, 3 in the order they are written, and each holds CRLF lines
    // giving the action, source path, target node and target path.
    std::ofstream(root_ + "/PC1/drive_c/YAV/TAVO_COMM/" + std::to_string(++number_))
        << "--- Entry by VAZ Default on 12-13-2026 12:00:00\r\nfteAction Copy\r\nFromPath " << from
        << "\r\nToName " << toNode << "\r\nToPath " << to << "\r\n";
  }

  // Maps each regular file's path to its bytes for comparison before and after a run; folders and
  // FIFOs are left out.
  std::map<std::string, std::string> Files(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
      if (entry.is_regular_file()) files[entry.path()] = test::ReadFile(entry.path());
    }
    return files;
  }

  std::string root_;
  int number_ = 0;
};

TEST_F(LocalRelayTest, ForgedNodeIdsAndPlantedNodeFilesAreRefused) {
  // A file a plain WRITE could make on S:, holding another node's prefix.
  ASSERT_EQ(Yavctl("PC1", {"set", "S:\\NODE8.txt", "Prefix", root_ + "/PC8"}).status, 0);
  // A planted node whose drive map lies on S: and maps C: outside.
  const std::string fake = root_ + "/share/fake";
  // A fake prefix on the shared folder whose dosdevices/c: leads to outside.
  fs::create_directories(fake + "/dosdevices");
  fs::create_directory_symlink(root_ + "/outside", fake + "/dosdevices/c:");
  // The fake node's C: is given a FileLoc file, and PC7's expected refusal is still that its
  // prefix lies on drive S:.
  std::ofstream(root_ + "/outside/FileLoc") << "[FileLoc]\r\n";
  ASSERT_EQ(Yavctl("PC1", {"set", "S:\\Nodes\\PC7", "Prefix", fake}).status, 0);
  // A node file naming a folder that holds no node.
  ASSERT_EQ(Yavctl("PC1", {"set", "S:\\Nodes\\PC6", "Prefix", root_ + "/outside"}).status, 0);
  // Snapshots taken before the run; afterwards both trees must be identical.
  const auto pc8 = Files(root_ + "/PC8");
  const auto outside = Files(root_ + "/outside");

  // The target node name climbs to the planted S:\NODE8.txt.
  Request("C:\\Out\\a.txt", "..\\NODE8.txt", "C:\\YAV\\STATUS");
  // This target node name climbs to PC8's prefix instead.
  Request("C:\\Out\\a.txt", "..\\..\\PC8", "C:\\YAV\\STATUS");
  Request("C:\\Out\\a.txt", "PC7", "C:\\victim.txt");
  Request("C:\\Out\\a.txt", "PC6", "C:\\victim.txt");
  // The one real request, which must still go through among the refused ones.
  Request("C:\\Out\\a.txt", "PC2", "C:\\In\\a.txt");
  const test::RunResult run = Yavctl("PC1", {"relay", "--once"});
  // Refused requests do not make the run itself fail.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Files(root_ + "/PC8"), pc8) << run.out;
  EXPECT_EQ(Files(root_ + "/outside"), outside) << run.out;
  for (const char* reason :
       {"\"..\\NODE8.txt\" is not a node ID", "\"..\\..\\PC8\" is not a node ID",
        "node PC7: its prefix lies on drive S:", "node PC6: its prefix holds no"}) {
    EXPECT_NE(run.out.find(reason), std::string::npos) << reason << "\n" << run.out;
  }
  // The real node got its copy; the refused requests were set aside.
  EXPECT_EQ(test::ReadFile(root_ + "/PC2/drive_c/In/a.txt"), "payload") << run.out;
  // Requests 1 to 4 are the refused ones, each renamed with .refused.
  for (int n = 1; n <= 4; ++n) {
    EXPECT_TRUE(fs::exists(root_ + "/PC1/drive_c/YAV/TAVO_COMM/" + std::to_string(n) + ".refused"));
  }
  // Four entries: the completed fifth request is gone and nothing else was added.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/PC1/drive_c/YAV/TAVO_COMM"), {}), 4);
}

// Each refused ID exits with status 1. The final call prints the ID still held, showing that none
// of the refused ones was stored.
TEST_F(LocalRelayTest, ANodeTakesNoIdThatCouldNameAnotherFile) {
  for (const char* id : {"..\\PC8", "a/b", "..", "PC\n1"}) {
    const test::RunResult refused = Yavctl("PC1", {"status", "local-id", id});
    EXPECT_EQ(refused.status, 1) << id;
    EXPECT_NE(refused.err.find("cannot be a node ID"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(Yavctl("PC1", {"status", "local-id"}).out, "PC1\n");
}

TEST_F(LocalRelayTest, SymlinksOnEitherNodeAndSwappedFoldersKeepTheCopyInside) {
  // Each node gets a LINKED folder link to outside, one used as a destination and one as a source.
  fs::create_directory_symlink(root_ + "/outside", root_ + "/PC2/drive_c/LINKED");
  fs::create_directory_symlink(root_ + "/outside", root_ + "/PC1/drive_c/LINKED");
  fs::create_directories(root_ + "/PC1/drive_c/Offer");
  std::ofstream(root_ + "/PC1/drive_c/Offer/victim.txt") << "offered";
  mkfifo((root_ + "/PC1/drive_c/pipe").c_str(), 0600);
  Request("C:\\Out\\a.txt", "PC2", "C:\\LINKED\\victim.txt");
  Request("C:\\LINKED\\victim.txt", "PC2", "C:\\In\\stolen.txt");
  Request("C:\\Offer\\victim.txt", "PC2", "C:\\In\\offered.txt");
  Request("C:\\pipe", "PC2", "C:\\In\\pipe.txt");
  // A folder as the source, expected to be refused as "a folder".
  Request("C:\\Out", "PC2", "C:\\In\\folder.txt");
  // The offered folder is swapped for a symlink out of the drive.
  fs::rename(root_ + "/PC1/drive_c/Offer", root_ + "/PC1/drive_c/Offer.old");
  // The swap happens after the request was written and before the relay runs.
  fs::create_directory_symlink(root_ + "/outside", root_ + "/PC1/drive_c/Offer");
  const auto outside = Files(root_ + "/outside");

  const test::RunResult run = Yavctl("PC1", {"relay", "--once"});
  EXPECT_EQ(Files(root_ + "/outside"), outside) << run.out;
  // An empty In folder means none of the five requests delivered anything.
  EXPECT_TRUE(fs::is_empty(root_ + "/PC2/drive_c/In")) << run.out;
  for (const char* reason : {"out of its drive", "a FIFO", "a folder"}) {
    EXPECT_NE(run.out.find(reason), std::string::npos) << reason << "\n" << run.out;
  }
  EXPECT_EQ(run.out.find("copied"), std::string::npos) << run.out;
  // Five entries: every request is still there, and none was removed as done.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/PC1/drive_c/YAV/TAVO_COMM"), {}), 5);
}

}  // namespace
}  // namespace yav
