// The databank beside what users would pick instead for the same job, on
// the same data: re-parsing the whole file for every lookup or change (as
// an ini reader does), SQLite (one table of key and value, one connection,
// prepared statements, default journal, with its default synchronous
// setting and with synchronous=OFF), the floor of one stat, and the floor of
// a plain read plus write of the whole file (with and without forcing it
// onto the disk).
// Databanks of 10, 1 000 and 100 000 lines; the key asked for is the last.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

// The allocator keeps what it is given back: by default glibc hands large
// blocks back to the kernel and takes them anew, faulting in every page of
// a 2 MB buffer at each use, and when it does depends on what earlier
// benchmarks allocated (a benchmark's figure at 100 000 lines changed
// ninefold with the ones run before it). Fixed thresholds make every
// benchmark measure its own work, whatever ran before.
void SteadyAllocator() {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

struct Data {
  explicit Data(int lines) {
    SteadyAllocator();
    prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::string content;
    for (int i = 1; i < lines; ++i) {
      content += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    }
    content += "Pulse=1000\r\n";
    host = prefix.HostC("bank");
    prefix.WriteHost(host, content);
    // Written long ago, as a databank that is read far more often than it
    // changes: a stamp younger than the file system's clock step is not
    // trusted, and a cached lookup would read the file while it is.
    std::filesystem::last_write_time(
        host, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    data.InitDatabankAccess();
  }
  test::TempPrefix prefix;
  std::string host;
  SystemClock clock;  // the rewrite's waits are real waits
  Databank data{prefix.Files(), prefix.Log(), clock, prefix.Env()};
};

// The by-hand peer: read the file, find the key, write it all back.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string ReparseLookup(const std::string& path, const std::string& key) {
  const std::string content = ReadWhole(path);
  std::string value;
  ForEachLine(content, [&](LineRef line) {
    if (!IsEntryOf(line.text, key)) return true;
    value = ValueOf(line.text);
    return false;
  });
  return value;
}

void ReparseChange(const std::string& path, const std::string& key, const std::string& value) {
  const std::string content = ReadWhole(path);
  std::string out;
  out.reserve(content.size() + value.size());
  ForEachLine(content, [&](LineRef line) {
    if (IsEntryOf(line.text, key)) {
      out += key + "=" + value + "\r\n";
    } else {
      out.append(line.text).append("\r\n");
    }
    return true;
  });
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

struct Sqlite {
  Sqlite(const std::string& path, int lines, bool synchronousOff = false) {
    sqlite3_open(path.c_str(), &db);
    if (synchronousOff) sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE kv(key TEXT PRIMARY KEY COLLATE NOCASE, value TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO kv VALUES(?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= lines; ++i) {
      const std::string key = i == lines ? "Pulse" : "Key" + std::to_string(i);
      const std::string value = i == lines ? "1000" : "value " + std::to_string(i);
      sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, value.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?", -1, &select, nullptr);
    sqlite3_prepare_v2(db, "UPDATE kv SET value = ? WHERE key = ?", -1, &update, nullptr);
  }
  ~Sqlite() {
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    sqlite3_close(db);
  }
  std::string Lookup(const char* key) {
    sqlite3_bind_text(select, 1, key, -1, SQLITE_STATIC);
    std::string value;
    if (sqlite3_step(select) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    }
    sqlite3_reset(select);
    return value;
  }
  void Change(const char* key, const std::string& value) {
    sqlite3_bind_text(update, 1, value.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(update, 2, key, -1, SQLITE_STATIC);
    sqlite3_step(update);
    sqlite3_reset(update);
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* update = nullptr;
};

// A value one longer each time (wrapping after 64), so nearly every change
// outgrows the room of the one before.
std::string Longer(int n) {
  return std::string(5 + n % 64, 'v');
}
const char* Same(int n) {
  return n % 2 ? "500" : "750";
}

void Floor_Stat(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  struct stat info {};
  for (auto _ : state) benchmark::DoNotOptimize(stat(d.host.c_str(), &info));
}

// What any rewrite of the file must at least do: read it whole and write it
// whole again (to a new file, as a safe rewrite does).
void CopyFloor(benchmark::State& state, bool sync) {
  Data d(static_cast<int>(state.range(0)));
  const std::string copy = d.host + ".copy";
  for (auto _ : state) {
    const std::string content = ReadWhole(d.host);
    unlink(copy.c_str());
    const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    benchmark::DoNotOptimize(write(fd, content.data(), content.size()));
    if (sync) fdatasync(fd);
    close(fd);
  }
}
void Floor_ReadWrite(benchmark::State& state) {
  CopyFloor(state, false);
}
void Floor_ReadWriteSynced(benchmark::State& state) {
  CopyFloor(state, true);
}

void Lookup_Databank(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(d.data.Query("C:\\bank", "Pulse"));
}

void Lookup_Reparse(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ReparseLookup(d.host, "Pulse"));
}

void Lookup_Sqlite(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  Sqlite sql(d.prefix.Root() + "/kv.sqlite", static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sql.Lookup("Pulse"));
}

void SameLength_Databank(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) d.data.Set("C:\\bank", "Pulse", Same(++n));
}

// A lookup right after the engine's own change: the file's stamp is too
// young for the caches, and the key's line is found through the layout kept
// from the change and read alone (less SameLength_Databank: the lookup).
void ChangeThenLookup_Databank(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    d.data.Set("C:\\bank", "Pulse", Same(++n));
    benchmark::DoNotOptimize(d.data.Query("C:\\bank", "Pulse"));
  }
}

void SameLength_Reparse(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) ReparseChange(d.host, "Pulse", Same(++n));
}

void SameLength_Sqlite(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  Sqlite sql(d.prefix.Root() + "/kv.sqlite", static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) sql.Change("Pulse", Same(++n));
}

void SameLength_SqliteSyncOff(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  Sqlite sql(d.prefix.Root() + "/kv.sqlite", static_cast<int>(state.range(0)), true);
  int n = 0;
  for (auto _ : state) sql.Change("Pulse", Same(++n));
}

void Longer_Databank(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) d.data.Set("C:\\bank", "Pulse", Longer(++n));
}

// Every change outgrows the room of the one before, so every change is a
// rewrite through the swap file that moves the entry to the end.
void MoveToEnd_Databank(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) d.data.Set("C:\\bank", "Pulse", std::string(5 + ++n, 'v'));
}

