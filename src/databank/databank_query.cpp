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
  const std::string path = ResolveDatabankPath(databank);
  const auto stamp = path.empty() ? std::nullopt : Stamp(path);
  if (!stamp) {
    if (LogEnabled()) {
      Log("Database " + databank + " serial  Query [" + key + "] ==>> DATABANK NOT FOUND!!");
    }
    return "";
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
  if (stamp->size == 0) return "";
  // A read that fails is not cached: the entry may well be there.
  const auto parsed = Parsed(path, *stamp);
  if (!parsed) return "";
  Found found;
  if (const auto line = parsed->FirstEntryOf(key))
    found = Found{true, ValueOf(parsed->Line(*line))};
  const std::uint64_t writesBefore = ownWrites_;
  if (found.found && found.value.empty()) RemoveEntry(databank, key);
  if (const auto cacheStamp = ResultStamp(path, *stamp, writesBefore)) {
    caches_.read.Store(ValueSlot{path, *cacheStamp, key, found.value});
  }
  if (LogEnabled()) {
    Log("Database " + databank + " serial 1 Query [" + key + "] ==>> [" + found.value + "]");
  }
  return found.value;
}

}  // namespace yav
