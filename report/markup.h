// HTML and inline SVG text built element by element, for the quality page.
// Every element opened is closed, in order; attribute values are quoted and
// texts escaped, so the page is well-formed XHTML-style markup. A text from
// outside (a file name) shows its UTF-8 characters as themselves, for the
// page is UTF-8; every other byte, and each byte of a control character, is
// shown as \xNN, as the console shows it.
#ifndef KELVRA_REPORT_MARKUP_H_
#define KELVRA_REPORT_MARKUP_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text/layout.h"

namespace kelvra {

// `text` with & < > " ' written as references, UTF-8 characters as they
// are, and the bytes of anything else outside printable ASCII as \xNN.
std::string Escaped(std::string_view text);

// The decimal digits of `value`, with '-' if negative and no blanks.
std::string Decimal(std::int64_t value);

// Fixed point with `decimals` (at most 17) decimals and no blanks, rounded
// as WriteFixed rounds; "NaN" or "Infinity" for a value that is no number.
std::string Fixed(double value, int decimals);

// One attribute: a text, an integer in decimal, or a real with two decimals.
struct Attribute {
  std::string_view name;
  Value value;
};
using Attributes = std::initializer_list<Attribute>;

class Markup {
 public:
  // <name a="v"...>, closed by the matching Close.
  void Open(std::string_view name, Attributes attributes = {});
  // </name> of the element opened last.
  void Close();
  // <name a="v".../>
  void Empty(std::string_view name, Attributes attributes = {});
  // <name a="v"...>text</name>
  void Element(std::string_view name, Attributes attributes, std::string_view text);
  void Element(std::string_view name, std::string_view text) { Element(name, {}, text); }
  // Escaped text.
  void Text(std::string_view text);
  // <!DOCTYPE html>
  void Doctype();
  // Written as it is, for a style sheet: it must hold no '<' and no '&'.
  void Raw(std::string_view text);

  // The text, with every element still open closed.
  std::string Finish() &&;

 private:
  void Tag(std::string_view name, Attributes attributes);

  std::string out_;
  std::vector<std::string> open_;
};

}  // namespace kelvra

#endif  // KELVRA_REPORT_MARKUP_H_
