// One value rendered into the columns of one fixed-width field, written in
// place over columns the caller has made room for. Integers (Iw.m),
// hexadecimal (Zw.m) and fixed point (Fw.d, rounded to nearest with ties to
// even on the exact stored binary64 value). A value that needs more columns
// than the field has fills all of them with '*'.
#ifndef KELVRA_TEXT_FIELDS_H_
#define KELVRA_TEXT_FIELDS_H_

#include <cstdint>

namespace kelvra {

// Each Write function fills exactly `width` (at least 1) columns at `field`.

// Iw.m: right-justified, at least `min_digits` digits, '-' before any
// leading zeros, never '+'.
void WriteInteger(char* field, std::int64_t value, int width, int min_digits);

// Zw.m: upper-case hexadecimal of the value's own bytes (four bytes when it
// fits a 32-bit integer, so -1 is FFFFFFFF), no sign.
void WriteHex(char* field, std::int64_t value, int width, int min_digits);

// Fw.d: fixed point with `decimals` digits after the point. A magnitude
// below one gets a single "0" before the point only where it fits; a value
// that rounds to zero carries no '-'. NaN and infinities are written as
// "NaN", "Infinity" or "-Infinity" from the field's second column.
void WriteFixed(char* field, double value, int width, int decimals);

// All columns '*'.
void WriteOverflow(char* field, int width);

// Whether Fw.d shows `value` as a number: finite, and with its rounded
// digits and sign inside `width` columns (width at most 64).
bool FitsFixed(double value, int width, int decimals);

}  // namespace kelvra

#endif  // KELVRA_TEXT_FIELDS_H_
