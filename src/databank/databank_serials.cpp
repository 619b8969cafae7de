/*
 * Keeps numbered lists in a databank as entries whose keys are a prefix followed by 1, 2, 3 and so
 * on, with no separator. FirstFreeSerial finds the list's length by asking Query for each number
 * in turn, and caches the answer against the file's stamp. AppendSerial writes at that number and
 * caches the next one. Removing one element moves the last element's value into the freed number,
 * then drops the last key, so the list stays without gaps. RemoveAllSerials rewrites the whole
 * file in one step through Rewrite.
 */
#include "common/fixed_texts.h"
#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"

namespace yav {

// Only the prefix is trimmed: prefix " Item " with number 12 gives "Item12".
std::string SerialKey(std::string_view prefix, std::int64_t number) {
  return Trim(prefix) + std::to_string(number);
}

std::int64_t SerialOfKey(std::string_view key) {
  std::size_t start = 0;
  while (start < key.size() && static_cast<unsigned char>(key[start]) >= 'A') ++start;
  return LenientNumber(key.substr(start));
}

std::string Databank::FindEntry(std::string_view rawDatabank, std::string_view rawText) {
  const std::string databank = Trim(rawDatabank);
  const std::string text = Trim(rawText);
  const std::string path = ResolveDatabankPath(databank);
  const auto content = path.empty() ? std::nullopt : files_.ReadAll(path);
  std::string result;
  if (content) {
    // Every line is visited, so the last entry whose value contains the text, ignoring case, wins;
    // the result is empty when nothing matches or the databank cannot be read.
    ForEachLine(*content, [&](LineRef line) {
      const std::size_t equals = line.text.find('=');
      if (equals != std::string_view::npos &&
          ContainsIgnoreCase(line.text.substr(equals + 1), text)) {
        result = KeyOf(line.text);
      }
      return true;
    });
  }
  if (LogEnabled()) {
    Log("Database " + databank + " serial " + (content ? "1" : "0") + " FindEntry [" + text +
        "] ==>> [" + result + "]");
  }
  return result;
}

std::string Databank::FindSerial(std::string_view rawDatabank, std::string_view rawPrefix,
                                 std::string_view rawValue) {
  const std::string databank = Trim(rawDatabank);
  const std::string upperPrefix = Upper(TrimView(rawPrefix));
  const std::string upperValue = Upper(TrimView(rawValue));
  const std::string path = ResolveDatabankPath(databank);
  const auto content = path.empty() ? std::nullopt : files_.ReadAll(path);
  std::string result;
  if (content) {
    ForEachLine(*content, [&](LineRef line) {
      // The value must match as a whole, ignoring case, but the prefix only has to appear
      // somewhere in the key: prefix "File" also accepts "MyFile7". Later matches replace earlier
      // ones.
      if (!IsEntryLine(line.text) || Upper(ValueOf(line.text)) != upperValue) return true;
      const std::string key = KeyOf(line.text);
      if (Upper(key).find(upperPrefix) != std::string::npos) result = key;
      return true;
    });
  }
  if (LogEnabled()) {
    Log("Database " + databank + " serial " + (content ? "1" : "0") + " FindSerial ==>> [" +
        result + "]");
  }
  return result;
}

std::int64_t Databank::FindSerialNumber(std::string_view databank, std::string_view prefix,
                                        std::string_view value) {
  const std::string key = FindSerial(databank, prefix, value);
  const std::size_t skip = TrimView(prefix).size();
  // Cuts the trimmed prefix's length off the front of the key without checking that the key starts
  // with the prefix; a key no longer than that gives 0.
  if (key.size() <= skip) return 0;
  return LenientNumber(std::string_view(key).substr(skip));
}

std::int64_t Databank::FirstFreeSerial(std::string_view rawDatabank, std::string_view rawPrefix) {
  const std::string databank = Trim(rawDatabank);
  const std::string prefix = Trim(rawPrefix);
  const std::string path = ResolveDatabankPath(databank);
  const auto stamp = path.empty() ? std::nullopt : Stamp(path);
  if (stamp) {
    const FreeSerialSlot* hit = caches_.freeSerial.Find([&](const FreeSerialSlot& s) {
      // The stamp has to match, so any change to the file since the result was stored misses the
      // cache.
      return s.databank == databank && s.stamp == *stamp && s.prefix == prefix;
    });
    if (hit) return hit->next;
  }
  // RememberWrite increments ownWrites_ on each of this program's writes; the count from before
  // the probe goes to ResultStamp, which decides whether the answer may be cached.
  const std::uint64_t writesBefore = ownWrites_;
  std::int64_t n = 1;
  while (!Query(databank, SerialKey(prefix, n)).empty()) ++n;
  // With no stamp (unresolved path or no stat), the count is returned without being cached.
  if (!stamp) return n;
  if (const auto cacheStamp = ResultStamp(path, *stamp, writesBefore)) {
    StoreTrusted(caches_.freeSerial, FreeSerialSlot{databank, *cacheStamp, prefix, n});
  }
  return n;
}

void Databank::AppendSerial(std::string_view rawDatabank, std::string_view rawPrefix,
                            std::string_view rawValue) {
  const std::string databank = Trim(rawDatabank);
  // Cleaned of line breaks as Set cleans them, so that a value cannot add
  // entries of its own.
  const std::string prefix = OneLineText(rawPrefix);
  const std::string value = OneLineText(rawValue);
  if (LogEnabled()) {
    Log("Database " + databank + " Append serial [" + prefix + "] [" + value + "]");
  }
  const std::int64_t n = FirstFreeSerial(databank, prefix);
  // An empty value removes instead of writing, and a failed write writes
  // nothing: number n is still free then.
  if (SetValue(databank, SerialKey(prefix, n), value) == SetOutcome::kFailed || value.empty()) {
    return;
  }
  const std::string path = ResolveDatabankPath(databank);
  // The write changed the stamp, so n + 1 is stored under the new stamp and the next append skips
  // the probe.
  if (const auto stamp = Stamp(path)) {
    StoreTrusted(caches_.freeSerial, FreeSerialSlot{databank, *stamp, prefix, n + 1});
  }
}

void Databank::RemoveSerialByValue(std::string_view rawDatabank, std::string_view rawPrefix,
                                   std::string_view value) {
  const std::string databank = Trim(rawDatabank);
  const std::string prefix = Trim(rawPrefix);
  // last is the number of elements; an empty list gives 0.
  const std::int64_t last = FirstFreeSerial(databank, prefix) - 1;
  if (last <= 0) return;
  // Only an element of this list goes: the found key must be the prefix and
  // a number within the list (a key such as MyFile7 merely contains it).
  const std::string key = FindSerial(databank, prefix, value);
  if (key.size() <= prefix.size() || !EqualsIgnoreCase(key.substr(0, prefix.size()), prefix)) {
    return;
  }
  const std::string digits = key.substr(prefix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return;
  const std::int64_t number = LenientNumber(digits);
  // The round trip rejects leading zeros: "Item07" gives 7, but SerialKey makes "Item7", which
  // differs from "Item07".
  if (SerialKey(prefix, number) != prefix + digits || number < 1 || number > last) return;
  if (last == 1) {
    RemoveEntry(databank, SerialKey(prefix, 1));
    return;
  }
  // The found key, in its own letter case, takes the last element's value;
  // when it is the last element itself, that write finds the value there.
  Set(databank, key, Query(databank, SerialKey(prefix, last)));
  RemoveEntry(databank, SerialKey(prefix, last));
}

void Databank::RemoveSerialByNumber(std::string_view rawDatabank, std::string_view rawPrefix,
                                    std::int64_t number) {
  const std::string databank = Trim(rawDatabank);
  const std::string prefix = Trim(rawPrefix);
  const std::int64_t last = FirstFreeSerial(databank, prefix) - 1;
  // A number outside the list names no element; nothing is removed.
  if (number < 1 || number > last) return;
  // Applies the same last-into-gap move as RemoveSerialByValue, for example: with five elements,
  // removing 2 gives Item2 the value of Item5 and then removes Item5.
  RemoveSerial(databank, prefix, number, last);
}

void Databank::RemoveSerial(const std::string& databank, const std::string& prefix,
                            std::int64_t number, std::int64_t last) {
  if (number != last) {
    SetValue(databank, SerialKey(prefix, number), Query(databank, SerialKey(prefix, last)));
  }
  RemoveEntry(databank, SerialKey(prefix, last));
}

void Databank::RemoveAllSerials(std::string_view rawDatabank, std::string_view rawPrefix) {
  const std::string databank = Trim(rawDatabank);
  const std::string prefix = Trim(rawPrefix);
  const std::string upperPrefix = Upper(prefix);
  const RewriteOutcome outcome = Rewrite(databank, [&](const std::string& previous) {
    std::string kept;
    ForEachLine(previous, [&](LineRef line) {
      const bool listed =
          IsEntryLine(line.text) && Upper(KeyOf(line.text)).find(upperPrefix) != std::string::npos;
      if (!listed) kept.append(line.text).append(KeptLineEnd(previous, line));
      return true;
    });
    return kept;
  });
  // Logging happens only when the rewrite finished or found no databank.
  if (!LogEnabled() || outcome == RewriteOutcome::kFailed) return;
  if (outcome == RewriteOutcome::kMissing) {
    Log("Database " + databank + " serial 0 RemoveAllSerials [" + prefix + "] " +
        texts::kDatabankNotFound);
    return;
  }
  Log("Database " + databank + " serial 1 RemoveAllSerials [" + prefix + "]");
  Log("Swap serial 2 RemoveAllSerials");
}

void Databank::SimpleAddSerial(std::string_view rawDatabank, std::string_view rawPrefix,
                               std::string_view rawValue, std::int64_t number) {
  const std::string databank = Trim(rawDatabank);
  const std::string prefix = OneLineText(rawPrefix);
  const std::string value = OneLineText(rawValue);
  const std::string key = SerialKey(prefix, number);
  // Removing first leaves the appended line as the key's only entry. The number is not checked
  // against the list, and the free-serial cache is not updated here.
  RemoveEntry(databank, key);
  const std::string path = ResolveDatabankPath(databank);
  if (path.empty()) return;
  AppendEntryLine(path, key + "=" + value + "\r\n");
  if (LogEnabled()) {
    Log("Database " + databank + " serial 1 SimpleAddSerial [" + prefix + "], [" + value + "]");
  }
}

}  // namespace yav
