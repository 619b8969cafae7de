/*
 * Finds a key's value in a databank. QueryPass tries the write cache, then the read cache, then
 * the file itself, and retries once after another writer's rewrite when nothing is found. Lookup
 * falls back to FreshValue, which rereads the file past every cache, when Query returns empty.
 */
#include "common/fixed_texts.h"
#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

// Tells a key that is present with an empty value apart from a key that is absent, since both
// carry an empty value.
struct Found {
  bool found = false;
  std::string value;
};

}  // namespace

std::string Databank::Query(std::string_view rawDatabank, std::string_view rawKey) {
  const std::string databank = Trim(rawDatabank);
  const std::string key = Trim(rawKey);
  if (databank.empty() || key.empty()) return "";
  LookAtReplacedFiles(false);
  return QueryPass(databank, key, false);
}

std::string Databank::QueryPass(const std::string& databank, const std::string& key,
                                bool afterRewrite) {
  // Nothing found while another writer's rewrite is in progress may be the
  // rewrite's half-done state (a moved or partly written databank): the
  // answer is read again once it is over.
  const auto again = [&] {
    // The second pass gets afterRewrite true, so a query waits for a rewrite at most once.
    return !afterRewrite && WaitForRewrite(databank) ? QueryPass(databank, key, true) : "";
  };
  const std::string path = ResolveDatabankPath(databank);
  const auto stamp = path.empty() ? std::nullopt : Stamp(path);
  if (!stamp) {
    if (LogEnabled()) {
      Log("Database " + databank + " serial  Query [" + key + "] ==>> " + texts::kDatabankNotFound);
    }
    // A name that resolves to no path returns at once. A path with no stamp may be a databank that
    // a rewrite has moved away, so it is tried again.
    return path.empty() ? "" : again();
  }
  const auto cached = [&](const ValueSlot& s) {
    return s.path == path && s.stamp == *stamp && s.key == key;
  };
  if (const ValueSlot* hit = caches_.write.Find(cached)) {
    if (LogEnabled()) {
      Log("Database " + databank + " Query [" + key + "] ==>> " + texts::kDeCachedFromWriteCache +
          hit->value + "]");
    }
    return hit->value;
  }
  if (const ValueSlot* hit = caches_.read.Find(cached)) {
    if (LogEnabled()) {
      Log("Database " + databank + " Query [" + key + "] ==>> " + texts::kDeCachedFromReadCache +
          hit->value + "]");
    }
    return hit->value;
  }
  // A file of size zero holds no entries, but it may be a rewrite's half-written state.
  if (stamp->size == 0) return again();
  Found found;
  // The outer optional is empty when the layout cannot be used. An empty inner optional means the
  // key is absent.
  if (const auto byLayout = EntryByLayout(path, *stamp, key)) {
    // Changed a moment ago: the key's line alone is read.
    if (*byLayout) found = Found{true, ValueOf((*byLayout)->line)};
  } else {
    // A read that fails is not cached: the entry may well be there.
    const auto parsed = Parsed(path, *stamp);
    if (!parsed) return "";
    if (const auto line = parsed->FirstEntryOf(key))
      found = Found{true, ValueOf(parsed->Line(*line))};
  }
  // This is taken before RemoveEntry, so that ResultStamp can tell whether this engine wrote to
  // the file meanwhile.
  const std::uint64_t writesBefore = ownWrites_;
  if (!found.found && !afterRewrite && WaitForRewrite(databank)) {
    return QueryPass(databank, key, true);
  }
  // A key found with an empty value has its entry removed, and the empty result is still cached.
  if (found.found && found.value.empty()) RemoveEntry(databank, key);
  // A missing stamp skips caching altogether.
  if (const auto cacheStamp = ResultStamp(path, *stamp, writesBefore)) {
    StoreTrusted(caches_.read, ValueSlot{path, *cacheStamp, key, found.value});
  }
  if (LogEnabled()) {
    Log("Database " + databank + " serial 1 Query [" + key + "] ==>> [" + found.value + "]");
  }
  return found.value;
}

std::optional<std::string> Databank::FreshValue(const std::string& databank,
                                                const std::string& path, const std::string& key) {
  WaitForRewrite(databank);
  const auto content = files_.ReadAll(path);
  // A file that is absent gives a definite "", while a read that fails otherwise gives nullopt.
  if (!content) return files_.Absent(path) ? std::optional<std::string>("") : std::nullopt;
  const ParsedFile parsed(*content);
  const auto index = parsed.FirstEntryOf(key);
  return index ? ValueOf(parsed.Line(*index)) : std::string();
}

std::optional<std::string> Databank::Lookup(std::string_view rawDatabank, std::string_view rawKey) {
  std::string value = Query(rawDatabank, rawKey);
  // An empty answer may come from a cache, so it is checked again against the file.
  if (!value.empty()) return value;
  const std::string databank = Trim(rawDatabank);
  const std::string key = Trim(rawKey);
  const std::string path = ResolveDatabankPath(databank);
  if (path.empty() || key.empty()) return value;
  return FreshValue(databank, path, key);
}

}  // namespace yav
