// yavctl init --share: nodes joining a cluster keep their temporary files in
// the cluster's S:\Temp and their inboxes on the shared drive beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

class InitShareTest : public testing::Test {
 protected:
  // Each test gets its own temporary root; each node is a separate prefix beneath it.
  InitShareTest() { root = test::MakeTempDirectory("yavctl-share"); }
  ~InitShareTest() override {
    fs::remove_all(root);
    // Only the /dev/shm test sets this, so other tests remove just the root.
    if (!elsewhere.empty()) fs::remove_all(elsewhere);
  }

  test::RunResult Yavctl(const std::string& node, std::vector<std::string> args) {
    // Every call names the node's own prefix, root/<node>, and the same run path C:\YAV.
    args.insert(args.begin(),
                {YAVCTL_PATH, "--prefix", root + "/" + node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  std::string FileLoc(const std::string& node) {
    return test::ReadFile(root + "/" + node + "/drive_c/FileLoc");
  }

  std::string root;
  std::string elsewhere;  // a directory on another file system, when a test makes one
};

TEST_F(InitShareTest, NodesShareTheTemporaryDirectoryAndKeepTheirInboxesApart) {
  for (const char* id : {"PC1", "PC2"}) {
    const auto made = Yavctl(id, {"init", "--id", id, "--share", root + "/share"});
    ASSERT_EQ(made.status, 0) << made.err;
    // A fresh node joining the share needs no note of places it could not move.
    EXPECT_EQ(made.err.find("note:"), std::string::npos) << made.err;
    const std::string fileLoc = FileLoc(id);
    EXPECT_NE(fileLoc.find("Temporary path=S:\\Temp\r\n"), std::string::npos) << fileLoc;
    const std::string inboxes = std::string("S:\\Inbox\\") + id + "\\";
    for (const char* service : {"CD support", "OPEN", "FTP", "WRITE"}) {
      const std::string key = std::string(service) + " interface=";
      EXPECT_NE(fileLoc.find(key + inboxes + service + ".interface.POF\r\n"), std::string::npos)
          << fileLoc;
    }
    EXPECT_TRUE(fs::is_directory(root + "/share/Inbox/" + id));
  }
  EXPECT_TRUE(fs::is_directory(root + "/share/Temp"));
  // With the shared S:\Temp in use, the node's own C:\YAV\Temp is never made.
  EXPECT_FALSE(fs::exists(root + "/PC1/drive_c/YAV/Temp"));

  ASSERT_EQ(Yavctl("PC1", {"post", "--source", "PC9", "WRITE", "for PC1"}).status, 0);
  ASSERT_EQ(Yavctl("PC2", {"post", "--source", "PC9", "WRITE", "for PC2"}).status, 0);
  // Each node receives only what was posted to it, in either order, and a second receive finds
  // nothing left.
  EXPECT_EQ(Yavctl("PC2", {"receive", "WRITE"}).out, "PC9\tfor PC2\n");
  EXPECT_EQ(Yavctl("PC1", {"receive", "WRITE"}).out, "PC9\tfor PC1\n");
  EXPECT_EQ(Yavctl("PC2", {"receive", "WRITE"}).out, "");
}

TEST_F(InitShareTest, NodeMadeBeforeKeepsItsPlacesAndIsToldWhy) {
  ASSERT_EQ(Yavctl("PC1", {"init", "--id", "PC1"}).status, 0);
  const auto joined = Yavctl("PC1", {"init", "--share", root + "/share"});
  EXPECT_EQ(joined.status, 0) << joined.err;
  // A node made earlier keeps its C:\YAV\Temp but still gains the cluster's Nodes directory on S:.
  EXPECT_NE(FileLoc("PC1").find("Temporary path=C:\\YAV\\Temp\r\n"), std::string::npos);
  EXPECT_NE(joined.err.find("keeps its temporary directory C:\\YAV\\Temp"), std::string::npos)
      << joined.err;
  EXPECT_NE(FileLoc("PC1").find("ZIZU Cluster Nodes=S:\\Nodes"), std::string::npos);
  EXPECT_FALSE(fs::exists(root + "/share/Temp"));  // nothing made that the node does not use
}

// yavctl check finds an inbox that a take would copy instead of moving.
TEST_F(InitShareTest, CheckFindsAnInboxOffTheTemporaryDirectorysFileSystem) {
  // The test compares the device numbers of the root and /dev/shm, and skips when both lie on the
  // same file system.
  struct stat here {};
  struct stat there {};
  ASSERT_EQ(stat(root.c_str(), &here), 0);
  fs::create_directories("/dev/shm");
  // Recorded in elsewhere so the destructor removes it.
  const std::string shm = elsewhere = "/dev/shm/" + fs::path(root).filename().string();
  fs::create_directories(shm);
  ASSERT_EQ(stat(shm.c_str(), &there), 0);
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "no second file system at /dev/shm";
  ASSERT_EQ(Yavctl("PC1", {"init", "--id", "PC1", "--share", root + "/share"}).status, 0);
  const auto shared = Yavctl("PC1", {"check"});
  // With inbox and temporary directory both under the first share, they sit on one file system and
  // no warning is printed.
  EXPECT_EQ(shared.out.find("NOT ON THE TEMPORARY"), std::string::npos) << shared.out;
  ASSERT_EQ(Yavctl("PC1", {"init", "--share", shm}).status, 0);  // S: moves to another disk
  // S: now lies on /dev/shm while the temporary path goes back to C:, so the WRITE inbox and the
  // temporary directory end up on different file systems and check exits with 1.
  const auto split = Yavctl("PC1", {"set", "C:\\FileLoc", "Temporary path", "C:\\YAV"});
  ASSERT_EQ(split.status, 0) << split.err;
  const auto checked = Yavctl("PC1", {"check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("WRITE inbox: S:\\Inbox\\PC1\\WRITE.interface.POF\n     NOT ON THE "
                             "TEMPORARY DIRECTORY'S FILE SYSTEM"),
            std::string::npos)
      << checked.out;
}

// A rewrite of a databank on C: that died leaves its swap file in the shared
// S:\Temp under a name every node's databank of that path has.
TEST_F(InitShareTest, RecoveryOfADatabankOnCIsMergedOnlyWhenNamed) {
  ASSERT_EQ(Yavctl("PC1", {"init", "--id", "PC1", "--share", root + "/share"}).status, 0);
  // The recovery file holds Local ID=PC2, so an unnamed merge cannot tell whose STATUS it is. It
  // refuses with status 1 and adds no key, and the query prints just an empty line.
  std::ofstream(root + "/share/Temp/DSP.YAV.STATUS.REC1", std::ios::binary)
      << "Local ID=PC2\r\nGone key=x\r\n";
  const auto merged = Yavctl("PC1", {"recover", "merge"});
  EXPECT_EQ(merged.status, 1);
  EXPECT_NE(merged.err.find("may be another node's"), std::string::npos) << merged.err;
  EXPECT_EQ(Yavctl("PC1", {"query", "C:\\YAV\\STATUS", "Gone key"}).out, "\n");
  // Naming the file and its databank merges it: the missing key is added, while Local ID keeps
  // this node's PC1.
  const auto named =
      Yavctl("PC1", {"recover", "merge", "S:\\Temp\\DSP.YAV.STATUS.REC1", "C:\\YAV\\STATUS"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(Yavctl("PC1", {"query", "C:\\YAV\\STATUS", "Gone key"}).out, "x\n");
  EXPECT_EQ(Yavctl("PC1", {"query", "C:\\YAV\\STATUS", "Local ID"}).out, "PC1\n");
}

}  // namespace
}  // namespace yav
