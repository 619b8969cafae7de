// Several processes write one databank at once, each its own keys, with
// appends, inscriptions, rewrites and removals mixed, while another
// program appends without any lock. Nothing may be lost, no write turned
// away, and each writer reads its own last write back.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "databank/databank.h"
#include "support/child_process.h"
#include "support/peer_entries.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

constexpr int kWriters = 4;
constexpr int kIterations = 1000;

// Runs the writers, and with peerEntries > 0 the lock-free peer beside them.
void WritersLoseNothing(int peerEntries) {
  test::TempPrefix prefix;
  prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\n");
  std::filesystem::create_directories(prefix.HostC("Temp"));
  const std::string shared = "C:\\YAV\\shared.db";
  prefix.WriteHost(prefix.HostC("YAV/shared.db"), "Foreign=kept\r\nplain note\r\n");

  std::vector<std::unique_ptr<test::ChildProcess>> writers;
  for (int w = 0; w < kWriters; ++w) {
    const std::string id = std::to_string(w);
    writers.push_back(std::make_unique<test::ChildProcess>(
        std::vector<std::string>{HAMMER_PATH, prefix.Root(), shared, id,
                                 std::to_string(kIterations), std::to_string(1234 + w)},
        prefix.Root() + "/expected" + id));
  }
  std::unique_ptr<test::ChildProcess> peer;
  if (peerEntries > 0) {
    peer = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{WORKER_PATH, "peer", prefix.Root(), prefix.HostC("YAV/shared.db"),
                                 std::to_string(peerEntries)},
        prefix.Root() + "/peer");
  }
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0) << "a write did not read back";
  if (peer) {
    ASSERT_EQ(peer->Wait(), 0);
  }

  Databank data(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env());
  data.InitDatabankAccess();
  int keys = 0;
  for (int w = 0; w < kWriters; ++w) {
    std::ifstream expected(prefix.Root() + "/expected" + std::to_string(w));
    for (std::string line; std::getline(expected, line); ++keys) {
      const std::size_t equals = line.find('=');
      EXPECT_EQ(data.Query(shared, line.substr(0, equals)), line.substr(equals + 1))
          << line.substr(0, equals) << " in\n"
          << prefix.ReadHost(prefix.HostC("YAV/shared.db"));
    }
  }
  EXPECT_EQ(keys, kWriters * 4);
  const std::string content = prefix.ReadHost(prefix.HostC("YAV/shared.db"));
  int interleaved = 0;
  for (int n = 0; n < peerEntries; ++n) {
    const test::PeerEntry fate = test::FateOfPeerEntry(content, n);
    EXPECT_NE(fate, test::PeerEntry::kLost) << "lost Peer" << n;
    interleaved += fate == test::PeerEntry::kInterleaved;
  }
  if (peerEntries > 0) {
    std::cout << "[figures] peer entries " << peerEntries << ", interleaved by other writers "
              << interleaved << "\n";
  }
  EXPECT_EQ(data.Query(shared, "Foreign"), "kept");
  EXPECT_NE(prefix.ReadHost(prefix.HostC("YAV/shared.db")).find("plain note\r\n"),
            std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("Temp"))) {
    if (entry.path().filename() != "databank.lock")
      ADD_FAILURE() << "left behind: " << entry.path();
  }
  for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("YAV"))) {
    if (entry.path().filename() != "shared.db") ADD_FAILURE() << "left behind: " << entry.path();
  }
}

TEST(DatabankStress, ConcurrentWritersLoseNothing) {
  WritersLoseNothing(0);
}

// The peer may open the databank just before a rewrite replaces it and
// write long after: the replaced file is kept and watched for that.
TEST(DatabankStress, ConcurrentWritersBesideALockFreePeerLoseNothing) {
  WritersLoseNothing(400);
}

}  // namespace
}  // namespace yav
