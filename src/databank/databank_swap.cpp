#include <cmath>

#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

constexpr double kSwapTimeoutSeconds = 7.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kClaimAttempts = 3;
constexpr int kRecoveryNames = 1000;

// Seconds from start to now on the seconds-since-midnight clock, across midnight.
double SecondsSince(float start, float now) {
  double elapsed = static_cast<double>(now) - static_cast<double>(start);
  return elapsed < 0 ? elapsed + kSecondsPerDay : elapsed;
}

}  // namespace

std::string Databank::SwapPath(const std::string& databank) {
  std::string folder = FileNameOf(DirectoryOf(databank));
  if (folder.empty()) folder = "Root";
  // The file part is the databank's own name even while its file is missing:
  // during another writer's rewrite the file is briefly gone, and a swap
  // name without it would let a second rewrite run alongside.
  const std::string file = FileNameOf(ResolveDatabankPath(databank));
  return tempDirectory_ + "\\DSP." + folder + "." + file + ".TMP";
}

std::string Databank::AllocateSwap(std::string_view rawDatabank) {
  const std::string databank = Trim(rawDatabank);
  const std::string swap = SwapPath(databank);
  std::optional<float> start;
  double lastNotice = -2;
  while (files_.Exists(swap)) {
    const float now = SecondsSinceMidnight(clock_.Now());
    if (!start) start = now;
    const double elapsed = SecondsSince(*start, now);
    if (LogEnabled() && std::floor(elapsed) - lastNotice > 1) {
      Log("!!! Swap conflict [" + swap + "] Waiting...");
      lastNotice = std::floor(elapsed);
    }
    if (elapsed > kSwapTimeoutSeconds) {
      Log("!!! Swap conflict [" + swap + "] TIMEOUT. File removed.");
      SetExpiredSwapAside(swap);
      break;  // a swap that cannot be moved or deleted must not hang the caller
    }
    clock_.SleepMilliseconds(1);
  }
  if (LogEnabled()) Log("Database [" + databank + "] ==>> allocated swap [" + swap + "]");
  return swap;
}

void Databank::SetExpiredSwapAside(const std::string& swap) {
  const std::string stem = swap.substr(0, swap.size() - 4);  // without ".TMP"
  for (int n = 1; n <= kRecoveryNames; ++n) {
    const std::string recovery = stem + ".REC" + std::to_string(n);
    if (files_.Exists(recovery)) continue;
    if (files_.Rename(swap, recovery)) {
      Log("!!! Swap conflict [" + swap + "] Previous content kept in [" + recovery + "]");
      return;
    }
    if (!files_.Exists(swap)) return;  // its owner finished after all
  }
  files_.Remove(swap);
}

Databank::SwapClaim Databank::ClaimSwap(const std::string& databank, const std::string& path) {
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const std::string swap = AllocateSwap(databank);
    if (files_.Exists(swap)) return {SwapClaim::kFailed, swap};
    if (!files_.IsFile(path)) return {SwapClaim::kNoFile, swap};
    if (files_.Rename(path, swap)) return {SwapClaim::kClaimed, swap};
    // Another writer took the name between the test and the rename: wait for it
    // again. Without a swap file in the way the rename failed for good.
    if (!files_.Exists(swap)) return {SwapClaim::kFailed, swap};
  }
  return {SwapClaim::kFailed, ""};
}

void Databank::ReleaseSwap(const std::string& swap, const std::string& path) {
  files_.Remove(path);
  files_.Rename(swap, path);
}

}  // namespace yav
