// An agent on a fresh node for host tests: local ID PC1, inboxes under
// C:\YAV\Inbox, the console input C:\YAV\PO.POF, scripted windows.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/agent.h"
#include "support/fake_host_ui.h"
#include "support/fakes.h"
#include "support/temp_prefix.h"
#include "support/text_views.h"

namespace yav::test {

// One node: its prefix, scripted platform pieces and the agent.
struct TestNode {
  explicit TestNode(const std::string& id) {
    prefix.WriteHost(
        prefix.HostC("FileLoc"),
        "Temporary path=C:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
        "ZIZU PO Input=C:\\YAV\\PO.POF\r\nTAVO_COMM=C:\\YAV\\TAVO\r\n"
        "ZIZU Data variables=C:\\YAV\\Vars.txt\r\nZIZU Cluster Nodes=C:\\YAV\\Nodes\r\n"
        "CD support interface=C:\\YAV\\Inbox\\CD.POF\r\n"
        "OPEN interface=C:\\YAV\\Inbox\\OPEN.POF\r\n"
        "WRITE interface=C:\\YAV\\Inbox\\WRITE.POF\r\n"
        "FTP interface=C:\\YAV\\Inbox\\FTP.POF\r\n");
    prefix.WriteHost(prefix.HostC("YAV/STATUS"), "Local ID=" + id + "\r\nPulse=1000\r\n");
    for (const char* directory : {"Temp", "YAV/TAVO", "YAV/Inbox", "YAV/Nodes"}) {
      std::filesystem::create_directories(prefix.HostC(directory));
    }
  }

  TempPrefix prefix;
  FakeHostUi ui{prefix.Time()};
  FakeLauncher launcher;
  FakeRandom random;
  Agent agent{AgentPlatform{prefix.Files(), prefix.Time(), prefix.Env(), random, launcher, ui}};
};

class AgentFixture : public testing::Test {
 protected:
  AgentFixture() : node(std::make_unique<TestNode>("PC1")) {}

  std::string Read(const std::string& path) {
    return node->prefix.ReadHost(node->prefix.HostC(path));
  }
  void Write(const std::string& path, const std::string& content) {
    node->prefix.WriteHost(node->prefix.HostC(path), content);
  }
  bool Exists(const std::string& path) { return node->prefix.HostExists(node->prefix.HostC(path)); }
  // Posts a message to a service's inbox, as the console delivers it.
  void Post(const std::string& inbox, const std::string& text, const std::string& source = "PC3") {
    std::string from = source;
    const std::string body = source.empty() ? text : agent().interfaces.AddSource(from, text);
    agent().interfaces.WriteEntry("C:\\YAV\\Inbox\\" + inbox + ".POF", body);
  }
  // The message lines of the console input, without the entries' headers.
  std::vector<std::string> ConsoleLines() { return MessageLinesOf(Read("YAV/PO.POF")); }
  void SwitchOn(std::initializer_list<Check> checks) {
    for (Check check : checks) {
      ui().SetCheckState(check, 1);
      host().OnCheckChanged(check);
    }
  }

  Agent& agent() { return node->agent; }
  ServicePack& host() { return node->agent.host; }
  FakeHostUi& ui() { return node->ui; }
  FakeLauncher& launcher() { return node->launcher; }

  std::unique_ptr<TestNode> node;
};

}  // namespace yav::test
