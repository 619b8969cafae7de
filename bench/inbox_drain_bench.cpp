// Draining an inbox of 1 000, 10 000 and 100 000 queued requests, one
// Receive and finish per request as the agent's tick does. The counter
// us_per_request is the whole drain divided by the requests: it stays flat
// when each request costs the same whatever stands behind it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "messaging/console_messaging.h"
#include "status/status_registry.h"
#include "support/fakes.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

// A node whose FileLoc names the temporary path, the status databank and the WRITE interface file.
// data is declared before status, interfaces and messaging, which take it by reference, so it is
// constructed first.
struct Node {
  Node() {
    prefix.WriteHost(prefix.HostC("FileLoc"),
                     "Temporary path=C:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
                     "WRITE interface=C:\\YAV\\WRITE.POF\r\n");
    prefix.WriteHost(prefix.HostC("YAV/STATUS"), "Local ID=PC7\r\nPulse=1000\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    data.InitDatabankAccess();
    interfaces.InitInterfaceFileAccess();
    status.LocateStatusDatabank();
  }
  test::TempPrefix prefix;
  test::FakeLauncher launcher;
  test::FakeUi ui{prefix.Time()};
  StandardRandom random;
  Databank data{prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env()};
  StatusRegistry status{data, prefix.Log(), prefix.Files(), prefix.Time(), prefix.Env(), launcher,
                        ui};
  InterfaceFiles interfaces{prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env(),
                            random,         data,         status};
  ConsoleMessaging messaging{data, interfaces, status, prefix.Log(), prefix.Env()};
};

void BM_DrainQueuedRequests(benchmark::State& state) {
  const auto requests = state.range(0);
  for (auto _ : state) {
    // A fresh node and inbox for each iteration stay outside the timing, so only the drain is
    // measured.
    state.PauseTiming();
    Node node;
    std::string inbox;
    for (std::int64_t n = 0; n < requests; ++n) {
      // Every entry has a header line, a SET SOURCE line, and a line with a path and text. A
      // different file name per n keeps each entry distinct.
      inbox +=
          "--- Entry by VAZ Default on 12-13-2026 12:00:00\r\nSET SOURCE = PC3\r\n"
          "C:\\Out\\notes" +
          std::to_string(n) + ".txt, Hello\r\n";
    }
    node.prefix.WriteHost(node.prefix.HostC("YAV/WRITE.POF"), inbox);
    state.ResumeTiming();
    std::int64_t taken = 0;
    while (!node.messaging.Receive("WRITE", 0).empty()) {
      node.messaging.FinishMessages();
      ++taken;
    }
    state.PauseTiming();
    // Checked outside the timing: fewer or more requests than were queued marks the run as failed.
    if (taken != requests) state.SkipWithError("not every request was taken");
    state.ResumeTiming();
  }
  // The rate counter gives requests×1e-6 per second, and kInvert turns it into seconds per 1e-6
  // requests, which is microseconds per request. For example, 100 000 requests drained in 2 s give
  // 2 / 0.1 = 20.
  state.counters["us_per_request"] = benchmark::Counter(
      static_cast<double>(requests) * 1e-6,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// One iteration per size, because each setup writes up to 100 000 entries. The time is reported in
// milliseconds.
BENCHMARK(BM_DrainQueuedRequests)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace yav
