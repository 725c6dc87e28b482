/*
 * Builds the page by appending to one string, with a stack of the names of the elements still
 * open. Open pushes a name, Close pops it, and Finish closes what is left before it hands the
 * string over. Text and text attributes pass through AppendEscaped; element names, attribute names
 * and Raw's text do not, so they must already be valid markup.
 */
#include "report/markup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "text/fields.h"
#include "text/printable.h"

namespace kelvra {
namespace {

// Wide enough for every digit of a real below 10^20 with 17 decimals.
constexpr int kFixedColumns = 40;
constexpr int kAttributeDecimals = 2;

void AppendEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character copied whole leaves i on its last byte, since the loop adds the final step
    // itself. Only a byte for which the count is 0 reaches the switch.
    if (const std::size_t bytes = Utf8CharacterBytes(text.substr(i)); bytes > 0) {
      out.append(text.substr(i, bytes));
      i += bytes - 1;
      continue;
    }
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (IsPrintableAscii(c)) {
          out += c;
        } else {
          AppendHexEscape(out, c);
        }
        break;
    }
  }
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::string Decimal(std::int64_t value) {
  // The longest value, the lowest 64-bit integer, takes 20 characters, so the conversion cannot
  // run out of room. No terminator is written, hence the string built up to end.
  std::array<char, 24> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

std::string Fixed(double value, int decimals) {
  std::array<char, kFixedColumns> field;
  WriteFixed(field.data(), value, kFixedColumns, decimals);
  std::string_view text(field.data(), field.size());
  // A field of blanks alone gives npos here, which min turns into the whole length; the next line
  // then wraps npos + 1 to 0 and the result is empty.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  return std::string(text);
}

void Markup::Tag(std::string_view name, Attributes attributes) {
  out_ += '<';
  out_ += name;
  for (const Attribute& a : attributes) {
    out_ += ' ';
    out_ += a.name;
    out_ += "=\"";
    switch (a.value.type()) {
      case Value::Type::kText: AppendEscaped(out_, a.value.text()); break;
      case Value::Type::kInteger: out_ += Decimal(a.value.integer()); break;
      case Value::Type::kReal: out_ += Fixed(a.value.real(), kAttributeDecimals); break;
    }
    out_ += '"';
  }
}

void Markup::Open(std::string_view name, Attributes attributes) {
  Tag(name, attributes);
  out_ += '>';
  open_.emplace_back(name);
}

void Markup::Close() {
  // A Close too many writes nothing.
  if (open_.empty()) return;
  out_ += "</";
  out_ += open_.back();
  out_ += ">\n";
  open_.pop_back();
}

void Markup::Empty(std::string_view name, Attributes attributes) {
  Tag(name, attributes);
  out_ += "/>\n";
}

void Markup::Element(std::string_view name, Attributes attributes, std::string_view text) {
  Open(name, attributes);
  Text(text);
  Close();
}

void Markup::Text(std::string_view text) { AppendEscaped(out_, text); }

void Markup::Doctype() { out_ += "<!DOCTYPE html>\n"; }

void Markup::Raw(std::string_view text) { out_ += text; }

std::string Markup::Finish() && {
  while (!open_.empty()) Close();
  return std::move(out_);
}

}  // namespace kelvra
