/*
 * Clears the engine's result caches: either every ring, or only the slots tied to one databank or
 * key name. A stored field matches when its trimmed, upper-cased text equals that name.
 */
#include "databank/databank_caches.h"

#include "common/text.h"
#include "databank/databank.h"

namespace yav {

// The caller passes the name already upper-cased, so each field is normalised alone; for example,
// " cfg " matches "CFG".
static bool Names(const std::string& field, const std::string& upperName) {
  return Upper(TrimView(field)) == upperName;
}

void DatabankCaches::Forget(const std::string& upperName) {
  const auto value = [&](const ValueSlot& s) {
    return Names(s.path, upperName) || Names(s.key, upperName);
  };
  read.ClearIf(value);
  write.ClearIf(value);
  line.ClearIf([&](const LineSlot& s) {
    return Names(s.databank, upperName) || Names(s.entry.key, upperName);
  });
  freeSerial.ClearIf([&](const FreeSerialSlot& s) {
    return Names(s.databank, upperName) || Names(s.prefix, upperName);
  });
  lineCount.ClearIf([&](const LineCountSlot& s) { return Names(s.databank, upperName); });
  // A whole file answers for every key in it: forgetting any name rereads.
  parsed.Clear();
}

void DatabankCaches::ClearAll() {
  read.Clear();
  write.Clear();
  freeSerial.Clear();
  line.Clear();
  lineCount.Clear();
  parsed.Clear();
}

void Databank::ForgetCachedDatabank(std::string& name) {
  // The caller's variable is overwritten first, so Forget and the caller see the same normalised
  // name; for example, " cfg " becomes "CFG".
  name = Upper(TrimView(name));
  caches_.Forget(name);
}

}  // namespace yav
