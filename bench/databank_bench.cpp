// Databank operations beside what they cannot beat: one stat of the file
// (all a cache hit should cost) and one read of the whole file (all a scan
// should cost). Each benchmark measures its baseline in the same run and
// reports its own time as a multiple of it ("x_stat", "x_read").
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "databank/databank.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

using Clock = std::chrono::steady_clock;

// A node with one databank of the given number of lines; the key asked for
// stands on the last line, so that a scan reads the whole file.
struct Bench {
  explicit Bench(int lines) {
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::string content;
    for (int i = 1; i < lines; ++i)
      content += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    content += "Pulse = 1000\r\n";
    prefix.WriteHost(prefix.HostC("bank"), content);
    // Written long ago: the caches trust no stamp younger than the file
    // system's clock step, and a lookup from the cache is what is measured.
    std::filesystem::last_write_time(
        prefix.HostC("bank"),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    data.InitDatabankAccess();
  }

  double NanosPer(int count, const std::function<void()>& operation) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) operation();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
  }
  double StatNanos() {
    return NanosPer(2000, [&] { benchmark::DoNotOptimize(prefix.Files().Stat(kBank)); });
  }
  double ReadNanos() {
    return NanosPer(500, [&] { benchmark::DoNotOptimize(prefix.Files().ReadAll(kBank)); });
  }

  static constexpr const char* kBank = "C:\\bank";
  test::TempPrefix prefix;
  Databank data{prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env()};
};

// Runs the timed loop and reports its time per iteration against a baseline.
void Measure(benchmark::State& state, double baselineNanos, const char* counter,
             const std::function<void()>& operation) {
  const auto start = Clock::now();
  for (auto _ : state) operation();
  const double nanos = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                       static_cast<double>(state.iterations());
  state.counters[counter] = nanos / baselineNanos;
}

void QueryFromCache(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  bench.data.Query(Bench::kBank, "Pulse");
  Measure(state, bench.StatNanos(), "x_stat",
          [&] { benchmark::DoNotOptimize(bench.data.Query(Bench::kBank, "Pulse")); });
}
BENCHMARK(QueryFromCache)->Arg(10)->Arg(1000);

void QueryReadingTheFile(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  Measure(state, bench.ReadNanos(), "x_read", [&] {
    bench.data.ClearDatabankCaches();
    benchmark::DoNotOptimize(bench.data.Query(Bench::kBank, "Pulse"));
  });
}
BENCHMARK(QueryReadingTheFile)->Arg(10)->Arg(1000);

void SetByInscription(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  int n = 0;
  Measure(state, bench.ReadNanos(), "x_read",
          [&] { bench.data.Set(Bench::kBank, "Pulse", (++n % 2) ? "500" : "750"); });
}
BENCHMARK(SetByInscription)->Arg(10)->Arg(1000);

void SetByAppend(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  Measure(state, bench.ReadNanos(), "x_read", [&] {
    bench.data.Set(Bench::kBank, "Fresh", "1");
    state.PauseTiming();
    bench.data.RemoveEntry(Bench::kBank, "Fresh");
    state.ResumeTiming();
  });
}
BENCHMARK(SetByAppend)->Arg(10)->Arg(1000);

void SetByRewrite(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  // Removing a key always rewrites the whole file through its swap file.
  Measure(state, bench.ReadNanos(), "x_read",
          [&] { bench.data.RemoveEntry(Bench::kBank, "Absent"); });
}
BENCHMARK(SetByRewrite)->Arg(10)->Arg(1000);

}  // namespace
}  // namespace yav
