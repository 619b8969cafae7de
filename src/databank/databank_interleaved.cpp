// Our appended line landing inside another program's entry. A program that
// writes an entry in two calls ("Key", then "=value" and its line end) and
// takes no lock may have its first half land just before our line, after
// our check for an unended last line: the file then reads
// "Key" + our line + "=value", which breaks both entries. Our line is then
// taken out of theirs by a rewrite, once their entry has ended, and put
// after it.
#include "databank/databank.h"

namespace yav {

namespace {

// How far past the size before the append our line is looked for.
constexpr std::int64_t kLookAhead = 65536;
// How long the other program is given to finish its entry.
constexpr int kFinishWaitMilliseconds = 2000;
constexpr int kQuietMilliseconds = 20;

}  // namespace

bool Databank::AppendOwnEntry(const std::string& databank, const std::string& path,
                              const std::string& line) {
  const auto before = files_.Stat(path);
  if (!AppendEntryLine(path, line)) return false;
  const auto at = InterleavedAt(path, line, before ? before->size : 0);
  if (at) TakeOutOfAnotherEntry(databank, path, *at, line);
  return true;
}

std::optional<std::int64_t> Databank::InterleavedAt(const std::string& path,
                                                    const std::string& line, std::int64_t from) {
  const auto after = files_.Stat(path);
  if (from == 0 || !after || after->size - from > kLookAhead) return std::nullopt;
  const auto file = files_.OpenBytes(path);
  const auto count = static_cast<std::size_t>(after->size - from + 1);
  const auto tail = file ? file->ReadAt(from - 1, count) : std::nullopt;
  if (!tail) return std::nullopt;
  const std::size_t found = tail->find(line, 1);
  if (found == std::string::npos || (*tail)[found - 1] == '\n') return std::nullopt;
  return from - 1 + static_cast<std::int64_t>(found);
}

void Databank::TakeOutOfAnotherEntry(const std::string& databank, const std::string& path,
                                     std::int64_t at, const std::string& line) {
  // The other program's second half comes right after our line: its entry
  // is whole once it lets the file go.
  const auto held = files_.Hold(path);
  for (int waited = 0; held; ++waited) {
    const HeldFile::Writers writers = held->OtherWriters();
    if (writers == HeldFile::Writers::kNone) break;
    const int limit =
        writers == HeldFile::Writers::kSome ? kFinishWaitMilliseconds : kQuietMilliseconds;
    if (waited >= limit) break;
    clock_.SleepMilliseconds(1);
  }
  const auto position = static_cast<std::size_t>(at);
  Replace(databank, path, [&](const std::string& previous) {
    // Only while our line still stands where it landed, inside a line.
    if (position >= previous.size() || previous.compare(position, line.size(), line) != 0 ||
        previous[position - 1] == '\n') {
      return previous;
    }
    std::string mended = previous;
    mended.erase(position, line.size());
    if (!mended.empty() && mended.back() != '\n') mended += "\r\n";
    return mended + line;
  });
}

}  // namespace yav
