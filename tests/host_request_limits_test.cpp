// What the services refuse to do for a request: names that lead outside
// the node or carry control characters, files over the WRITE size limit,
// uploads of files that are not the node's, and destinations that do not
// answer the pending offer.
#include <sys/stat.h>

#include "support/agent_fixture.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

class RequestLimitsTest : public test::AgentFixture {
 protected:
  void SetUp() override {
    host().Load();
    SwitchOn({Check::kWrite, Check::kFtp});
    statusBefore = Read("YAV/STATUS");
  }
  std::string LastTask() { return agent().data.Query("C:\\YAV\\Vars.txt", "WRITE's last task"); }
  void Offer(const std::string& file, const std::string& node) {
    Post("FTP", "Upload, " + file + ", " + node, "");
    host().Tick();
  }
  void Destination(const std::string& path, const std::string& source = "PC1") {
    Post("FTP", "Download destination, " + path, source);
    host().Tick();
  }

  std::string statusBefore;
};

TEST_F(RequestLimitsTest, WriteRefusesNamesThatLeaveTheNode) {
  fs::create_directories(node->prefix.HostC("YAV"));
  const struct {
    std::string request;
    std::string currentDirectory;
  } cases[] = {
      {std::string("C:\\YAV\\STATUS\0, Pulse=1", 23), "C:\\Agent"},  // NUL cuts nothing now
      {"C:\\YAV\\ST\x1b[0mATUS, Pulse=1", "C:\\Agent"},
      {"\\\\server\\share\\x, hello", "C:\\Agent"},
      {"notes, hello", ""},  // the current directory lies outside the node
      {"\\top, hello", ""},
  };
  for (const auto& c : cases) {
    node->prefix.Env().SetCurrentDirectory(c.currentDirectory);
    ui().notices.clear();
    Post("WRITE", "C:\\Agent\\first, kept");
    host().Tick();
    Post("WRITE", c.request);
    host().Tick();
    EXPECT_EQ(ui().notices.size(), 1u) << c.request;
    EXPECT_EQ(LastTask(), "C:\\Agent\\first, kept") << c.request;
  }
  EXPECT_EQ(Read("YAV/STATUS"), statusBefore);
  EXPECT_FALSE(Exists("Agent/NOTES.txt"));
  EXPECT_FALSE(Exists("TOP.txt"));
}

TEST_F(RequestLimitsTest, RelativeNamesLieInTheCurrentDirectory) {
  fs::create_directories(node->prefix.HostC("Work"));
  node->prefix.Env().SetCurrentDirectory("C:\\Work");
  Post("WRITE", "notes, in the current directory");
  host().Tick();
  Post("WRITE", "\\top, on the current drive");
  host().Tick();
  EXPECT_EQ(Read("Work/NOTES.txt"), "in the current directory\r\n");
  EXPECT_EQ(Read("TOP.txt"), "on the current drive\r\n");
}

TEST_F(RequestLimitsTest, WriteRefusesFilesOverTheLimitWithANotice) {
  agent().data.Set(host().SettingsDatabank(), "WRITE size limit", "12");
  fs::create_directories(node->prefix.HostC("LOGS"));
  Post("WRITE", "C:\\LOGS\\small, ten bytes");  // ten bytes and CR LF
  host().Tick();
  EXPECT_EQ(Read("LOGS/SMALL.txt"), "ten bytes\r\n");
  Post("WRITE", "C:\\LOGS\\large, eleven byte");
  host().Tick();
  EXPECT_FALSE(Exists("LOGS/LARGE.txt"));
  ASSERT_EQ(ui().notices.size(), 1u);
  EXPECT_NE(ui().notices[0].find("more than the limit of 12"), std::string::npos)
      << ui().notices[0];
  EXPECT_EQ(LastTask(), "C:\\LOGS\\small, ten bytes");
}

TEST_F(RequestLimitsTest, TheDriveListStartsOnTheCurrentDrive) {
  node->prefix.AddDrive("e:", "drive_e");
  node->prefix.Env().SetCurrentDirectory("E:\\Work");
  ServicePack second(HostModules{node->prefix.Files(), node->prefix.Env(), launcher(), agent().data,
                                 agent().status, agent().interfaces, agent().messaging,
                                 agent().tavo, node->prefix.Time()},
                     ui());
  second.Load();
  EXPECT_EQ(ui().drive, "e:");
}

TEST_F(RequestLimitsTest, UploadOffersOnlyRegularFilesOfTheNodesDrives) {
  const std::string outside = test::MakeTempDirectory("outside");
  node->prefix.WriteHost(outside + "/secret", "top secret");
  fs::create_directory_symlink(outside, node->prefix.HostC("escape"));
  fs::create_directories(node->prefix.HostC("Out/dir"));
  mkfifo(node->prefix.HostC("Out/pipe").c_str(), 0600);
  for (const char* file : {"C:\\escape\\secret", "Q:\\secret", "C:\\Out\\pipe", "C:\\Out\\dir",
                           "C:\\Out\\missing", "/etc/passwd"}) {
    Offer(file, "PC2");
    EXPECT_EQ(host().PendingUploadFile(), "") << file;
  }
  EXPECT_EQ(Read("YAV/PO.POF"), "");
  fs::remove_all(outside);
}

TEST_F(RequestLimitsTest, ADestinationIsTakenOnceInTimeAndOnlyForTheOffer) {
  Write("Out/a.txt", "payload");
  fs::create_directories(node->prefix.HostC("In"));
  // No offer waits: nothing is copied.
  Destination("C:\\In\\early.txt");
  EXPECT_FALSE(Exists("In/early.txt"));

  Offer("C:\\Out\\a.txt", "PC1");
  Destination("C:\\In\\a.txt", "PC9");  // from another node
  Destination("/tmp/a.txt");            // a host path, not the node's side
  EXPECT_FALSE(Exists("In/a.txt"));
  Destination("C:\\In\\a.txt");
  EXPECT_EQ(Read("In/a.txt"), "payload");
  Destination("C:\\In\\again.txt");  // the offer has had its answer
  EXPECT_FALSE(Exists("In/again.txt"));

  Offer("C:\\Out\\a.txt", "PC1");
  node->prefix.Time().AdvanceSeconds(ServicePack::kOfferSeconds + 1);
  Destination("C:\\In\\late.txt");
  EXPECT_FALSE(Exists("In/late.txt"));
  EXPECT_EQ(ui().notices.size(), 5u);
}

TEST_F(RequestLimitsTest, ControlCharactersNeverReachARelayRequest) {
  Write("Out/a.txt", "payload");
  Offer("C:\\Out\\a.txt", "PC2\r\nfteAction Delete");
  Offer("C:\\Out\\a.txt", "PC2");
  Destination("C:\\In\\a.txt\r\nToPath C:\\YAV\\STATUS", "PC2");
  EXPECT_FALSE(Exists("YAV/TAVO/1"));
  Destination("C:\\In\\a.txt", "PC2");
  EXPECT_EQ(Read("YAV/TAVO/1").find("STATUS"), std::string::npos);
  EXPECT_NE(Read("YAV/TAVO/1").find("ToPath C:\\In\\a.txt\r\n"), std::string::npos);
}

}  // namespace
}  // namespace yav
