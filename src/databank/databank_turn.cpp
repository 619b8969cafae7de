// Taking turns among this program's own writers, and reading past another
// writer's rewrite instead of taking its half-done state for the truth.
#include <algorithm>

#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"
#include "sharing/fnv_hash.h"
#include "sharing/turn.h"

namespace yav {

namespace {

constexpr const char* kLockFile = "\\databank.lock";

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
  if (!folder || !folder->isDirectory) return TurnRecordOf(Upper(SwapPath(databank)));
  const std::string id = std::to_string(folder->fileId) + "\\";
  return TurnRecordOf(Upper(FileNameOf(path)), Fnv1a64(id));
}

std::unique_ptr<FileLock> Databank::TakeTurn(const std::string& databank) {
  if (holdingTurn_ || tempDirectory_.empty()) return nullptr;
  auto lock = TakeRecordTurn(files_, clock_, tempDirectory_ + kLockFile, TurnRecord(databank));
  if (!lock) return nullptr;
  return std::make_unique<Turn>(std::move(lock), holdingTurn_);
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
