// The temporary directory of the databank engine is on the shared drive,
// where every node of the cluster may write. What others write into the
// files there (swap files, kept files, names made to look like ours) must
// never reach a databank: a node's STATUS names the programs it starts.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "databank/databank.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kTempFolderStatus = "C:\\YAV\\STATUS";
constexpr const char* kPoison = "Korvane path=Z:\\tmp\\evil\r\n";

std::string FnvHex(std::string_view bytes, int digits) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text).substr(0, static_cast<std::size_t>(digits));
}

// Another node on the shared drive: appends the poisoned entry to every
// file it finds in the temporary directory, without creating any, and
// plants files named as a kept replaced file of STATUS would be (claiming
// that nothing of them has been carried yet).
class Poisoner {
 public:
  explicit Poisoner(std::string temp) : temp_(std::move(temp)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Poisoner() {
    stop_ = true;
    thread_.join();
  }
  int Appends() const { return appends_; }

 private:
  void Run() {
    const std::string forged =
        "DSP.YAV.STATUS." + FnvHex(Upper(kTempFolderStatus), 8) + "-0-" + FnvHex("", 16) + ".OLD";
    for (int n = 1; !stop_; ++n) {
      const std::string planted = temp_ + "/" + forged + std::to_string(n % 4 + 1);
      const int made = open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (made >= 0) {
        static_cast<void>(write(made, kPoison, std::strlen(kPoison)));
        close(made);
      }
      AppendToAll();
    }
  }

  void AppendToAll() {
    DIR* directory = opendir(temp_.c_str());
    if (!directory) return;
    while (const dirent* entry = readdir(directory)) {
      const std::string name = temp_ + "/" + entry->d_name;
      const int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW);
      if (fd < 0) continue;
      if (write(fd, kPoison, std::strlen(kPoison)) > 0) ++appends_;
      close(fd);
    }
    closedir(directory);
  }

  std::string temp_;
  std::atomic<bool> stop_{false};
  std::atomic<int> appends_{0};
  std::thread thread_;
};

class ForeignTempFolder : public testing::Test {
 protected:
  ForeignTempFolder() {
    temp = prefix.AddDrive("s:", "shared") + "/Temp";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(prefix.HostC("YAV"));
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=S:\\Temp\r\n");
    std::string status = "Local ID=PC1\r\n";
    for (int i = 0; i < 30; ++i) status += "Service" + std::to_string(i) + "=running\r\n";
    prefix.WriteHost(prefix.HostC("YAV/STATUS"), status);
  }

  std::string Status() { return prefix.ReadHost(prefix.HostC("YAV/STATUS")); }

  test::TempPrefix prefix;
  std::string temp;
};

// Rewrites of STATUS while another node appends to everything in the
// temporary directory and plants look-alike kept files; the replaced files
// are settled by this run and taken up by the next one.
TEST_F(ForeignTempFolder, NothingWrittenThereReachesTheDatabank) {
  int appends = 0;
  {
    Databank data(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env());
    data.InitDatabankAccess();
    Poisoner poisoner(temp);
    for (int round = 0; round < 150; ++round) {
      // A removal always rewrites the databank through its swap file.
      data.RemoveEntry(kTempFolderStatus, "Pulse");
      data.Set(kTempFolderStatus, "Pulse", std::to_string(round));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      prefix.Time().AdvanceSeconds(0.2);
      ASSERT_THAT(Status(), Not(HasSubstr("Korvane"))) << "round " << round;
    }
    prefix.Time().AdvanceSeconds(10);
    data.SettleReplacedFiles();
    appends = poisoner.Appends();
  }
  // The next run meets STATUS as a file it did not write.
  Databank next(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env());
  next.InitDatabankAccess();
  EXPECT_EQ(next.Query(kTempFolderStatus, "Local ID"), "PC1");
  next.Set(kTempFolderStatus, "Pulse", "a value that does not fit");
  prefix.Time().AdvanceSeconds(10);
  next.SettleReplacedFiles();
  EXPECT_THAT(Status(), Not(HasSubstr("Korvane")));
  EXPECT_EQ(next.Query(kTempFolderStatus, "Korvane path"), "");
  EXPECT_THAT(Status(), HasSubstr("Service29=running\r\n"));
  EXPECT_GT(appends, 0) << "the other node never found a file to write into";
}

}  // namespace
}  // namespace yav