void Longer_Reparse(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) ReparseChange(d.host, "Pulse", Longer(++n));
}

void Longer_Sqlite(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  Sqlite sql(d.prefix.Root() + "/kv.sqlite", static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) sql.Change("Pulse", Longer(++n));
}

void Longer_SqliteSyncOff(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  Sqlite sql(d.prefix.Root() + "/kv.sqlite", static_cast<int>(state.range(0)), true);
  int n = 0;
  for (auto _ : state) sql.Change("Pulse", Longer(++n));
}

// The quadratic walks: every line of a databank by number, and the first
// free serial of a list that fills the databank, each from a cold cache.
void Walk_LineByLine(benchmark::State& state) {
  Data d(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    d.data.ClearDatabankCaches();
    for (std::int64_t n = 1; n <= d.data.LineCount("C:\\bank"); ++n) {
      benchmark::DoNotOptimize(d.data.QueryByLineNumber("C:\\bank", n));
    }
  }
}

void Walk_FirstFreeSerial(benchmark::State& state) {
  Data d(1);
  std::string list;
  for (int i = 1; i <= state.range(0); ++i) list += "File" + std::to_string(i) + "=x\r\n";
  d.prefix.WriteHost(d.host, list);
  for (auto _ : state) {
    d.data.ClearDatabankCaches();
    benchmark::DoNotOptimize(d.data.FirstFreeSerial("C:\\bank", "File"));
  }
}

BENCHMARK(Walk_LineByLine)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Walk_FirstFreeSerial)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Floor_Stat)->Apply(Sizes);
BENCHMARK(Floor_ReadWrite)->Apply(Sizes);
BENCHMARK(Floor_ReadWriteSynced)->Apply(Sizes);
BENCHMARK(Lookup_Databank)->Apply(Sizes);
BENCHMARK(Lookup_Reparse)->Apply(Sizes);
BENCHMARK(Lookup_Sqlite)->Apply(Sizes);
BENCHMARK(SameLength_Databank)->Apply(Sizes);
BENCHMARK(ChangeThenLookup_Databank)->Apply(Sizes);
BENCHMARK(SameLength_Reparse)->Apply(Sizes);
BENCHMARK(SameLength_Sqlite)->Apply(Sizes);
BENCHMARK(SameLength_SqliteSyncOff)->Apply(Sizes);
BENCHMARK(Longer_Databank)->Apply(Sizes);
BENCHMARK(MoveToEnd_Databank)->Apply(Sizes);
BENCHMARK(Longer_Reparse)->Apply(Sizes);
BENCHMARK(Longer_Sqlite)->Apply(Sizes);
BENCHMARK(Longer_SqliteSyncOff)->Apply(Sizes);

}  // namespace
}  // namespace yav
