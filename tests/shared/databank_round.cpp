// Four writers, two on each side, each setting, removing and reading back
// its own keys of one databank on the shared drive. A writer counts a write
// whose read-back still shows the previous value as refused, and any other
// wrong read-back as an own read answered wrong; at the end the databank
// must hold what each writer wrote last.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "rounds.h"
#include "support/child_process.h"
#include "support/standalone_node.h"

namespace yav::hammer {

namespace {

constexpr const char* kSharedDatabank = "S:\\Hammer\\Shared.db";
constexpr int kKeys = 4;

struct Tally {
  int refused = 0;
  int misread = 0;
};

void Check(const std::string& wanted, const std::string& previous, const std::string& got,
           Tally& tally) {
  if (got == wanted) return;
  if (got == previous) {
    ++tally.refused;
  } else {
    ++tally.misread;
  }
}

}  // namespace

int RunDatabankWriter(int argc, char** argv) {
  if (argc != 6) return 2;
  test::StandaloneNode node(argv[2]);
  const std::string owner = argv[3];
  const int iterations = std::atoi(argv[4]);
  std::mt19937 random(static_cast<unsigned>(std::atoi(argv[5])));
  std::vector<std::string> expected(kKeys);
  Tally tally;
  for (int i = 0; i < iterations; ++i) {
    const int k = static_cast<int>(random() % kKeys);
    const std::string key = "P" + owner + "K" + std::to_string(k);
    std::string value;
    if (random() % 100 < 80) {
      // Lengths vary so that appends, inscriptions and rewrites all happen.
      value = "v" + std::to_string(i);
      value.append(random() % 24, static_cast<char>('a' + random() % 26));
      node.data.Set(kSharedDatabank, key, value);
    } else {
      node.data.RemoveEntry(kSharedDatabank, key);
    }
    Check(value, expected[k], node.data.Query(kSharedDatabank, key), tally);
    expected[k] = value;
  }
  std::cout << "refused " << tally.refused << "\nmisread " << tally.misread << "\n";
  for (int k = 0; k < kKeys; ++k)
    std::cout << "P" << owner << "K" << k << "=" << expected[k] << "\n";
  return 0;
}

std::string DatabankRound(const Sides& sides, const std::string& self, const Sizes& sizes) {
  test::StandaloneNode setup(sides.prefixA);
  setup.data.CreateDatabank(kSharedDatabank);
  std::vector<std::unique_ptr<test::ChildProcess>> writers;
  std::vector<std::string> outputs;
  for (int w = 0; w < 4; ++w) {
    outputs.push_back(sides.work + "/writer" + std::to_string(w) + ".out");
    const std::string& prefix = w % 2 == 0 ? sides.prefixA : sides.prefixB;
    writers.push_back(std::make_unique<test::ChildProcess>(
        std::vector<std::string>{self, "databank-writer", prefix, std::to_string(w),
                                 std::to_string(sizes.databankOpsPerWriter), std::to_string(7 + w)},
        outputs.back()));
  }
  int failedWriters = 0;
  for (auto& writer : writers) failedWriters += writer->Wait() != 0;
  Tally tally;
  int lost = 0;
  int wrong = 0;
  for (const std::string& output : outputs) {
    std::ifstream in(output);
    std::string word;
    int count = 0;
    in >> word >> count;
    tally.refused += count;
    in >> word >> count;
    tally.misread += count;
    for (std::string line; std::getline(in, line);) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string now = setup.data.Query(kSharedDatabank, line.substr(0, eq));
      const std::string wanted = line.substr(eq + 1);
      if (now == wanted) continue;
      ++(now.empty() ? lost : wrong);
    }
  }
  std::ostringstream figures;
  figures << "ops=" << 4 * sizes.databankOpsPerWriter << " lost=" << lost
          << " wrong_at_end=" << wrong << " refused=" << tally.refused
          << " own_reads_wrong=" << tally.misread;
  if (failedWriters) figures << " writers_failed=" << failedWriters;
  return figures.str();
}

}  // namespace yav::hammer
