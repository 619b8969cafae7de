/*
 * Checks the text helpers: trimming that removes only spaces, case folding limited to ASCII
 * letters, lenient number parsing with half-to-even rounding, and line splitting that reports each
 * line's start offset.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include "common/lines.h"

namespace yav {
namespace {

TEST(Text, TrimRemovesSpacesButNotTabs) {
  EXPECT_EQ(Trim("  Pulse  "), "Pulse");
  EXPECT_EQ(Trim("\tPulse "), "\tPulse");
  EXPECT_EQ(Trim("   "), "");
  std::string variable = " C:\\FileLoc ";
  TrimInPlace(variable);
  EXPECT_EQ(variable, "C:\\FileLoc");
}

TEST(Text, CaseInsensitiveComparisonsTouchOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsIgnoreCase("Local ID", "LOCAL id"));
  EXPECT_FALSE(EqualsIgnoreCase("\xe9", "\xc9"));  // 8-bit letters keep their case
  EXPECT_TRUE(ContainsIgnoreCase("MyFile7", "file"));
  EXPECT_FALSE(ContainsIgnoreCase("Fil", "file"));
  EXPECT_TRUE(ContainsIgnoreCase("anything", ""));
}

TEST(Text, LenientNumberReadsTheLeadingNumberAndRoundsHalvesToEven) {
  const struct {
    const char* text;
    std::int64_t expected;
  } cases[] = {
      {"1000", 1000}, {"  250abc", 250}, {"250.5", 250},
      {"251.5", 252}, {"-2.5", -2},      {"+7", 7},
      {"abc", 0},     {"", 0},           {".5", 0},
      {"1.5", 2},     {"0.49999", 0},    {"12 34", 12},
      {"-", 0},       {"3.", 3},         {"99999999999999999999999", INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(LenientNumber(c.text), c.expected) << c.text;
}

TEST(Lines, SplitAtCrLfOrLoneLfButNotLoneCr) {
  const struct {
    const char* content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"a\rb\r\n", {"a\rb"}},
      {"a\r\r\n", {"a\r"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const LineRef& line : SplitLines(c.content)) got.emplace_back(line.text);
    EXPECT_EQ(got, c.lines) << testing::PrintToString(std::string(c.content));
  }
}

TEST(Lines, OffsetsPointAtLineStarts) {
  const auto lines = SplitLines("ab\r\ncd\nef");
  ASSERT_EQ(lines.size(), 3u);
  // "ab\r\n" takes four bytes, so the second line starts at 4; "cd\n" adds three more, so the
  // third starts at 7.
  EXPECT_EQ(lines[1].offset, 4u);
  EXPECT_EQ(lines[2].offset, 7u);
  EXPECT_TRUE(EndsWithLineEnd("x\r\n"));
  EXPECT_FALSE(EndsWithLineEnd("x"));
}

}  // namespace
}  // namespace yav
