/*
 * Answers two position-based questions about a databank file: the key and value on a given line,
 * and how many lines the file holds. Both trim the name, resolve it to a path and stamp the file,
 * and give an empty result when the file is missing or has size zero. Results are cached under the
 * databank name and the file's stamp, so a changed file misses the cache. The parsed file is
 * fetched only on a cache miss.
 */
#include "common/fixed_texts.h"
#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"

namespace yav {

DatabankEntry Databank::QueryByLineNumber(std::string_view rawDatabank, std::int64_t number) {
  const std::string databank = Trim(rawDatabank);
  const std::string path = ResolveDatabankPath(databank);
  const auto stamp = path.empty() ? std::nullopt : Stamp(path);
  if (!stamp || stamp->size == 0) return {};
  const LineSlot* hit = caches_.line.Find([&](const LineSlot& s) {
    return s.databank == databank && s.stamp == *stamp && s.number == number;
  });
  if (hit) {
    if (LogEnabled()) {
      Log("Database " + databank + " Query by linenumber [" + std::to_string(number) + "] ==>> " +
          texts::kDeCachedLine + hit->entry.key + " = " + hit->entry.value + "]");
    }
    return hit->entry;
  }
  const auto parsed = Parsed(path, *stamp);
  if (!parsed) return {};
  const auto lines = static_cast<std::int64_t>(parsed->LineCount());
  DatabankEntry result;
  bool found = false;
  // Line numbers are 1-based, so number 1 reads index 0. A number of 0, a negative number or one
  // past the last line gives an empty entry, and that empty entry is cached as well.
  if (number >= 1 && number <= lines) {
    const std::string_view line = parsed->Line(static_cast<std::size_t>(number - 1));
    // A line that is not an entry leaves result empty, just as an out-of-range number does.
    found = IsEntryLine(line);
    if (found) result = DatabankEntry{KeyOf(line), ValueOf(line)};
  }
  if (!found) StoreTrusted(caches_.lineCount, LineCountSlot{databank, *stamp, lines});
  StoreTrusted(caches_.line, LineSlot{databank, *stamp, number, result});
  if (LogEnabled()) {
    Log("Database " + databank + " serial 1 QueryByLineNumber [" + std::to_string(number) +
        "] ==>> [" + result.key + "=" + result.value + "]");
  }
  return result;
}

std::int64_t Databank::LineCount(std::string_view rawDatabank) {
  const std::string databank = Trim(rawDatabank);
  const std::string path = ResolveDatabankPath(databank);
  const auto stamp = path.empty() ? std::nullopt : Stamp(path);
  if (!stamp || stamp->size == 0) return 0;
  const LineCountSlot* hit = caches_.lineCount.Find(
      [&](const LineCountSlot& s) { return s.databank == databank && s.stamp == *stamp; });
  if (hit) return hit->count;
  const auto parsed = Parsed(path, *stamp);
  if (!parsed) return 0;
  std::int64_t count = static_cast<std::int64_t>(parsed->LineCount());
  // A last parsed line that is empty is not counted, so three lines with an empty third give a
  // count of 2.
  if (count > 0 && parsed->Line(parsed->LineCount() - 1).empty()) --count;
  StoreTrusted(caches_.lineCount, LineCountSlot{databank, *stamp, count});
  if (LogEnabled()) {
    Log("Database " + databank + " serial 1(number of lines) ==>> [" + std::to_string(count) + "]");
  }
  return count;
}

}  // namespace yav
