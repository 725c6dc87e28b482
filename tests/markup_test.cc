#include "driver/markup.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

TEST(MarkupTest, TextFromOutsideIsEscapedAndShownAsPrintableAscii) {
  struct Row {
    const char* text;
    const char* shown;
  };
  const Row rows[] = {
      {"garbin.bin", "garbin.bin"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"fish & chips", "fish &amp; chips"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"&amp;", "&amp;amp;"},
      {"tab\there", "tab\\x09here"},
      {"caf\xC3\xA9.bin", "caf\\xC3\\xA9.bin"},
      {"\x1B[2J\x7F\xFF", "\\x1B[2J\\x7F\\xFF"},
  };
  for (const Row& row : rows) EXPECT_EQ(Escaped(row.text), row.shown) << row.text;
  EXPECT_EQ(Escaped(std::string("a\0b", 3)), "a\\x00b");
}

TEST(MarkupTest, NumbersAreWrittenExactlyWithoutBlanks) {
  EXPECT_EQ(Decimal(0), "0");
  EXPECT_EQ(Decimal(-1200), "-1200");
  EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  struct Row {
    double value;
    int decimals;
    const char* text;
  };
  const Row rows[] = {
      {100.0, 2, "100.00"},
      {66.666666666666671, 2, "66.67"},
      {12.345, 2, "12.35"},   // stored as 12.3450000000000006
      {0.125, 2, "0.12"},     // a tie, to even
      {0.004, 2, "0.00"},
      {-0.001, 2, "0.00"},    // no sign on a zero
      {-2.5, 1, "-2.5"},
      {9.82, 2, "9.82"},
      {std::nan(""), 2, "NaN"},
      {-std::numeric_limits<double>::infinity(), 2, "-Infinity"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Fixed(row.value, row.decimals), row.text) << row.value;
  }
}

TEST(MarkupTest, ElementsCloseInOrderAndAttributesAreQuoted) {
  Markup page;
  page.Doctype();
  page.Open("html", {{"lang", "en"}});
  page.Open("body");
  page.Element("p", "a < b");
  page.Empty("rect", {{"x", 3}, {"class", "d\"7"}, {"opacity", 0.5}});
  page.Open("svg");
  EXPECT_EQ(std::move(page).Finish(),
            "<!DOCTYPE html>\n"
            "<html lang=\"en\"><body><p>a &lt; b</p>\n"
            "<rect x=\"3\" class=\"d&quot;7\" opacity=\"0.50\"/>\n"
            "<svg></svg>\n</body>\n</html>\n");
}

}  // namespace
}  // namespace kelvra
