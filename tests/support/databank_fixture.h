// A node with a root databank whose temporary directory is C:\Temp, and a
// databank engine over a file system that tests may make fail.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databank/databank.h"
#include "support/faulty_file_system.h"
#include "support/temp_prefix.h"
#include "support/text_views.h"

namespace yav::test {

class DatabankFixture : public testing::Test {
 protected:
  DatabankFixture() {
    // Files look as if written long ago, so that results may be cached at
    // once; tests of fresh stamps set this back to 0.
    files.ageShiftNanoseconds = kLongAgo;
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::filesystem::create_directories(prefix.HostC("YAV"));
    data.InitDatabankAccess();
  }

  // Content of a file on drive C:, named as "YAV\\STATUS".
  std::string Read(const std::string& path) { return prefix.ReadHost(prefix.HostC(path)); }
  void Write(const std::string& path, const std::string& content) {
    prefix.WriteHost(prefix.HostC(path), content);
  }
  bool Exists(const std::string& path) { return prefix.HostExists(prefix.HostC(path)); }
  // The texts of the databank log's lines, without their date and time.
  std::vector<std::string> LogTexts() { return LogTextsOf(Read("Agent/Database_IO.log")); }
  void StartLog() { log.StartDatabankLog(false); }

  static constexpr std::int64_t kLongAgo = 3600'000'000'000;
  TempPrefix prefix;
  FaultyFileSystem files{prefix.Files()};
  ActivityLog log{files, prefix.Time(), prefix.Env()};
  Databank data{files, log, prefix.Time(), prefix.Env()};
};

}  // namespace yav::test
