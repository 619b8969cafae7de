// Taking turns among this program's own writers, and reading past another
// writer's rewrite instead of taking its half-done state for the truth.
#include <algorithm>

#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

constexpr double kTurnTimeoutSeconds = 7.0;
constexpr const char* kLockFile = "\\databank.lock";
constexpr std::uint64_t kLockRecords = 1u << 30;

// The longest pause between two tries for a turn that another holds: the
// tries go out over the network, so they grow apart.
constexpr int kLongestPauseMilliseconds = 32;

std::uint64_t HashOf(std::string_view text, std::uint64_t hash = 1469598103934665603ull) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Clears a flag when the turn ends.
class Turn : public FileLock {
 public:
  Turn(std::unique_ptr<FileLock> lock, bool& holding) : lock_(std::move(lock)), holding_(holding) {
    holding_ = true;
  }
  ~Turn() override { holding_ = false; }

 private:
  std::unique_ptr<FileLock> lock_;
  bool& holding_;
};

}  // namespace

std::uint64_t Databank::TurnRecord(const std::string& databank) {
  // The databank's own identity: its folder's file ID and its file name.
  // Databanks that only share a swap name (one path on the C: of several
  // nodes) thus take separate turns; their rewrites still exclude each
  // other through the swap file.
  const std::string path = ResolveDatabankPath(databank);
  const auto folder = path.empty() ? std::nullopt : files_.Stat(DirectoryOf(path));
  if (!folder || !folder->isDirectory) return HashOf(Upper(SwapPath(databank))) % kLockRecords;
  const std::string id = std::to_string(folder->fileId) + "\\";
  return HashOf(Upper(FileNameOf(path)), HashOf(id)) % kLockRecords;
}

std::unique_ptr<FileLock> Databank::TakeTurn(const std::string& databank) {
  if (holdingTurn_ || tempDirectory_.empty()) return nullptr;
  const std::string lockFile = tempDirectory_ + kLockFile;
  const std::uint64_t record = TurnRecord(databank);
  std::optional<float> start;
  int pause = 1;
  for (;;) {
    RecordLock taken = files_.TryLockRecord(lockFile, record);
    if (taken.lock) return std::make_unique<Turn>(std::move(taken.lock), holdingTurn_);
    if (!taken.busy) return nullptr;  // no lock to be had: the swap file still guards rewrites
    // A holder that died has lost its lock; only a live one that is stuck
    // keeps it past the swap time-out.
    const float now = SecondsSinceMidnight(clock_.Now());
    if (!start) start = now;
    if (ElapsedSeconds(*start, now) > kTurnTimeoutSeconds) return nullptr;
    clock_.SleepMilliseconds(pause);
    pause = std::min(pause * 2, kLongestPauseMilliseconds);
  }
}

std::unique_ptr<FileLock> Databank::TryTurn(const std::string& databank) {
  if (holdingTurn_ || tempDirectory_.empty()) return nullptr;
  RecordLock taken = files_.TryLockRecord(tempDirectory_ + kLockFile, TurnRecord(databank));
  if (!taken.lock) return nullptr;
  return std::make_unique<Turn>(std::move(taken.lock), holdingTurn_);
}

bool Databank::WaitForRewrite(const std::string& databank) {
  const std::string swap = SwapPath(databank);
  if (!files_.Exists(swap)) return false;
  WaitForSwap(swap);
  return true;
}

std::optional<std::string> Databank::FreshValue(const std::string& databank,
                                                const std::string& path, const std::string& key) {
  WaitForRewrite(databank);
  const auto content = files_.ReadAll(path);
  if (!content) return files_.Absent(path) ? std::optional<std::string>("") : std::nullopt;
  const ParsedFile parsed(*content);
  const auto index = parsed.FirstEntryOf(key);
  return index ? ValueOf(parsed.Line(*index)) : std::string();
}

std::optional<std::string> Databank::Lookup(std::string_view rawDatabank, std::string_view rawKey) {
  std::string value = Query(rawDatabank, rawKey);
  if (!value.empty()) return value;
  const std::string databank = Trim(rawDatabank);
  const std::string key = Trim(rawKey);
  const std::string path = ResolveDatabankPath(databank);
  if (path.empty() || key.empty()) return value;
  return FreshValue(databank, path, key);
}

bool Databank::SetUnlessChanged(std::string_view rawDatabank, std::string_view rawKey,
                                std::string_view rawSeen, std::string_view rawValue) {
  const std::string databank = Trim(rawDatabank);
  const std::string key = Trim(rawKey);
  const std::string path = ResolveDatabankPath(databank);
  if (path.empty() || key.empty()) return false;
  const auto turn = TakeTurn(databank);
  const auto now = FreshValue(databank, path, key);
  if (!now) return false;  // unreadable: its entries are unknown
  if (*now != Trim(rawSeen)) {
    // Someone else's value stands: forget what was cached about the key.
    const auto sameKey = [&](const ValueSlot& s) {
      return s.path == path && EqualsIgnoreCase(s.key, key);
    };
    caches_.read.ClearIf(sameKey);
    caches_.write.ClearIf(sameKey);
    caches_.parsed.ClearIf([&](const ParsedSlot& s) { return s.path == path; });
    return EqualsIgnoreCase(*now, Trim(rawValue));
  }
  return SetValue(databank, key, Trim(rawValue)) != SetOutcome::kFailed;
}

std::string Databank::KeyProblem(std::string_view key) {
  if (key.find('=') != std::string_view::npos) return "a key cannot contain \"=\"";
  if (key.find_first_of("\r\n") != std::string_view::npos) {
    return "a key cannot contain a line break";
  }
  return "";
}

}  // namespace yav
