// Several processes write one databank at once, each its own keys, with
// appends, inscriptions, rewrites and removals mixed. Nothing may be lost.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "databank/databank.h"
#include "support/child_process.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

constexpr int kWriters = 4;
constexpr int kIterations = 1000;

TEST(DatabankStress, ConcurrentWritersLoseNothing) {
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
  for (auto& writer : writers) ASSERT_EQ(writer->Wait(), 0);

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
  EXPECT_EQ(data.Query(shared, "Foreign"), "kept");
  EXPECT_NE(prefix.ReadHost(prefix.HostC("YAV/shared.db")).find("plain note\r\n"),
            std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("Temp"))) {
    ADD_FAILURE() << "left behind: " << entry.path();
  }
}

}  // namespace
}  // namespace yav
