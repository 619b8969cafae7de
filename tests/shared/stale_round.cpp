// A long-lived reader on side A queries one key again and again, keeping
// its caches, while side B changes the value in place: same size, often in
// the same second. Each change must reach the reader within a second.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>

#include "rounds.h"
#include "support/standalone_node.h"

namespace yav::hammer {

namespace {

constexpr const char* kStampDatabank = "S:\\Hammer\\Stamp.db";

std::string Stamp(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "v%06d", n);
  return text;
}

}  // namespace

std::string StaleRound(const Sides& sides, const Sizes& sizes) {
  test::StandaloneNode writer(sides.prefixB);
  writer.data.CreateDatabank(kStampDatabank);
  writer.data.Set(kStampDatabank, "Stamp", Stamp(0));
  std::atomic<int> seen{-1};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    test::StandaloneNode node(sides.prefixA);
    while (!done) {
      const std::string value = node.data.Query(kStampDatabank, "Stamp");
      if (value.size() == 7 && value[0] == 'v') seen = std::atoi(value.c_str() + 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  using Clock = std::chrono::steady_clock;
  std::mt19937 random(11);
  int stale = 0;
  for (int n = 1; n <= sizes.stampChanges; ++n) {
    writer.data.Set(kStampDatabank, "Stamp", Stamp(n));
    const auto limit = Clock::now() + std::chrono::seconds(1);
    while (seen < n && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stale += seen < n;
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
  }
  done = true;
  reader.join();
  std::ostringstream figures;
  figures << "changes=" << sizes.stampChanges << " stale_after_1s=" << stale;
  return figures.str();
}

}  // namespace yav::hammer
