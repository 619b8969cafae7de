// The calls a node makes on the shared drive S: while idle and per WRITE
// request, laid out as `yavctl init --share` lays out a node (temporary
// directory, console input and inboxes on S:, its databanks on C:). Every
// call of the file-system layer whose path lies on S: counts once (one
// call is one to three system calls: a try for a record lock, for
// instance, is an open, a lock and a close).
//
//   yav_shared_calls [SHARED_DIRECTORY] [REQUESTS]
//
// SHARED_DIRECTORY stands for S: (a GlusterFS mount, say; a new temporary
// directory when not given).
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <thread>

#include "counting_file_system.h"
#include "host/agent.h"
#include "support/fake_host_ui.h"
#include "support/fakes.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

constexpr int kIdleTicks = 20;

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string MakeNode(test::TempPrefix& prefix, const std::string& shared) {
  fs::create_directory_symlink(shared, prefix.Root() + "/dosdevices/s:");
  prefix.Drives().Reload();
  for (const char* directory : {"Temp", "ZIZU", "Nodes", "Inbox/PC1"}) {
    fs::create_directories(shared + "/" + directory);
  }
  for (const char* directory : {"YAV/ZIZU", "YAV/TAVO_COMM", "Agent"}) {
    fs::create_directories(prefix.HostC(directory));
  }
  WriteFile(prefix.HostC("FileLoc"),
            "Temporary path=S:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
            "ZUZAD settings=C:\\YAV\\VUROVA.cfg\r\nOPEN databanks=C:\\YAV\\OPENBanks.loc\r\n"
            "CD support databank=C:\\YAV\\CDs.txt\r\nZIZU PO Input=S:\\ZIZU\\PO Input.POF\r\n"
            "TAVO_COMM=C:\\YAV\\TAVO_COMM\r\nZIZU Cluster Nodes=S:\\Nodes\r\n"
            "ZIZU Data variables=C:\\YAV\\ZIZU\\Data variables.txt\r\n"
            "CD support interface=S:\\Inbox\\PC1\\CD support.interface.POF\r\n"
            "OPEN interface=S:\\Inbox\\PC1\\OPEN.interface.POF\r\n"
            "FTP interface=S:\\Inbox\\PC1\\FTP.interface.POF\r\n"
            "WRITE interface=S:\\Inbox\\PC1\\WRITE.interface.POF\r\n");
  WriteFile(prefix.HostC("YAV/STATUS"), "Local ID=PC1\r\nPulse=100\r\n");
  WriteFile(prefix.HostC("YAV/VUROVA.cfg"),
            "OPEN Enabled=1\r\nFTP Enabled=1\r\nWRITE Enabled=1\r\nWRITE size limit=65536\r\n");
  WriteFile(prefix.HostC("YAV/ZIZU/Data variables.txt"), "Console=ready\r\n");
  return shared + "/Inbox/PC1/WRITE.interface.POF";
}

// A request as another computer posts it: one plain append, no lock.
void Post(const std::string& inbox, int n) {
  std::ofstream(inbox, std::ios::binary | std::ios::app)
      << "--- Entry by VAZ Default on 12-13-2026 12:00:00\r\nSET SOURCE = PC3\r\nnote" << n % 7
      << ", request " << std::string(static_cast<std::size_t>(n % 13), 'x') << "\r\n";
}

void Print(const char* what, const bench::CountingFileSystem& files, double per) {
  std::cout << what << ": " << std::fixed << std::setprecision(1) << files.Total() / per
            << " calls on S:";
  for (const auto& [kind, count] : files.counts) {
    std::cout << "  " << kind << "=" << std::setprecision(2) << count / per;
  }
  std::cout << std::endl;
  if (!std::getenv("YAV_BENCH_PATHS")) return;
  for (const auto& [call, count] : files.byPath) {
    std::cout << "    " << std::setprecision(2) << count / per << "  " << call << "\n";
  }
}

int Run(const std::string& shared, int requests) {
  test::TempPrefix prefix;
  const std::string inbox = MakeNode(prefix, shared);
  bench::CountingFileSystem files(prefix.Files(), 'S');
  SystemClock clock;
  test::FakeClock uiClock;
  test::FakeHostUi ui(uiClock);
  test::FakeLauncher launcher;
  test::FakeRandom random;
  Agent agent{AgentPlatform{files, clock, prefix.Env(), random, launcher, ui}};
  agent.host.Load();
  for (const Check check : {Check::kOpen, Check::kWrite, Check::kFtp}) {
    ui.SetCheckState(check, 1);
    agent.host.OnCheckChanged(check);
  }
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
  for (int i = 0; i < 3; ++i) agent.host.Tick();  // settled in
  files.counts.clear();
  files.byPath.clear();
  for (int i = 0; i < kIdleTicks; ++i) {
    pause();
    agent.host.Tick();
  }
  Print("idle tick", files, kIdleTicks);
  const auto idle = files.Total();
  files.counts.clear();
  files.byPath.clear();
  // Each request is served by one tick; the ticks after it do what the
  // request left (replaced files, the journal's moved inbox), less what an
  // idle tick costs anyway.
  for (int n = 0; n < requests; ++n) {
    Post(inbox, n);
    agent.host.Tick();
    pause();
    agent.host.Tick();
  }
  for (int i = 0; i < 120; ++i) {
    pause();
    agent.host.Tick();
  }
  const double idleShare = static_cast<double>(idle) / kIdleTicks * (2 * requests + 120);
  std::cout << "per WRITE request (" << requests << " requests, less " << std::fixed
            << std::setprecision(1) << idleShare / requests
            << " idle calls each): " << (static_cast<double>(files.Total()) - idleShare) / requests
            << " calls on S:" << std::endl;
  Print("  all calls of the request ticks per request", files, requests);
  return 0;
}

}  // namespace
}  // namespace yav

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string shared = argc > 1 ? argv[1] : "";
  const int requests = argc > 2 ? std::atoi(argv[2]) : 50;
  std::string made;
  if (shared.empty()) {
    made = (fs::temp_directory_path() / "yav-shared-calls-XXXXXX").string();
    if (!mkdtemp(made.data())) return 1;
    shared = made;
  }
  shared = fs::absolute(shared).string();
  const int status = yav::Run(shared, requests > 0 ? requests : 1);
  if (!made.empty()) fs::remove_all(made);
  return status;
}
