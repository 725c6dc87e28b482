/*
 * Checks the pieces that build an HTML report: escaping of text, formatting of numbers, and a
 * writer that nests elements. Escaped is tested on markup characters, control bytes and
 * well-formed or broken UTF-8, Decimal and Fixed on signs, rounding and values that are not
 * finite. The last test joins them, as Markup escapes the text and attribute values it is given
 * and closes the elements still open when it finishes.
 */
#include "report/markup.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

TEST(MarkupTest, TextFromOutsideIsEscapedAndControlBytesShownAsHex) {
  struct Row {
    const char* text;
    const char* shown;
  };
  // An ampersand is escaped even where the text already looks like an entity, so a reader sees the
  // characters that were given.
  const Row rows[] = {
      {"garbin.bin", "garbin.bin"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"fish & chips", "fish &amp; chips"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"&amp;", "&amp;amp;"},
      {"tab\there", "tab\\x09here"},
      {"caf\xC3\xA9 <&>.bin", "caf\xC3\xA9 &lt;&amp;&gt;.bin"},
      {"\x1B[2J\x7F\xFF", "\\x1B[2J\\x7F\\xFF"},
  };
  for (const Row& row : rows) EXPECT_EQ(Escaped(row.text), row.shown) << row.text;
  // The length is passed because a plain C string would end at the zero byte, which also keeps
  // this case out of the table.
  EXPECT_EQ(Escaped(std::string("a\0b", 3)), "a\\x00b");
}

TEST(MarkupTest, Utf8CharactersShowAsThemselvesAndOtherBytesAsHex) {
  struct Row {
    const char* name;
    const char* text;
    const char* shown;
  };
  // Some literals are split after a hex escape because a following b or 2 would otherwise be read
  // as another digit of it.
  const Row rows[] = {
      {"two bytes", "caf\xC3\xA9.bin", "caf\xC3\xA9.bin"},
      {"three bytes", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
      {"four bytes", "\xF0\x9F\x9B\xB0", "\xF0\x9F\x9B\xB0"},
      {"the first after the controls, U+00A0", "\xC2\xA0", "\xC2\xA0"},
      {"the last code point, U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"an invalid byte", "caf\xE9.bin", "caf\\xE9.bin"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a\\x80b"},
      {"a sequence cut short", "\xE2\x82.bin", "\\xE2\\x82.bin"},
      {"a sequence cut by the end", "caf\xC3", "caf\\xC3"},
      {"a C1 control character",
       "a\xC2\x9B"
       "2Jb",
       "a\\xC2\\x9B"
       "2Jb"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a character after an invalid byte", "\xFF\xC3\xA9", "\\xFF\xC3\xA9"},
  };
  for (const Row& row : rows) EXPECT_EQ(Escaped(row.text), row.shown) << row.name;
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
  // The value 0.125 is exact in binary, so it is a true tie, while 12.345 is stored slightly high
  // and rounds up.
  const Row rows[] = {
      {100.0, 2, "100.00"},     {66.666666666666671, 2, "66.67"},
      {12.345, 2, "12.35"},                           // stored as 12.3450000000000006
      {0.125, 2, "0.12"},                             // a tie, to even
      {0.004, 2, "0.00"},       {-0.001, 2, "0.00"},  // no sign on a zero
      {-2.5, 1, "-2.5"},        {9.82, 2, "9.82"},
      {std::nan(""), 2, "NaN"}, {-std::numeric_limits<double>::infinity(), 2, "-Infinity"},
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
  // The integer attribute is written without decimals and the double 0.5 with two.
  page.Empty("rect", {{"x", 3}, {"class", "d\"7"}, {"opacity", 0.5}});
  page.Open("svg");
  // Three elements are still open here, and Finish closes them innermost first: svg, body, html.
  EXPECT_EQ(std::move(page).Finish(),
            "<!DOCTYPE html>\n"
            "<html lang=\"en\"><body><p>a &lt; b</p>\n"
            "<rect x=\"3\" class=\"d&quot;7\" opacity=\"0.50\"/>\n"
            "<svg></svg>\n</body>\n</html>\n");
}

}  // namespace
}  // namespace kelvra
