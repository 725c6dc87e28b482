// Lines of a layout known when the program is compiled, written by code
// unrolled from the layout's elements, as {fmt}'s compiled format strings
// are: no walk of the layout per line. The bytes are those Render writes for
// the same values; a value of the wrong type for its field, or one too many,
// does not compile.
#ifndef KELVRA_TEXT_COMPILED_LAYOUT_H_
#define KELVRA_TEXT_COMPILED_LAYOUT_H_

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "text/digits.h"
#include "text/fields.h"
#include "text/layout.h"
#include "text/line_buffer.h"

namespace kelvra {
namespace compiled_layout_internal {

using Kind = Layout::Kind;

// A row of an n(...) group: a tuple (or pair, or array) of one value for
// each field of the group, or, for a group of one field, the value itself.
template <typename T>
concept TupleLike = requires {
  std::tuple_size<T>::value;
};

template <typename Row>
constexpr auto RowValues(const Row& row) {
  if constexpr (TupleLike<Row>) {
    return std::apply([](const auto&... v) { return std::tie(v...); }, row);
  } else {
    return std::tie(row);
  }
}

template <typename Rows>
using RowValuesOf = decltype(RowValues(std::declval<std::ranges::range_value_t<Rows>>()));

// Whether a value of type T may fill a field of kind `kind`. An F field
// takes only a floating-point value: the F, A and I slots of an observation
// line alternate, and an argument left out would otherwise shift a
// signal-strength digit into the pseudorange column without a word.
template <typename T>
constexpr bool FieldTakes(Kind kind) {
  switch (kind) {
    case Kind::kText:  // a null pointer would convert, and be read as a C string
      return std::convertible_to<const T&, std::string_view> && !std::same_as<T, std::nullptr_t>;
    case Kind::kInteger:
    case Kind::kHex: return LineInteger<T>;
    case Kind::kFixed: return LineReal<T>;
    default: return false;
  }
}

constexpr bool IsField(Kind kind) {
  return kind == Kind::kText || kind == Kind::kInteger || kind == Kind::kHex ||
         kind == Kind::kFixed;
}

constexpr std::size_t FieldCount(const Layout& layout, std::size_t begin, std::size_t end) {
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i) count += IsField(layout.elements()[i].kind) ? 1 : 0;
  return count;
}

template <const Layout& kLayout, std::size_t kGroup, typename Rows>
constexpr bool GroupTakes();

// Whether the values of the tuple type Args fill elements [kBegin, kEnd)
// from their kArg-th on: every one of the right type for its field, an
// n(...) group taking a range of rows, none left over. Values may run out.
template <const Layout& kLayout, std::size_t kBegin, std::size_t kEnd, std::size_t kArg,
          typename Args>
constexpr bool Takes() {
  constexpr std::size_t count = std::tuple_size_v<Args>;
  if constexpr (kBegin == kEnd || kArg == count) {
    return kArg == count;
  } else {
    constexpr Layout::Element e = kLayout.elements()[kBegin];
    using Arg = std::remove_cvref_t<std::tuple_element_t<kArg, Args>>;
    if constexpr (e.kind == Kind::kLiteral) {
      return Takes<kLayout, kBegin + 1, kEnd, kArg, Args>();
    } else if constexpr (e.kind == Kind::kGroupBegin) {
      constexpr std::size_t after = static_cast<std::size_t>(e.match) + 1;
      return GroupTakes<kLayout, kBegin, Arg>() && Takes<kLayout, after, kEnd, kArg + 1, Args>();
    } else {
      return FieldTakes<Arg>(e.kind) && Takes<kLayout, kBegin + 1, kEnd, kArg + 1, Args>();
    }
  }
}

template <const Layout& kLayout, std::size_t kGroup, typename Rows>
constexpr bool GroupTakes() {
  if constexpr (!std::ranges::forward_range<const Rows>) {
    return false;
  } else {
    using Values = RowValuesOf<const Rows>;
    constexpr std::size_t end = static_cast<std::size_t>(kLayout.elements()[kGroup].match);
    return std::tuple_size_v<Values> == FieldCount(kLayout, kGroup + 1, end) &&
           Takes<kLayout, kGroup + 1, end, 0, Values>();
  }
}

// Hands the literals and the fields with their values of elements
// [kBegin, kEnd), from the kArg-th value of `args` on, to `visit`, up to the
// first field without a value. An n(...) group is walked once for each row
// of its range; one with no value is walked no times.
template <const Layout& kLayout, std::size_t kBegin, std::size_t kEnd, std::size_t kArg,
          typename Visitor, typename Args>
void Walk(Visitor& visit, const Args& args) {
  if constexpr (kBegin < kEnd) {
    constexpr Layout::Element e = kLayout.elements()[kBegin];
    constexpr bool has_value = kArg < std::tuple_size_v<Args>;
    if constexpr (e.kind == Kind::kLiteral) {
      visit.Text(e.literal);
      Walk<kLayout, kBegin + 1, kEnd, kArg>(visit, args);
    } else if constexpr (e.kind == Kind::kGroupBegin) {
      constexpr std::size_t end = static_cast<std::size_t>(e.match);
      if constexpr (has_value) {
        for (const auto& row : std::get<kArg>(args)) {
          Walk<kLayout, kBegin + 1, end, 0>(visit, RowValues(row));
        }
      }
      Walk<kLayout, end + 1, kEnd, kArg + (has_value ? 1 : 0)>(visit, args);
    } else if constexpr (has_value) {
      visit.template Field<e.kind, e.width, e.digits>(std::get<kArg>(args));
      Walk<kLayout, kBegin + 1, kEnd, kArg + 1>(visit, args);
    }
  }
}

// Counts the columns of a line: fixed widths are constants once inlined,
// so only the texts of A fields and the rows of a group cost anything.
struct Measure {
  void Text(std::string_view text) { size += text.size(); }
  template <Kind kKind, int kWidth, int kDigits, typename T>
  void Field(const T& value) {
    if constexpr (kKind == Kind::kText) {
      Text(value);
    } else {
      size += static_cast<std::size_t>(kWidth);
    }
  }
  std::size_t size = 0;
};

// Writes a line into columns measured beforehand, with the field writers
// Render uses.
struct Write {
  // Texts are blanks, flags, line ends and labels: copied byte by byte,
  // cheaper than a call at these lengths.
  void Text(std::string_view text) {
    for (const char c : text) *at++ = c;
  }
  // Inlined whole, so that the fields of a line, which do not depend on
  // each other, are worked on at once.
  template <Kind kKind, int kWidth, int kDigits, typename T>
  [[gnu::always_inline]] void Field(const T& value) {
    if constexpr (kKind == Kind::kText) {
      Text(value);
    } else {
      // The fields of every epoch inline, the rest through their writers.
      if constexpr (kKind == Kind::kInteger) {
        const auto v = static_cast<std::int64_t>(value);
        if (!digits::WriteSmall(at, v, kWidth, kDigits)) WriteInteger(at, v, kWidth, kDigits);
      } else if constexpr (kKind == Kind::kHex) {
        WriteHex(at, static_cast<std::int64_t>(value), kWidth, kDigits);
      } else {
        const auto v = static_cast<double>(value);
        if (kDigits != 3 || !digits::WriteThreeDecimals(at, v, kWidth)) {
          WriteFixed(at, v, kWidth, kDigits);
        }
      }
      at += kWidth;
    }
  }
  char* at;
};

}  // namespace compiled_layout_internal

