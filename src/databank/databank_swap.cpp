#include <algorithm>
#include <cmath>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"
#include "sharing/temp_name.h"
#include "sharing/turn.h"

namespace yav {

namespace {

constexpr int kClaimAttempts = 100;

}  // namespace

std::string Databank::SwapPath(const std::string& databank) {
  std::string folder = FileNameOf(DirectoryOf(databank));
  if (folder.empty()) folder = "Root";
  // The file part is the databank's own name even while its file is missing:
  // during another writer's rewrite the file is briefly gone, and a swap
  // name without it would let a second rewrite run alongside.
  const std::string file = FileNameOf(ResolveDatabankPath(databank));
  TempName swap;
  swap.stem = SwapStem(folder, file);
  return tempDirectory_ + "\\" + TempNameText(swap);
}

std::string Databank::AllocateSwap(std::string_view databank) {
  std::string swap;
  AwaitSwap(Trim(databank), swap);
  return swap;
}

bool Databank::AwaitSwap(const std::string& databank, std::string& swap) {
  swap = SwapPath(databank);
  const bool free = WaitForSwap(swap);
  if (LogEnabled()) Log("Database [" + databank + texts::kAllocatedSwap + swap + "]");
  return free;
}

bool Databank::WaitForSwap(const std::string& swap) {
  TurnWait wait(clock_, kSwapTimeoutSeconds, kLongestSwapPauseMilliseconds);
  std::optional<float> lastNotice;  // in whole seconds of the clock
  while (files_.Exists(swap)) {
    const float now = wait.Look();
    if (LogEnabled() && (!lastNotice || ElapsedSeconds(*lastNotice, now) > 1)) {
      Log(texts::kSwapConflict + swap + texts::kSwapWaiting);
      lastNotice = std::floor(now);
    }
    if (wait.Expired(now)) {
      Log(texts::kSwapConflict + swap + texts::kSwapTimedOut);
      SetExpiredSwapAside(swap);
      // A swap that cannot be moved or deleted must not hang the caller.
      return !files_.Exists(swap);
    }
    wait.Pause();
  }
  return true;
}

bool Databank::FileAfterRewrites(const std::string& databank, const std::string& path) {
  // While another writer rewrites the databank its file is briefly missing;
  // its swap file stands then, and the new databank appears before the swap
  // file goes.
  const std::string swap = SwapPath(databank);
  for (int round = 0; round < kClaimAttempts; ++round) {
    if (files_.IsFile(path)) return true;
    if (!files_.Exists(swap)) return files_.IsFile(path);
    if (!WaitForSwap(swap)) return false;  // expired and stuck
  }
  return files_.IsFile(path);
}

void Databank::SetExpiredSwapAside(const std::string& swap) {
  KeepForRecovery(swap, swap.substr(0, swap.size() - 4));  // without ".TMP"
}

Databank::SwapClaim Databank::ClaimSwap(const std::string& databank, const std::string& path) {
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    std::string swap;
    if (!AwaitSwap(databank, swap)) return {SwapClaim::kFailed, swap, nullptr, ""};
    // The swap file is a copy, never a second name of the databank's file:
    // every node may write into the temporary directory, and nothing
    // written there may reach the databank through a late-write carry.
    SwapClaim claim = ClaimSwapByCopy(path, swap);
    if (claim.state != SwapClaim::kFailed || !files_.Exists(swap)) return claim;
  }
  return {SwapClaim::kFailed, "", nullptr, ""};
}

Databank::SwapClaim Databank::ClaimSwapByCopy(const std::string& path, const std::string& swap) {
  // The databank is opened first, so that what is written into it from now
  // on is seen; the swap file is made exclusively with a copy of it.
  auto held = files_.Hold(path);
  if (!held) {
    return {files_.Exists(swap) ? SwapClaim::kFailed : SwapClaim::kNoFile, swap, nullptr, ""};
  }
  auto previous = held->ReadAll();
  const auto before = files_.Stat(path);
  if (!previous || !before || !files_.CreateNew(swap, *previous)) {
    return {SwapClaim::kFailed, swap, nullptr, ""};
  }
  // Another program's rewrite may have replaced the databank in between.
  const auto after = files_.Stat(path);
  if (!after || after->fileId != before->fileId) {
    files_.Remove(swap);
    return {SwapClaim::kFailed, swap, nullptr, ""};
  }
  return {SwapClaim::kClaimed, swap, std::move(held), std::move(*previous), after->fileId};
}

bool Databank::WaitForRewrite(const std::string& databank) {
  const std::string swap = SwapPath(databank);
  if (!files_.Exists(swap)) return false;
  WaitForSwap(swap);
  return true;
}

}  // namespace yav
