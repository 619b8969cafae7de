// Small text helpers shared by every module: the system's texts are 8-bit
// strings, trimmed of spaces (not tabs) and compared without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yav {

// Removes spaces (only ' ') at both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
// Trims the caller's variable in place and returns it.
std::string& TrimInPlace(std::string& text);

// Upper-cases ASCII letters; other bytes are kept as they are.
std::string Upper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle);
bool EndsWith(std::string_view text, std::string_view tail);
bool StartsWith(std::string_view text, std::string_view head);

// Reads the leading number of a text the lenient way: leading spaces
// skipped, an optional sign, digits and a decimal fraction; 0 when there is
// none. The result is rounded to a whole number, halves to the even one, and
// saturates at the limits of a 64-bit integer.
std::int64_t LenientNumber(std::string_view text);
// The same reading without the rounding.
double LenientReal(std::string_view text);
std::int64_t RoundHalfEven(double value);

// A text kept on one line: each CR and LF becomes a blank, then it is
// trimmed. Keys and values of databank lines are cleaned so.
std::string OneLineText(std::string_view text);

}  // namespace yav
