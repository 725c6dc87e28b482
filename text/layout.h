// Line layouts in the notation in which RINEX describes its records:
//   A  "text"  Iw  Iw.m  Zw.m  Fw.d  kX  k(...)  n(...)  $
// A field X or a group with a count k in digits (5I6.2, 5(F14.3," ",I1)) is
// written out k times when the layout is parsed; a group counted by the
// letter n takes its count when the line is rendered. $ ends a layout whose
// line has no line end, as a prompt. Layouts are parsed at compile time;
// rendering allocates nothing beyond `out`.
#ifndef KELVRA_TEXT_LAYOUT_H_
#define KELVRA_TEXT_LAYOUT_H_

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvra {

// The numbers a line takes, as a 64-bit integer or a binary64: exactly the
// arithmetic types, so that an enum or a pointer cannot slip in as some
// number, and neither a bool nor a char.
template <typename T>
concept LineInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;
template <typename T>
concept LineReal = std::floating_point<T>;

// One value of a line: a text, a signed integer or a binary64 float. Small
// (24 bytes), since a line's values are built afresh for every line; each
// accessor gives an empty or zero value unless the value is of its type.
class Value {
 public:
  enum class Type : std::uint8_t { kText, kInteger, kReal };

  constexpr Value() : type_(Type::kInteger), integer_(0) {}
  constexpr Value(std::string_view text) : type_(Type::kText), text_(text) {}
  constexpr Value(const char* text) : Value(std::string_view(text)) {}
  constexpr Value(const std::string& text) : Value(std::string_view(text)) {}
  template <LineInteger T>
  constexpr Value(T integer)
      : type_(Type::kInteger), integer_(static_cast<std::int64_t>(integer)) {}
  template <LineReal T>
  constexpr Value(T real) : type_(Type::kReal), real_(static_cast<double>(real)) {}

  constexpr Type type() const { return type_; }
  constexpr std::string_view text() const {
    return type_ == Type::kText ? text_ : std::string_view();
  }
  constexpr std::int64_t integer() const { return type_ == Type::kInteger ? integer_ : 0; }
  constexpr double real() const { return type_ == Type::kReal ? real_ : 0.0; }

 private:
  Type type_;
  union {
    std::string_view text_;
    std::int64_t integer_;
    double real_;
  };
};

class Layout {
 public:
  enum class Kind : std::uint8_t {
    kText,
    kLiteral,
    kInteger,
    kHex,
    kFixed,
    kGroupBegin,
    kGroupEnd,  // n(...): the only group left after parsing
  };
  struct Element {
    Kind kind = Kind::kLiteral;
    int width = 0;   // Iw, Zw, Fw
    int digits = 0;  // minimum digits (Iw.m, Zw.m) or decimals (Fw.d)
    int match = 0;   // index of the other end of a group
    std::string_view literal;
  };
  static constexpr int kVariableRepeat = -1;
  static constexpr std::size_t kCapacity = 40;

  // Throws std::invalid_argument on notation it does not know, which in a
  // constexpr context is a compile-time error.
  static constexpr Layout Parse(std::string_view notation);

  constexpr std::span<const Element> elements() const { return {elements_.data(), size_}; }
  constexpr bool line_end() const { return line_end_; }

 private:
  constexpr void Add(const Element& e) {
    if (size_ == kCapacity) throw std::invalid_argument("layout too long");
    elements_[size_++] = e;
  }

  std::array<Element, kCapacity> elements_{};
  std::size_t size_ = 0;
  bool line_end_ = true;
};

// Walks `layout` against `values` and appends one line to `out`, ended by
// `record_end` unless the layout ends in $. Values running out end the line
// at the first field that has none (the literals before it are written);
// values beyond the layout's last field are not written. `group_count` is
// the count of every n(...) group: zero or less writes none of it. A value
// of the wrong type for its field fills the field with '*'.
void Render(const Layout& layout, std::span<const Value> values, std::string_view record_end,
            std::string& out, int group_count = 0);

// ---- Implementation of the compile-time parser ----

constexpr Layout Layout::Parse(std::string_view notation) {
  Layout layout;
  // A group with a fixed count k is written out k times here, as a repeated
  // field kX is, so rendering walks no group but n(...).
  struct Open {
    std::size_t start;  // first element of the group's body
    int repeat;         // kVariableRepeat for n(...)
  };
  std::array<Open, 8> open{};
  std::size_t depth = 0;
  bool in_variable = false;  // inside an n(...) group
  std::size_t i = 0;
  auto number = [&](int& value) {
    if (i >= notation.size() || notation[i] < '0' || notation[i] > '9') return false;
    value = 0;
    while (i < notation.size() && notation[i] >= '0' && notation[i] <= '9') {
      value = value * 10 + (notation[i] - '0');
      if (value > 999) throw std::invalid_argument("layout number too large");
      ++i;
    }
    return true;
  };
  bool expect_item = true;
  while (i < notation.size()) {
    const char c = notation[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (!expect_item) {
      if (c == ',') {
        expect_item = true;
        ++i;
        continue;
      }
      if (c != ')') throw std::invalid_argument("layout: ',' expected");
    }
    if (c == ')') {
      if (depth == 0) throw std::invalid_argument("layout: unbalanced ')'");
      const Open group = open[--depth];
      if (group.repeat == kVariableRepeat) {
        in_variable = false;
        const std::size_t begin = group.start - 1;
        Element end;
        end.kind = Kind::kGroupEnd;
        end.match = static_cast<int>(begin);
        layout.elements_[begin].match = static_cast<int>(layout.size_);
        layout.Add(end);
      } else {
        const std::size_t body = layout.size_ - group.start;
        if (group.repeat == 0) layout.size_ = group.start;
        for (int copy = 1; copy < group.repeat; ++copy) {
          for (std::size_t k = group.start; k < group.start + body; ++k) {
            Element e = layout.elements_[k];
            // Groups inside the copy are matched within the copy.
            if (e.kind == Kind::kGroupBegin || e.kind == Kind::kGroupEnd) {
              e.match += static_cast<int>(body) * copy;
            }
            layout.Add(e);
          }
        }
      }
      ++i;
      expect_item = false;
      continue;
    }
    if (c == '$') {
      layout.line_end_ = false;
      ++i;
      if (i != notation.size()) throw std::invalid_argument("layout: $ must come last");
      break;
    }
    if (c == '"') {
      const std::size_t close = notation.find('"', i + 1);
      if (close == std::string_view::npos) throw std::invalid_argument("layout: open literal");
      Element e;
      e.kind = Kind::kLiteral;
      e.literal = notation.substr(i + 1, close - i - 1);
      layout.Add(e);
      i = close + 1;
      expect_item = false;
      continue;
    }
    int count = 1;
    bool variable = false;
    if (c == 'n') {
      variable = true;
      ++i;
    } else {
      number(count);
    }
    if (i >= notation.size()) throw std::invalid_argument("layout: item expected");
    const char k = notation[i++];
    if (k == '(') {
      if (depth == open.size()) throw std::invalid_argument("layout: groups too deep");
      if (variable) {
        // Rendering walks one n(...) group at a time, never one inside another.
        if (in_variable) throw std::invalid_argument("layout: n(...) inside n(...)");
        in_variable = true;
        Element begin;
        begin.kind = Kind::kGroupBegin;
        layout.Add(begin);
      }
      open[depth++] = {layout.size_, variable ? kVariableRepeat : count};
      continue;  // an item follows directly
    }
    if (variable) throw std::invalid_argument("layout: n counts only groups");
    Element e;
    switch (k) {
      case 'A': e.kind = Kind::kText; break;
      case 'I':
        e.kind = Kind::kInteger;
        e.digits = 1;
        break;
      case 'Z':
        e.kind = Kind::kHex;
        e.digits = 1;
        break;
      case 'F': e.kind = Kind::kFixed; break;
      default: throw std::invalid_argument("layout: unknown field");
    }
    if (e.kind != Kind::kText) {
      if (!number(e.width) || e.width == 0) throw std::invalid_argument("layout: width expected");
      if (i < notation.size() && notation[i] == '.') {
        ++i;
        if (!number(e.digits)) throw std::invalid_argument("layout: digits expected");
      } else if (e.kind == Kind::kFixed) {
        throw std::invalid_argument("layout: Fw.d needs its decimals");
      }
    }
    for (int copy = 0; copy < count; ++copy) layout.Add(e);
    expect_item = false;
  }
  if (depth != 0) throw std::invalid_argument("layout: unbalanced '('");
  return layout;
}

}  // namespace kelvra

#endif  // KELVRA_TEXT_LAYOUT_H_
