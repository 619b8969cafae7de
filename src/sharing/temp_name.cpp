/*
 * Reads and writes this program's temp names, in two families told apart by their leading word,
 * matched regardless of case. "DSP." names end in ".TMP" or in ".OLD", ".NEW" or ".REC" with a
 * decimal number, and the first two may carry a record "<tag>-<size>-<hash>" before that word.
 * "VAZ." names are "<stem>.<number>.<drawn>.TMP" in upper-case hex. TempNameText writes what the
 * parsers read, KeptTempName fills a record for a kept file, and CarriedByName checks a file's
 * content against its record.
 */
#include "sharing/temp_name.h"

#include <cstdio>
#include <limits>

#include "common/text.h"
#include "sharing/fnv_hash.h"

namespace yav {

namespace {

// Words are compared with an upper-cased slice of the name, so they must stay upper case or
// nothing matches.
constexpr std::string_view kSwapWord = ".TMP";
constexpr std::string_view kEngineWord = "DSP.";
constexpr std::string_view kInboxWord = "VAZ.";

struct NumberedWord {
  std::string_view word;
  TempName::Kind kind;
};
// Kinds missing from this table take the ".TMP" word in WordOf.
constexpr NumberedWord kNumbered[] = {{".OLD", TempName::Kind::kKept},
                                      {".NEW", TempName::Kind::kReplacing},
                                      {".REC", TempName::Kind::kRecovery}};

// The longest record size a name may give, in digits.
constexpr std::size_t kLongestSize = 15;
// TakeRecord wants the first '-' at exactly this offset, and KeptTag writes this many hex digits.
constexpr std::size_t kTagDigits = 8;

bool StartsWithWord(std::string_view name, std::string_view word) {
  // ".old3" matches ".OLD" as well.
  return name.size() >= word.size() && Upper(name.substr(0, word.size())) == word;
}

bool EndsWithWord(std::string_view name, std::string_view word) {
  return name.size() >= word.size() && Upper(name.substr(name.size() - word.size())) == word;
}

bool AllOf(std::string_view text, std::string_view allowed) {
  // Empty text is refused.
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// The number written in text in base (digits already checked), kept at
// the largest int64 when it is larger.
std::int64_t NumberOf(std::string_view text, int base) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (const char c : text) {
    // Letters must already be upper case; the callers check that with AllOf.
    const int digit = c <= '9' ? c - '0' : c - 'A' + 10;
    // value * base + digit fits only while value <= (largest - digit) / base; past that the result
    // stays at the largest value, so twenty nines in decimal read as the int64 maximum.
    if (value > (kLargest - digit) / base) return kLargest;
    value = value * base + digit;
  }
  return value;
}

std::string UpperHex(std::int64_t value) {
  char text[32];
  // Upper case, so that ParseMovedName accepts what this writes.
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

// "<tag>-<size>-<hash>" at the end of rest, after its last dot: the stem
// goes before it. False, with nothing set, when rest ends in no record.
bool TakeRecord(std::string_view rest, TempName& name) {
  // The last dot is taken, since stems hold dots themselves: "DSP.in.db.0123abcd-42-ff" gives the
  // stem "DSP.in.db", the tag "0123abcd", the size 42 and the hash "ff".
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view record = rest.substr(dot + 1);
  const std::size_t first = record.find('-');
  if (first != kTagDigits) return false;
  const std::size_t second = record.find('-', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view size = record.substr(first + 1, second - first - 1);
  // At most 15 digits, so the size fits an int64 without being capped; an empty size is refused.
  if (!AllOf(size, "0123456789") || size.size() > kLongestSize) return false;
  // Nothing is set until every check has passed, so a refused record leaves the name as it was.
  name.stem = std::string(rest.substr(0, dot));
  name.tag = std::string(record.substr(0, first));
  name.carriedSize = NumberOf(size, 10);
  name.carriedHash = std::string(record.substr(second + 1));
  return true;
}

std::optional<TempName> ParseEngineName(std::string_view name) {
  TempName parsed;
  // The stem is all of the name before ".TMP", "DSP." included; a bare ".TMP" is too short.
  if (name.size() > kSwapWord.size() && EndsWithWord(name, kSwapWord)) {
    parsed.stem = std::string(name.substr(0, name.size() - kSwapWord.size()));
    return parsed;
  }
  // The name must end in digits: in "DSP.in.db.OLD12", last points at 'D' and the number is 12.
  const std::size_t last = name.find_last_not_of("0123456789");
  if (last == std::string_view::npos || last + 1 == name.size()) return std::nullopt;
  const std::string_view head = name.substr(0, last + 1);
  for (const NumberedWord& numbered : kNumbered) {
    if (!EndsWithWord(head, numbered.word)) continue;
    parsed.kind = numbered.kind;
    parsed.number = NumberOf(name.substr(last + 1), 10);
    const std::string_view rest = head.substr(0, head.size() - numbered.word.size());
    // ".REC" names never carry a record; elsewhere, a rest without a valid record becomes the stem
    // whole, and the record fields stay as a fresh TempName has them.
    const bool recorded = parsed.kind != TempName::Kind::kRecovery && TakeRecord(rest, parsed);
    if (!recorded) parsed.stem = std::string(rest);
    return parsed;
  }
  return std::nullopt;
}

std::optional<TempName> ParseMovedName(std::string_view name) {
  if (!EndsWithWord(name, kSwapWord)) return std::nullopt;
  const std::string_view middle = name.substr(0, name.size() - kSwapWord.size());
  const std::size_t drawnDot = middle.rfind('.');
  // A dot at 0 is refused, so drawnDot - 1 cannot wrap.
  if (drawnDot == std::string_view::npos || drawnDot == 0) return std::nullopt;
  const std::size_t numberDot = middle.rfind('.', drawnDot - 1);
  // The stem must be at least as long as "VAZ.": "VAZ.box.1F.A.TMP" gives the stem "VAZ.box",
  // number 31 and drawn 10.
  if (numberDot == std::string_view::npos || numberDot < kInboxWord.size()) return std::nullopt;
  const std::string_view number = middle.substr(numberDot + 1, drawnDot - numberDot - 1);
  const std::string_view drawn = middle.substr(drawnDot + 1);
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  // Only upper-case hex passes, although the words around it match in any case.
  if (!AllOf(number, kHexDigits) || !AllOf(drawn, kHexDigits)) return std::nullopt;
  TempName parsed;
  parsed.kind = TempName::Kind::kMoved;
  parsed.stem = std::string(middle.substr(0, numberDot));
  parsed.number = NumberOf(number, 16);
  parsed.drawn = NumberOf(drawn, 16);
  return parsed;
}

std::string_view WordOf(TempName::Kind kind) {
  for (const NumberedWord& numbered : kNumbered) {
    if (numbered.kind == kind) return numbered.word;
  }
  return kSwapWord;
}

}  // namespace

std::optional<TempName> ParseTempName(std::string_view name) {
  // The leading word alone picks the parser; anything else is no temp name.
  if (StartsWithWord(name, kEngineWord)) return ParseEngineName(name);
  if (StartsWithWord(name, kInboxWord)) return ParseMovedName(name);
  return std::nullopt;
}

std::string TempNameText(const TempName& name) {
  switch (name.kind) {
    case TempName::Kind::kSwap:
      return name.stem + std::string(kSwapWord);
    case TempName::Kind::kMoved:
      return name.stem + "." + UpperHex(name.number) + "." + UpperHex(name.drawn) +
             std::string(kSwapWord);
    case TempName::Kind::kRecovery:
      return name.stem + std::string(WordOf(name.kind)) + std::to_string(name.number);
    case TempName::Kind::kReplacing:
    case TempName::Kind::kKept:
      break;
  }
  // For example, the stem "DSP.in.db", tag "0123abcd", size 42, hash "ff" and a kept n of 3 give
  // "DSP.in.db.0123abcd-42-ff.OLD3", which parses back to the same fields.
  std::string text = name.stem;
  // A negative size writes no record, and the name then parses back without one.
  if (name.carriedSize >= 0) {
    text += "." + name.tag + "-" + std::to_string(name.carriedSize) + "-" + name.carriedHash;
  }
  return text + std::string(WordOf(name.kind)) + std::to_string(name.number);
}

std::string SwapStem(std::string_view folder, std::string_view file) {
  // The folder "in" and the file "db" give "DSP.in.db".
  return std::string(kEngineWord) + std::string(folder) + "." + std::string(file);
}

std::string KeptTag(const std::string& path) {
  // Upper-cased first, so paths that differ only in case share a tag; the tag is eight hex digits,
  // as TakeRecord requires.
  return LeadingHex(Fnv1a64(Upper(path)), static_cast<int>(kTagDigits));
}

TempName KeptTempName(TempName::Kind kind, std::string stem, const std::string& path,
                      const std::string& carried, std::int64_t n) {
  TempName name;
  name.kind = kind;
  name.stem = std::move(stem);
  name.number = n;
  name.tag = KeptTag(path);
  name.carriedSize = static_cast<std::int64_t>(carried.size());
  // All sixteen digits of the 64-bit hash, compared whole by CarriedByName.
  name.carriedHash = LeadingHex(Fnv1a64(carried), 16);
  return name;
}

// Only kept names with a record answer. The recorded size picks a prefix of content, and that
// prefix is returned when its hash matches the name's; with 42 recorded and 50 bytes read, the
// first 42 bytes are hashed.
std::optional<std::string> CarriedByName(std::string_view name, const std::string& content) {
  const auto parsed = ParseTempName(name);
  if (!parsed || parsed->kind != TempName::Kind::kKept || parsed->carriedSize < 0) {
    return std::nullopt;
  }
  // Content shorter than the record cannot hold what was carried.
  if (parsed->carriedSize > static_cast<std::int64_t>(content.size())) return std::nullopt;
  std::string carried = content.substr(0, static_cast<std::size_t>(parsed->carriedSize));
  if (LeadingHex(Fnv1a64(carried), 16) != parsed->carriedHash) return std::nullopt;
  return carried;
}

bool IsEngineFileName(std::string_view name) {
  const auto parsed = ParseTempName(name);
  // Every name that parses is an engine name except the moved inbox names.
  return parsed && parsed->kind != TempName::Kind::kMoved;
}

namespace {

// Whether name ends in ".~" and three dot-separated decimal numbers.
bool EndsInTemporaryNumbers(std::string_view name) {
  // The last ".~" counts: "a.~1.22.333" passes, while "a.~1.2" and "a.~1.2.3x" do not.
  const std::size_t mark = name.rfind(".~");
  if (mark == std::string_view::npos) return false;
  std::string_view numbers = name.substr(mark + 2);
  for (int part = 0; part < 3; ++part) {
    const std::size_t digits = numbers.find_first_not_of("0123456789");
    const std::size_t end = digits == std::string_view::npos ? numbers.size() : digits;
    if (end == 0) return false;
    numbers.remove_prefix(end);
    // The third number must end the name, so the loop returns at its third part.
    if (part == 2) return numbers.empty();
    if (numbers.empty() || numbers.front() != '.') return false;
    numbers.remove_prefix(1);
  }
  return false;
}

}  // namespace

bool IsScratchFileName(std::string_view name) {
  // A name is scratch by any one of three tests: an engine temp name, a name beginning with
  // kFolderProbePrefix, or one ending in ".~" and three numbers.
  return IsEngineFileName(name) || name.starts_with(kFolderProbePrefix) ||
         EndsInTemporaryNumbers(name);
}

}  // namespace yav
