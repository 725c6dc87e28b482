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

namespace layout_internal {
class Parser;
}  // namespace layout_internal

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
  friend class layout_internal::Parser;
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

namespace layout_internal {

// One walk of a notation, building its layout: a group with a fixed count k
// is written out k times here, as a repeated field kX is, so rendering
// walks no group but n(...).
class Parser {
 public:
  explicit constexpr Parser(std::string_view notation) : notation_(notation) {}

  constexpr Layout Run() {
    bool expect_item = true;
    while (i_ < notation_.size()) {
      const char c = notation_[i_];
      if (c == ' ') {
        ++i_;
      } else if (!expect_item && c == ',') {
        expect_item = true;
        ++i_;
      } else if (!expect_item && c != ')') {
        throw std::invalid_argument("layout: ',' expected");
      } else if (c == ')') {
        CloseGroup();
        expect_item = false;
      } else if (c == '$') {
        NoLineEnd();
        break;
      } else {
        expect_item = !Item();
      }
    }
    if (depth_ != 0) throw std::invalid_argument("layout: unbalanced '('");
    return layout_;
  }

 private:
  using Kind = Layout::Kind;
  using Element = Layout::Element;
  struct Open {
    std::size_t start;  // first element of the group's body
    int repeat;         // kVariableRepeat for n(...)
  };

  // Digits at the cursor into `value`; false where there are none.
  constexpr bool Number(int& value) {
    if (i_ >= notation_.size() || notation_[i_] < '0' || notation_[i_] > '9') return false;
    value = 0;
    while (i_ < notation_.size() && notation_[i_] >= '0' && notation_[i_] <= '9') {
      value = value * 10 + (notation_[i_] - '0');
      if (value > 999) throw std::invalid_argument("layout number too large");
      ++i_;
    }
    return true;
  }

  constexpr void CloseGroup() {
    if (depth_ == 0) throw std::invalid_argument("layout: unbalanced ')'");
    const Open group = open_[--depth_];
    ++i_;
    if (group.repeat == Layout::kVariableRepeat) {
      in_variable_ = false;
      const std::size_t begin = group.start - 1;
      Element end;
      end.kind = Kind::kGroupEnd;
      end.match = static_cast<int>(begin);
      layout_.elements_[begin].match = static_cast<int>(layout_.size_);
      layout_.Add(end);
      return;
    }
    const std::size_t body = layout_.size_ - group.start;
    if (group.repeat == 0) layout_.size_ = group.start;
    for (int copy = 1; copy < group.repeat; ++copy) {
      for (std::size_t k = group.start; k < group.start + body; ++k) {
        Element e = layout_.elements_[k];
        // Groups inside the copy are matched within the copy.
        if (e.kind == Kind::kGroupBegin || e.kind == Kind::kGroupEnd) {
          e.match += static_cast<int>(body) * copy;
        }
        layout_.Add(e);
      }
    }
  }

  constexpr void NoLineEnd() {
    layout_.line_end_ = false;
    ++i_;
    if (i_ != notation_.size()) throw std::invalid_argument("layout: $ must come last");
  }

  constexpr void Literal() {
    const std::size_t close = notation_.find('"', i_ + 1);
    if (close == std::string_view::npos) throw std::invalid_argument("layout: open literal");
    Element e;
    e.kind = Kind::kLiteral;
    e.literal = notation_.substr(i_ + 1, close - i_ - 1);
    layout_.Add(e);
    i_ = close + 1;
  }

  constexpr void OpenGroup(bool variable, int count) {
    if (depth_ == open_.size()) throw std::invalid_argument("layout: groups too deep");
    if (variable) {
      // Rendering walks one n(...) group at a time, never one inside another.
      if (in_variable_) throw std::invalid_argument("layout: n(...) inside n(...)");
      in_variable_ = true;
      Element begin;
      begin.kind = Kind::kGroupBegin;
      layout_.Add(begin);
    }
    open_[depth_++] = {layout_.size_, variable ? Layout::kVariableRepeat : count};
  }

  // A field, a literal or the opening of a group at the cursor; true for
  // what takes the place of an item (an opening is followed by its first).
  constexpr bool Item() {
    if (notation_[i_] == '"') {
      Literal();
      return true;
    }
    int count = 1;
    const bool variable = notation_[i_] == 'n';
    if (variable) {
      ++i_;
    } else {
      Number(count);
    }
    if (i_ >= notation_.size()) throw std::invalid_argument("layout: item expected");
    const char k = notation_[i_++];
    if (k == '(') {
      OpenGroup(variable, count);
      return false;  // an item follows directly
    }
    if (variable) throw std::invalid_argument("layout: n counts only groups");
    const Element e = Field(k);
    for (int copy = 0; copy < count; ++copy) layout_.Add(e);
    return true;
  }

  // A field of kind letter `k`, its width and digits at the cursor.
  constexpr Element Field(char k) {
    Element e;
    switch (k) {
      case 'A': e.kind = Kind::kText; return e;
      case 'I': e.kind = Kind::kInteger; break;
      case 'Z': e.kind = Kind::kHex; break;
      case 'F': e.kind = Kind::kFixed; break;
      default: throw std::invalid_argument("layout: unknown field");
    }
    e.digits = e.kind == Kind::kFixed ? 0 : 1;
    if (!Number(e.width) || e.width == 0) throw std::invalid_argument("layout: width expected");
    if (i_ < notation_.size() && notation_[i_] == '.') {
      ++i_;
      if (!Number(e.digits)) throw std::invalid_argument("layout: digits expected");
    } else if (e.kind == Kind::kFixed) {
      throw std::invalid_argument("layout: Fw.d needs its decimals");
    }
    return e;
  }

  std::string_view notation_;
  std::size_t i_ = 0;
  Layout layout_;
  std::array<Open, 8> open_{};
  std::size_t depth_ = 0;
  bool in_variable_ = false;  // inside an n(...) group
};

}  // namespace layout_internal

constexpr Layout Layout::Parse(std::string_view notation) {
  return layout_internal::Parser(notation).Run();
}

}  // namespace kelvra

#endif  // KELVRA_TEXT_LAYOUT_H_
