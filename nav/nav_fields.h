// The fixed columns of a RINEX navigation file's lines, read as Fortran
// wrote them: columns counted from 0 here, a line shorter than a field
// reading as blanks there, numbers in D or E notation (D19.12, D12.4, F9.2)
// or as integers (I2, I6). Nothing here throws or fails on any bytes.
#ifndef KELVRA_NAV_NAV_FIELDS_H_
#define KELVRA_NAV_NAV_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvra {

// Columns [first, first + width) of `line`, cut where the line ends.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t width);

// The same without leading and trailing blanks.
std::string_view TrimmedColumns(std::string_view line, std::size_t first, std::size_t width);

// The character in column `column`; a blank past the line's end.
char CharAt(std::string_view line, std::size_t column);

bool IsBlank(std::string_view text);

struct NumberField {
  enum Kind { kBlank, kNumber, kBad };
  Kind kind = kBlank;
  double value = 0.0;  // 0 unless kNumber; always finite
};

// A number in its columns: blanks around it, an optional sign, digits with
// an optional point, an optional exponent after E, e, D or d. kBad for any
// other text and for values that are not finite.
NumberField NumberAt(std::string_view line, std::size_t first, std::size_t width);

// An integer in its columns, blanks around it, an optional minus; nothing
// when blank or anything else, or beyond 18 digits.
std::optional<std::int64_t> IntegerAt(std::string_view line, std::size_t first, std::size_t width);

}  // namespace kelvra

#endif  // KELVRA_NAV_NAV_FIELDS_H_
