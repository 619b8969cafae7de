// One node of a cluster for module tests: a prefix with drive C:, a root
// databank with the temporary directory C:\Temp, a STATUS databank with the
// local ID PC7, and every module wired in start-up order.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "messaging/console_messaging.h"
#include "status/status_registry.h"
#include "support/fakes.h"
#include "support/temp_prefix.h"
#include "support/text_views.h"
#include "tavo/tavo.h"

namespace yav::test {

class NodeFixture : public testing::Test {
 protected:
  NodeFixture() {
    Write("FileLoc",
          "Temporary path=C:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
          "ZIZU PO Input=C:\\YAV\\PO.POF\r\nTAVO_COMM=C:\\YAV\\TAVO\r\n");
    Write("YAV/STATUS", "Local ID=PC7\r\nPulse=1000\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::filesystem::create_directories(prefix.HostC("YAV/TAVO"));
    data.InitDatabankAccess();
    interfaces.InitInterfaceFileAccess();
    status.LocateStatusDatabank();
  }

  std::string Read(const std::string& path) { return prefix.ReadHost(prefix.HostC(path)); }
  void Write(const std::string& path, const std::string& content) {
    prefix.WriteHost(prefix.HostC(path), content);
  }
  bool Exists(const std::string& path) { return prefix.HostExists(prefix.HostC(path)); }
  // The texts of a log's lines, without their date and time.
  std::vector<std::string> LogTexts(const std::string& name) {
    return LogTextsOf(Read("Agent/" + name));
  }
  // The header line of an entry written at the fixture's fixed time.
  static std::string Header() { return "--- Entry by VAZ Default on 03-07-2001 14:05:09"; }

  TempPrefix prefix;
  FakeLauncher launcher;
  FakeUi ui{prefix.Time()};
  FakeRandom random;
  Databank data{prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env()};
  StatusRegistry status{data, prefix.Log(), prefix.Files(), prefix.Time(), prefix.Env(), launcher,
                        ui};
  InterfaceFiles interfaces{prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env(),
                            random,         data,         status};
  ConsoleMessaging messaging{data, interfaces, status, prefix.Log(), prefix.Env()};
  Tavo tavo{data, interfaces, messaging, status, prefix.Log(), prefix.Files()};
};

}  // namespace yav::test