// Appends to `out` (a std::string or a LineBuffer) the line of kLayout for
// `values`, ended by `record_end`
// unless the layout ends in $. Each value fills the next field: a number of
// LineInteger type an I or Z field, a LineReal (never an integer) an F field,
// anything that converts to std::string_view an A field, and for an n(...)
// group a range (a std::span, say) of rows, the group written once a row. A
// row is the value itself for a group of one field, else a tuple of one value
// for each field. As with Render, the line ends at the first field left
// without a value, and the literals before it are written; a group left
// without its range is written no times, as Render's group count of zero.
//   constexpr Layout kObservationLine = Layout::Parse(R"(5(F14.3,A,I1))");
//   RenderCompiled<kObservationLine>(kFileLineEnd, out, c1, " ", digit, l1, " ", digit);
//   constexpr Layout kEpochLine = Layout::Parse(R"(I3.2,4I3,F11.7,"  0",I3,n("G",I2))");
//   RenderCompiled<kEpochLine>(kFileLineEnd, out, 2, 4, 5, 0, 0, 5.0, 3, std::span(prns));
template <const Layout& kLayout, typename Out, typename... Values>
requires(compiled_layout_internal::Takes<
         kLayout, 0, kLayout.elements().size(), 0,
         std::tuple<const Values&...>>()) void RenderCompiled(std::string_view record_end, Out& out,
                                                              const Values&... values) {
  namespace internal = compiled_layout_internal;
  constexpr std::size_t kSize = kLayout.elements().size();
  const std::tuple<const Values&...> args(values...);
  internal::Measure measure;
  internal::Walk<kLayout, 0, kSize, 0>(measure, args);
  if constexpr (kLayout.line_end()) measure.Text(record_end);
  // Exact, as every field fills its width and every text its length: the
  // line is written over the new columns with nothing to trim.
  internal::Write write{ExtendBy(out, measure.size)};
  internal::Walk<kLayout, 0, kSize, 0>(write, args);
  if constexpr (kLayout.line_end()) write.Text(record_end);
}

}  // namespace kelvra

#endif  // KELVRA_TEXT_COMPILED_LAYOUT_H_
