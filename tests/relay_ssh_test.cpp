// The relay's copies to and from a node on another computer, through an
// sshd of the test's own on 127.0.0.1 and the real yavctl and rsync.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/child_process.h"
#include "support/host_files.h"
#include "support/ssh_server.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

class RelayOverSshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SshServer::Installed("sshd") || !test::SshServer::Installed("rsync")) {
      GTEST_SKIP() << "needs openssh-server and rsync";
    }
    root_ = test::MakeTempDirectory("yav-relay-ssh");
    server_ = std::make_unique<test::SshServer>(root_ + "/ssh");
    ASSERT_TRUE(server_->Ready()) << test::ReadFile(root_ + "/ssh/sshd.log");
    for (const char* id : {"PC1", "PC2"}) {
      ASSERT_EQ(Yavctl(id, {"init", "--id", id, "--share", root_ + "/share"}).status, 0);
    }
    fs::create_directories(root_ + "/PC1/drive_c/Out");
    fs::create_directories(root_ + "/PC1/drive_c/Back");
    fs::create_directories(root_ + "/PC2/drive_c/In");
  }

  void TearDown() override {
    server_.reset();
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
    const std::string address =
        "ssh://" + who + "@127.0.0.1:" + std::to_string(port) + root_ + "/PC2";
    ASSERT_EQ(Yavctl("PC1", {"set", "S:\\Nodes\\PC2", "Prefix", address}).status, 0);
  }

  test::RunResult RelayOnce() {
    return Yavctl("PC1", {"relay", "--once", "--ssh-config", server_->ClientConfig()});
  }

  std::vector<std::string> Requests() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ + "/PC1/drive_c/YAV/TAVO_COMM")) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  std::string root_;
  std::unique_ptr<test::SshServer> server_;
};

// 20 MB holding every byte value, in an order rsync cannot guess.
std::string EveryByteValue() {
  std::string bytes(20 << 20, '\0');
  std::mt19937 random(5);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i < 256 ? i : random() & 0xFF);
  }
  return bytes;
}

TEST_F(RelayOverSshTest, CopiesToARemoteNodeAndBackByteForByte) {
  PointAtPc2(server_->Port());
  const std::string bytes = EveryByteValue();
  std::ofstream(root_ + "/PC1/drive_c/Out/big.bin", std::ios::binary) << bytes;

  ASSERT_EQ(Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\big.bin", "C:\\In\\big.bin"}).status,
            0);
  const test::RunResult up = RelayOnce();
  EXPECT_NE(up.out.find("copied PC1:C:\\Out\\big.bin to PC2:C:\\In\\big.bin"), std::string::npos)
      << up.out << up.err;
  EXPECT_NE(up.out.find("100%"), std::string::npos) << "a progress line for a large file";
  EXPECT_TRUE(test::ReadFile(root_ + "/PC2/drive_c/In/big.bin") == bytes);
  // Written under a temporary name and renamed: nothing else is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/PC2/drive_c/In"), {}), 1);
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
  EXPECT_EQ(Requests(), before);
  EXPECT_FALSE(fs::exists(root_ + "/PC2/drive_c/In/a.txt"));
  const auto unreached = Yavctl("PC1", {"check", "--ssh-config", server_->ClientConfig()});
  EXPECT_EQ(unreached.status, 1);
  EXPECT_NE(unreached.out.find("PC2: ssh://"), std::string::npos) << unreached.out;
  EXPECT_NE(unreached.out.find("NOT REACHED"), std::string::npos) << unreached.out;

  // Once the node is reachable, the kept request goes through.
  PointAtPc2(server_->Port());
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
  for (const std::string& user : {"-oProxyCommand=touch " + marker, std::string("a b")}) {
    PointAtPc2(server_->Port(), user);
    std::ofstream(root_ + "/PC1/drive_c/Out/a.txt") << "hello\n";
    ASSERT_EQ(Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\a.txt", "C:\\In\\a.txt"}).status,
              0);
    const test::RunResult refused = RelayOnce();
    EXPECT_NE(refused.out.find("node address"), std::string::npos) << refused.out;
  }
  // A path that climbs out of the remote node's drive is not sent.
  PointAtPc2(server_->Port());
  ASSERT_EQ(
      Yavctl("PC1", {"tavo", "upload", "PC2", "C:\\Out\\a.txt", "C:\\..\\..\\escaped.txt"}).status,
      0);
  const test::RunResult climbed = RelayOnce();
  EXPECT_NE(climbed.out.find("leaves its drive"), std::string::npos) << climbed.out;
  EXPECT_FALSE(fs::exists(root_ + "/escaped.txt"));
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(root_ + "/PC2/drive_c/In/a.txt"));
}

}  // namespace
}  // namespace yav
