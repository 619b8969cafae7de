// Test helper: one writer of the multi-process databank test. It sets,
// removes and queries its own keys of one databank many times, reading
// each of its writes back at once, then prints what each of its keys must
// hold: "key=value" lines, "" for a removed key. Every write that does not
// read back is reported on standard error and fails the run.
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support/standalone_node.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: databank_hammer PREFIX DATABANK OWNER ITERATIONS SEED\n";
    return 2;
  }
  yav::test::StandaloneNode node(argv[1]);
  yav::Databank& data = node.data;
  const std::string databank = argv[2];
  const std::string owner = argv[3];
  const int iterations = std::atoi(argv[4]);
  std::mt19937 random(static_cast<unsigned>(std::atoi(argv[5])));
  constexpr int kKeys = 4;
  std::vector<std::string> expected(kKeys);
  int failures = 0;
  for (int i = 0; i < iterations; ++i) {
    const int k = static_cast<int>(random() % kKeys);
    const std::string key = "P" + owner + "K" + std::to_string(k);
    const unsigned action = random() % 100;
    if (action < 70) {
      // Lengths vary so that appends, inscriptions and rewrites all happen.
      std::string value = "v" + std::to_string(i);
      value.append(random() % 24, static_cast<char>('a' + random() % 26));
      data.Set(databank, key, value);
      expected[k] = value;
    } else if (action < 85) {
      data.RemoveEntry(databank, key);
      expected[k] = "";
    }
    const std::string readBack = data.Query(databank, key);
    if (readBack != expected[k]) {
      std::cerr << key << " read back [" << readBack << "] after writing [" << expected[k] << "]\n";
      ++failures;
    }
  }
  // What a lock-free peer wrote late into a replaced file is carried over
  // before the run ends.
  data.SettleReplacedFiles();
  for (int k = 0; k < kKeys; ++k) {
    std::cout << "P" << owner << "K" << k << "=" << expected[k] << "\n";
  }
  return failures == 0 ? 0 : 1;
}
