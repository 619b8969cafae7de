/*
 * Tests what loading and unloading the service pack do to the node's files and window. The checks
 * cover the databanks made on a first start and found on the next, the caption stages, the order
 * of entries in STATUS, saved check states read back and written back, the Korvane question for CD
 * support, a close during the Korvane wait, the order of unregistration, and checks of the cluster
 * folders. A second ServicePack built over the same modules and window plays a later start on the
 * same node.
 */
#include <unistd.h>

#include <fstream>

#include "support/agent_fixture.h"

namespace yav {
namespace {

using testing::ElementsAre;

class StartupTest : public test::AgentFixture {};

TEST_F(StartupTest, FirstStartCreatesTheThreeDatabanksAndASecondReusesThem) {
  host().Load();
  const std::string fileLoc = Read("FileLoc");
  EXPECT_NE(fileLoc.find("ZUZAD settings=C:\\Agent\\VUROVA.cfg\r\n"), std::string::npos);
  EXPECT_NE(fileLoc.find("OPEN databanks=C:\\Agent\\OPENBanks.loc\r\n"), std::string::npos);
  EXPECT_NE(fileLoc.find("CD support databank=C:\\Agent\\CDs.txt\r\n"), std::string::npos);
  for (const char* file : {"Agent/VUROVA.cfg", "Agent/OPENBanks.loc", "Agent/CDs.txt"}) {
    // Each new databank starts with the same two header lines, so later starts can tell it exists.
    EXPECT_EQ(Read(file).rfind("INTERNAL FLAG = EXISTS!\r\nTDS = ", 0), 0u) << file;
  }
  // A second start on the same node finds them and creates nothing.
  std::filesystem::remove(node->prefix.HostC("Agent/CDs.txt"));
  ServicePack second(HostModules{node->prefix.Files(), node->prefix.Env(), launcher(), agent().data,
                                 agent().status, agent().interfaces, agent().messaging,
                                 agent().tavo, node->prefix.Time()},
                     ui());
  second.Load();
  // CDs.txt was deleted, yet the second start reports it and does not make it again. The path
  // comes from the FileLoc entry alone.
  EXPECT_EQ(second.CDSupportDatabank(), "C:\\Agent\\CDs.txt");
  EXPECT_FALSE(Exists("Agent/CDs.txt"));
}

TEST_F(StartupTest, CaptionsFollowTheStagesAndEveryApplicationIsRegistered) {
  host().Load();
  // The first four captions must be the load stages in this order, and the last caption must be
  // the service pack's ID.
  EXPECT_THAT(
      std::vector<std::string>(ui().captions.begin(), ui().captions.begin() + 4),
      ElementsAre("Loading...", "Logging in...", "Preparing GUI...", "Updating information..."));
  EXPECT_EQ(ui().captions.back(), "YAV Service Pack v119d");
  EXPECT_TRUE(ui().shown);
  EXPECT_TRUE(ui().timerOn);
  const std::string status = Read("YAV/STATUS");
  std::size_t last = 0;
  for (const char* key :
       {"Service Pack running=Yes", "Service Pack ID=YAV Service Pack v119d",
        "CD support running=Yes", "OPEN running=Yes", "FTP running=Yes", "WRITE running=Yes",
        "CD support ID='YAV CD' support in YAV Service Pack v119d",
        "OPEN ID=File/program opening service for YAV in YAV Service Pack v119d",
        "FTP ID=File transfer service for YAV in YAV Service Pack v119d",
        "WRITE ID=YAV Quick ASCII writing service in YAV Service Pack v119d",
        "CD support Author=", "WRITE Author="}) {
    const std::size_t at = status.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    // Every "running" flag comes before every ID, and the IDs before the Authors. Since last
    // starts at 0, even the first key must come after some earlier text in STATUS.
    EXPECT_GT(at, last) << key << " out of order";
    last = at;
  }
  EXPECT_NE(status.find("OPEN path=C:\\Agent\\zuzad.EXE\r\n"), std::string::npos);
}

TEST_F(StartupTest, SavedChoicesAreRestoredAndWrittenBack) {
  Write("FileLoc", Read("FileLoc") + "ZUZAD settings=C:\\YAV\\set.cfg\r\n");
  Write("YAV/set.cfg",
        "OPEN Enabled=1\r\nFTP Enabled=0\r\nWRITE Enabled=1.5\r\n"
        "CD AutoTest Enabled=abc\r\nCD support drive selection=Q:\r\n");
  host().Load();
  // A stored "1" restores a checked box and "0" an unchecked one. "1.5" becomes 2, the grey state,
  // and "abc" reads as 0.
  EXPECT_EQ(ui().CheckState(Check::kOpen), 1);
  EXPECT_EQ(ui().CheckState(Check::kFtp), 0);
  EXPECT_EQ(ui().CheckState(Check::kWrite), 2);
  EXPECT_EQ(ui().CheckState(Check::kAutoTest), 0);
  // The saved drive Q: is not mapped, so the drive box falls back to c:.
  EXPECT_EQ(ui().DriveText(), "c:");  // Q: is not mapped
  EXPECT_EQ(agent().data.Query("C:\\YAV\\set.cfg", "OPEN Enabled"), "1");
  // The grey state is written back as "2", replacing the "1.5" that was read.
  EXPECT_EQ(agent().data.Query("C:\\YAV\\set.cfg", "WRITE Enabled"), "2");
  // The grey box counts as off: its inbox is not read.
  Post("WRITE", "notes, Hello");
  host().Tick();
  EXPECT_FALSE(Exists("Agent/NOTES.txt"));
}

TEST_F(StartupTest, KorvaneQuestionAnsweredNoSwitchesCdSupportOff) {
  Write("FileLoc", Read("FileLoc") + "ZUZAD settings=C:\\YAV\\set.cfg\r\n");
  Write("YAV/set.cfg", "CD support Enabled=1\r\n");
  host().Load();
  // answerYes starts false, so the Korvane question is answered No.
  ASSERT_EQ(ui().questions.size(), 1u);
  EXPECT_EQ(ui().questions[0],
            "CD support error|The CD support component requires Korvane and it was not "
            "detected. Do you wish to start that program manualy?");
  EXPECT_EQ(ui().CheckState(Check::kCdSupport), 0);
  // With No, CD support is switched off in the window and in the saved settings.
  EXPECT_EQ(agent().data.Query("C:\\YAV\\set.cfg", "CD support Enabled"), "0");
}

TEST_F(StartupTest, KorvaneQuestionAnsweredYesKeepsCdSupportOnAndStartsNothing) {
  ui().answerYes = true;
  host().Load();
  SwitchOn({Check::kCdSupport});
  EXPECT_EQ(ui().CheckState(Check::kCdSupport), 1);
  // STATUS names no Korvane path here, so answering Yes starts nothing.
  EXPECT_TRUE(launcher().starts.empty());
  EXPECT_EQ(agent().data.Query(host().SettingsDatabank(), "CD support Enabled"), "1");
}

TEST_F(StartupTest, ClosingWhileWaitingForKorvaneEndsAtOnce) {
  Write("FileLoc", Read("FileLoc") + "ZUZAD settings=C:\\YAV\\set.cfg\r\n");
  Write("YAV/set.cfg", "CD support Enabled=1\r\nOPEN Enabled=1\r\n");
  Write("YAV/STATUS", Read("YAV/STATUS") + "Korvane path=C:\\K\\Korvane.exe\r\n");
  // Korvane is started but never registers; the window is closed a few
  // yields into the wait.
  int closedAt = -1;
  std::string statusAtClose, settingsAtClose;
  // Once Korvane has been started and at least five yields have passed, the window is closed.
  // closedAt makes Unload run only once, and the files are recorded just as they were at that
  // moment.
  ui().onYield = [&] {
    if (launcher().starts.empty() || closedAt >= 0 || ui().yields < 5) return;
    closedAt = ui().yields;
    host().Unload();
    statusAtClose = Read("YAV/STATUS");
    settingsAtClose = Read("YAV/set.cfg");
  };
  host().Load();
  ASSERT_GE(closedAt, 0);
  EXPECT_TRUE(ui().ended);
  // The wait stopped at the close and nothing of the start-up ran after it.
  EXPECT_EQ(ui().yields, closedAt);
  EXPECT_EQ(Read("YAV/STATUS"), statusAtClose);
  EXPECT_EQ(Read("YAV/set.cfg"), settingsAtClose);
  EXPECT_EQ(ui().CheckState(Check::kOpen), 0);
  EXPECT_FALSE(Exists("Agent/PC1.programs"));
  EXPECT_EQ(agent().data.Query("C:\\YAV\\STATUS", "Service Pack running"), "No");
}

TEST_F(StartupTest, ClosingUnregistersEveryServiceInOrder) {
  host().Load();
  // The status log starts after Load, so the lines read below come from Unload.
  agent().log.StartStatusLog(false);
  host().Unload();
  EXPECT_TRUE(ui().ended);
  std::vector<std::string> unregistered;
  const std::string log = Read("Agent/STATUS.log");
  for (std::size_t at = log.find("Unregistered application ["); at != std::string::npos;
       at = log.find("Unregistered application [", at + 1)) {
    // 26 is the length of "Unregistered application [", so the substring is the name up to "]".
    unregistered.push_back(log.substr(at + 26, log.find(']', at) - at - 26));
  }
  EXPECT_THAT(unregistered, ElementsAre("CD support", "OPEN", "FTP", "WRITE", "Service Pack"));
  for (const char* app : {"CD support", "OPEN", "FTP", "WRITE", "Service Pack"}) {
    EXPECT_EQ(agent().data.Query("C:\\YAV\\STATUS", std::string(app) + " running"), "No");
  }
}

}  // namespace
}  // namespace yav

