/*
 * Text helpers: trimming that removes only blanks, case folding and comparison limited to a to z,
 * prefix and suffix tests, and a lenient number reader. The reader takes the leading number of a
 * text and rounds it half to even.
 */
#include "common/text.h"

#include <cmath>
#include <limits>

namespace yav {

// Only the space character is trimmed, so tabs and line ends stay; a text of nothing but blanks
// gives an empty view.
std::string_view TrimView(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}

std::string& TrimInPlace(std::string& text) {
  const std::string_view trimmed = TrimView(text);
  // The string is reassigned only when something was trimmed.
  if (trimmed.size() != text.size()) text = std::string(trimmed);
  return text;
}

static char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperChar(c);
  return result;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    if (EqualsIgnoreCase(haystack.substr(start, needle.size()), needle)) return true;
  }
  return false;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

static bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads an optional sign, digits and a fraction, and stops at the first other character without
// failing: " 12.5kg" gives 12.5, "abc" and "" give 0, "-.5" gives -0.5, and "1e3" gives 1.
double LenientReal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  while (i < text.size() && IsDigit(text[i])) value = value * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return negative ? -value : value;
}

std::int64_t RoundHalfEven(double value) {
  constexpr double kLimit = 9.2e18;  // inside the range of int64
  if (std::isnan(value)) return 0;
  // Values beyond about 9.2e18 are clamped to int64's ends, which keeps the conversion below
  // defined; NaN gives 0.
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  // nearbyint rounds in the default mode, which sends halves to the even neighbour.
  return static_cast<std::int64_t>(std::nearbyint(value));
}

// For example, "2.5" gives 2 and "3.5" gives 4.
std::int64_t LenientNumber(std::string_view text) {
  return RoundHalfEven(LenientReal(text));
}

std::string OneLineText(std::string_view text) {
  std::string line(text);
  // Each CR and LF becomes a blank before trimming, so "a\r\nb" gives "a  b".
  for (char& c : line) c = (c == '\r' || c == '\n') ? ' ' : c;
  return Trim(line);
}

}  // namespace yav
