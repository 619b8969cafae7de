#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"

namespace yav {

namespace {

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
    return !afterRewrite && WaitForRewrite(databank) ? QueryPass(databank, key, true) : "";
  };
  const std::string path = ResolveDatabankPath(databank);
  const auto stamp = path.empty() ? std::nullopt : Stamp(path);
  if (!stamp) {
    if (LogEnabled()) {
      Log("Database " + databank + " serial  Query [" + key + "] ==>> DATABANK NOT FOUND!!");
    }
    return path.empty() ? "" : again();
  }
  const auto cached = [&](const ValueSlot& s) {
    return s.path == path && s.stamp == *stamp && s.key == key;
  };
  if (const ValueSlot* hit = caches_.write.Find(cached)) {
    if (LogEnabled()) {
      Log("Database " + databank + " Query [" + key + "] ==>> DeCached from write cache [" +
          hit->value + "]");
    }
    return hit->value;
  }
  if (const ValueSlot* hit = caches_.read.Find(cached)) {
    if (LogEnabled()) {
      Log("Database " + databank + " Query [" + key + "] ==>> DeCached from read cache [" +
          hit->value + "]");
    }
    return hit->value;
  }
  if (stamp->size == 0) return again();
  Found found;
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
  const std::uint64_t writesBefore = ownWrites_;
  if (!found.found && !afterRewrite && WaitForRewrite(databank)) {
    return QueryPass(databank, key, true);
  }
  if (found.found && found.value.empty()) RemoveEntry(databank, key);
  if (const auto cacheStamp = ResultStamp(path, *stamp, writesBefore)) {
    StoreTrusted(caches_.read, ValueSlot{path, *cacheStamp, key, found.value});
  }
  if (LogEnabled()) {
    Log("Database " + databank + " serial 1 Query [" + key + "] ==>> [" + found.value + "]");
  }
  return found.value;
}

}  // namespace yav