namespace yav {
namespace {

// The folders the node shares with the cluster: one gone, one that takes no
// new files; the person is told of each, and the agent serves on.
TEST_F(StartupTest, AMissingOrReadOnlyClusterFolderIsNamed) {
  // The Nodes folder is removed. TAVO gets read and execute bits only, so no file can be made in
  // it.
  std::filesystem::remove_all(node->prefix.HostC("YAV/Nodes"));
  const std::string relay = node->prefix.HostC("YAV/TAVO");
  std::filesystem::permissions(
      relay, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  host().Load();
  // Write access is given back right after Load, so the test's cleanup can delete the folder.
  std::filesystem::permissions(relay, std::filesystem::perms::owner_all);
  EXPECT_THAT(ui().told, testing::Contains("The cluster folder C:\\YAV\\Nodes (ZIZU Cluster Nodes) "
                                           "is missing"));
  // Root ignores the permission bits, so the read-only check would not hold there.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder still takes files";
  EXPECT_THAT(ui().told, testing::Contains("The cluster folder C:\\YAV\\TAVO (TAVO_COMM) takes no "
                                           "new files"));
  // The check of TAVO left no file behind in it.
  EXPECT_TRUE(std::filesystem::is_empty(relay));
}

// A probe that a killed run of this node left in a cluster folder is taken
// away by the next start, and the folder is not reported.
TEST_F(StartupTest, AProbeLeftByAKilledRunGoesAtTheNextStart) {
  // The probe name ends in the node's name, PC1, so this is the kind of file a killed run of this
  // node could leave.
  const std::string left = node->prefix.HostC("YAV/TAVO/.zuzad-probe-PC1");
  { std::ofstream(left) << ""; }
  host().Load();
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_THAT(ui().told, testing::Not(testing::Contains(testing::HasSubstr("takes no new files"))));
}

}  // namespace
}  // namespace yav
