// A pseudo-random generator of numbers in [0, 1).
#pragma once

#include <random>

namespace yav {

class Random {
 public:
  virtual ~Random() = default;
  virtual void Seed(float seed) = 0;
  virtual float Next() = 0;
};

class StandardRandom : public Random {
 public:
  // The seed is scaled by 1000 and truncated, so 0.5 and 0.5004 both give 500 and the same
  // sequence.
  void Seed(float seed) override { engine_.seed(static_cast<unsigned>(seed * 1000.0f)); }
  float Next() override { return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine_); }

 private:
  // Without Seed, each instance starts from a random_device value.
  std::mt19937 engine_{std::random_device{}()};
};

}  // namespace yav
