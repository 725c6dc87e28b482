#include "output/crinex.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "text/digits.h"
#include "text/line_buffer.h"

#if defined(__SSE2__) && !defined(KELVRA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

namespace kelvra {
namespace {

// CRINEX 1.0 carries RINEX 2: epoch line " yy mm dd hh mm ss.sssssss  f nnn"
// (32 columns), then 12 satellite IDs in columns 33-68 and a clock offset
// in 69-80. CRINEX 3.0 carries RINEX 3: "> yyyy mm dd hh mm ss.sssssss  f
// nnn" padded to 41 columns, a clock offset in 42-56, and each data line
// opens with its satellite's ID.
constexpr CrinexLayout kCrinex1 = {"1.0", 32, 28, 29, 68, 0, false, true, false};
constexpr CrinexLayout kCrinex3 = {"3.0", 41, 31, 32, 41, 3, true, false, true};

constexpr std::string_view kVersionLabel = "CRINEX VERS   / TYPE";
constexpr std::string_view kFormatName = "COMPACT RINEX FORMAT";
constexpr std::string_view kProgramLabel = "CRINEX PROG / DATE";
constexpr std::string_view kProgramName = "kelvra ver.";

constexpr std::size_t kLabelColumn = 60;     // RINEX header labels start in column 61
constexpr std::size_t kFileTypeColumn = 20;  // 'O' of RINEX VERSION / TYPE
constexpr std::size_t kVersionWidth = 9;     // F9.2 of RINEX VERSION / TYPE
constexpr std::string_view kFirstLabel = "RINEX VERSION / TYPE";
constexpr std::string_view kEndLabel = "END OF HEADER";
// RINEX 2: the count in columns 1-6 of a line whose column 6 is not blank
// (the others continue the list). RINEX 3: a system letter in column 1 and
// its count in columns 4-6.
constexpr std::string_view kTypesLabel2 = "# / TYPES OF OBSERV";
constexpr std::string_view kTypesLabel3 = "SYS / # / OBS TYPES";

// An observation field: F14.3 value, then LLI and SSI; the decimal point
// of a present value is its 11th column.
constexpr std::size_t kFieldWidth = 16;
constexpr std::size_t kValueWidth = 14;
constexpr std::size_t kPointAt = 10;
constexpr std::size_t kFieldsPerLine2 = 5;  // RINEX 2 wraps a satellite's fields
constexpr std::size_t kIdWidth = 3;
constexpr std::size_t kIdsPerLine2 = 12;  // RINEX 2 IDs on one epoch line
constexpr std::size_t kClockWidth2 = 12;  // F12.9
constexpr std::size_t kClockWidth3 = 15;  // F15.12
constexpr std::size_t kCountWidth = 3;    // I3: satellites, or event lines

// An arc restarts when the difference of the values' high parts exceeds
// this: a jump of some 10^7 units of the observable, or a clipped phase.
constexpr std::int64_t kHighPart = 100000;
constexpr std::int64_t kHighLimit = 100000;
constexpr std::uint8_t kMaxOrder = 3;  // rnx2crx always writes "3&"

// Characters written for one field at most: "3&", 20 digits and sign, a space.
constexpr std::size_t kFieldText = 23;

// Satellite IDs as keys: a printable system character, then a blank or a
// digit, then a digit.
constexpr std::size_t kSystemKeys = 95;
constexpr std::size_t kIdKeys = kSystemKeys * 11 * 10;

std::optional<std::size_t> IdKey(const char* id) {
  const unsigned system = static_cast<unsigned char>(id[0]) - 32u;
  const unsigned tens = id[1] == ' ' ? 0u : static_cast<unsigned char>(id[1]) - '0' + 1u;
  const unsigned ones = static_cast<unsigned char>(id[2]) - '0';
  if (system >= kSystemKeys || tens > 10 || ones > 9) return std::nullopt;
  return (system * 11 + tens) * 10 + ones;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Columns [from, from + width) of `line`, those past its end blank.
std::string_view Columns(std::string_view line, std::size_t from, std::size_t width) {
  if (from >= line.size()) return {};
  return line.substr(from, width);
}

// An I-format count: blanks, then digits; all blank is 0.
std::optional<std::size_t> ReadCount(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t value = 0;
  for (; i < text.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A fixed-point number read with its decimal point removed, as the clock
// offset is carried: blanks, an optional '-', digits with one point.
std::optional<std::int64_t> ReadScaled(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::int64_t value = 0;
  int digits = 0, points = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.') {
      ++points;
      continue;
    }
    const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
    ++digits;
  }
  if (digits == 0 || points != 1) return std::nullopt;
  return negative ? -value : value;
}

enum class ValueKind : std::uint8_t { kPresent, kBlank, kBad };
struct FieldValue {
  ValueKind kind;
  std::int64_t thousandths;
};

// Which of the 14 value columns of a field are blanks, minus signs and
// digits (bit i for column i + 1), and the digits' values, each byte 0 to 9
// and 0 where there is no digit, the first column in byte 0.
struct ValueColumns {
  unsigned blanks = 0, minus = 0, digits = 0;
  std::uint64_t first_eight = 0;       // columns 1-8
  std::array<std::uint8_t, 8> rest{};  // columns 9-16
};

#if defined(__SSE2__) && !defined(KELVRA_PORTABLE_SCAN)
// All 16 columns at once: the blanks before a value vary from line to
// line, and a loop over them costs a mispredicted branch or two a field.
ValueColumns Classify(const char* f) {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
  const __m128i values = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
  ValueColumns c;
  c.blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8(' '))));
  c.minus = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('-'))));
  c.digits = static_cast<unsigned>(_mm_movemask_epi8(is_digit));
  alignas(16) std::uint8_t digit_values[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(digit_values), _mm_and_si128(values, is_digit));
  std::memcpy(&c.first_eight, digit_values, 8);
  std::memcpy(c.rest.data(), digit_values + 8, 8);
  return c;
}
#else
ValueColumns Classify(const char* f) {
  ValueColumns c;
  std::array<std::uint8_t, 16> digit_values{};
  for (unsigned i = 0; i < kFieldWidth; ++i) {
    const unsigned ch = static_cast<unsigned char>(f[i]);
    const unsigned digit = ch - '0';
    c.blanks |= static_cast<unsigned>(ch == ' ') << i;
    c.minus |= static_cast<unsigned>(ch == '-') << i;
    c.digits |= static_cast<unsigned>(digit <= 9) << i;
    digit_values[i] = static_cast<std::uint8_t>(digit <= 9 ? digit : 0);
  }
  std::memcpy(&c.first_eight, digit_values.data(), 8);
  std::memcpy(c.rest.data(), digit_values.data() + 8, 8);
  return c;
}
#endif

// Eight digit values (first in the lowest byte) as a number: pairs, then
// fours, then the whole in three multiplications.
std::uint64_t EightDigits(std::uint64_t bytes) {
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  bytes = bytes * 10 + (bytes >> 8);
  return (((bytes & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((bytes >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// The 14 value columns of a field: a blank value, or an F14.3 number read
// in thousandths (a lost leading zero, as in "-.250", is accepted).
FieldValue ReadValue(const char* f) {
  constexpr unsigned kWhole = (1u << kPointAt) - 1;       // columns 1-10
  constexpr unsigned kFraction = 0x7u << (kPointAt + 1);  // columns 12-14
  const ValueColumns c = Classify(f);
  if (f[kPointAt] != '.') {
    const bool blank =
        (c.blanks & (kWhole | kFraction | 1u << kPointAt)) == (kWhole | kFraction | 1u << kPointAt);
    return {blank ? ValueKind::kBlank : ValueKind::kBad, 0};
  }
  // Blanks first, then at most one '-', then digits up to the point.
  const unsigned blanks = c.blanks & kWhole, minus = c.minus & kWhole;
  const bool well_formed = (blanks & (blanks + 1)) == 0 && (minus == 0 || minus == blanks + 1) &&
                           (c.digits & kWhole) == (kWhole & ~(blanks | minus)) &&
                           (c.digits & kFraction) == kFraction;
  if (!well_formed) return {ValueKind::kBad, 0};
  const auto whole =
      static_cast<std::int64_t>(EightDigits(c.first_eight) * 100 + c.rest[0] * 10u + c.rest[1]);
  const std::int64_t value = whole * 1000 + c.rest[3] * 100 + c.rest[4] * 10 + c.rest[5];
  return {ValueKind::kPresent, minus != 0 ? -value : value};
}

std::int64_t Difference(std::int64_t v0, const std::array<std::int64_t, 3>& last,
                        std::uint8_t order) {
  const std::int64_t v1 = last[0], v2 = last[1], v3 = last[2];
  if (order == 1) return v0 - v1;
  if (order == 2) return v0 - 2 * v1 + v2;
  return v0 - 3 * v1 + 3 * v2 - v3;
}

// The high part of the limit rule, truncated toward zero as C divides.
std::int64_t High(std::int64_t v) { return v / kHighPart; }

// Plain decimal, '-' for negative numbers. Below 10^8, as most
// differences are, eight digit columns at once with the leading zeros
// shifted out; up to 8 bytes past the end may be written.
char* WriteInteger(char* out, std::int64_t value) {
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (value < 0) *out++ = '-';
  constexpr std::uint64_t kHundredMillion = 100000000;
  if (magnitude < kHundredMillion) {
    const std::uint64_t values = digits::EightDigitValues(static_cast<std::uint32_t>(magnitude));
    // Zero digits lead as zero bytes; zero itself keeps its units.
    const int leading = std::min(std::countr_zero(values) / 8, 7);
    digits::StoreWord(out, (values + 0x3030303030303030u) >> (8 * leading));
    return out + 8 - leading;
  }
  const int count = digits::Count(magnitude);
  digits::WriteBefore(out + count, magnitude);
  return out + count;
}

// An arc's first value: its maximum order, '&', the value.
char* WriteArcStart(char* out, std::int64_t value) {
  *out++ = static_cast<char>('0' + kMaxOrder);
  *out++ = '&';
  return WriteInteger(out, value);
}

void Push(std::array<std::int64_t, 3>& last, std::int64_t value) {
  last[2] = last[1];
  last[1] = last[0];
  last[0] = value;
}

// One character of the text difference: blank if unchanged, '&' if it
// became blank, else the new character.
char Changed(char old_char, char new_char) {
  if (new_char == old_char) return ' ';
  return new_char == ' ' ? '&' : new_char;
}

// diff(old, now) of epoch texts, trimmed; `out` has room for the longer.
char* WriteTextDifference(std::string_view old, std::string_view now, char* out) {
  char* const start = out;
  const std::size_t common = std::min(old.size(), now.size());
  for (std::size_t i = 0; i < common; ++i) *out++ = Changed(old[i], now[i]);
  for (std::size_t i = common; i < old.size(); ++i) *out++ = old[i] == ' ' ? ' ' : '&';
  for (std::size_t i = common; i < now.size(); ++i) *out++ = now[i];
  while (out > start && out[-1] == ' ') --out;
  return out;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Text padded with blanks or cut to `width` columns.
std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text.substr(0, std::min(text.size(), width)));
  padded.resize(width, ' ');
  return padded;
}

std::string ProgramLine(std::string_view version, const RunTime& utc) {
  const char* month = utc.month >= 1 && utc.month <= 12 ? kMonths[utc.month - 1] : "???";
  char date[64];
  const int n = std::snprintf(date, sizeof date, "%02d-%s-%02d %02d:%02d", utc.day % 100, month,
                              (utc.year % 100 + 100) % 100, utc.hour % 100, utc.minute % 100);
  const std::string_view date_text(date, n > 0 ? static_cast<std::size_t>(n) : 0);
  return Padded(std::string(kProgramName) + std::string(version), 40) + Padded(date_text, 20) +
         std::string(kProgramLabel) + "\n";
}

}  // namespace

CrinexEncoder::CrinexEncoder(std::string_view program_version, const RunTime& utc)
    : header_lines_(ProgramLine(program_version, utc)),
      slot_of_id_(kIdKeys, 0),
      previous_text_("&") {}

bool CrinexEncoder::Fail(std::string_view what) {
  error_ = "line " + std::to_string(line_number_) + ": " + std::string(what);
  stage_ = Stage::kStopped;
  return false;
}

bool CrinexEncoder::Write(std::string_view rinex) {
  if (stage_ == Stage::kStopped) return false;
  const char* at = rinex.data();
  const char* const end = at + rinex.size();
  if (!carry_.empty()) {
    const void* lf = std::memchr(at, '\n', rinex.size());
    if (lf == nullptr) {
      carry_.append(at, rinex.size());
      return true;
    }
    const char* line_end = static_cast<const char*>(lf);
    carry_.append(at, static_cast<std::size_t>(line_end - at));
    at = line_end + 1;
    const bool line_ok = Line(carry_);
    carry_.clear();
    if (!line_ok) return false;
  }
  while (at < end) {
    const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (lf == nullptr) break;
    const char* line_end = static_cast<const char*>(lf);
    if (!Line(std::string_view(at, static_cast<std::size_t>(line_end - at)))) return false;
    at = line_end + 1;
  }
  carry_.assign(at, static_cast<std::size_t>(end - at));
  return true;
}

bool CrinexEncoder::Finish() {
  if (!ok()) return false;
  if (!carry_.empty()) {
    ++line_number_;
    return Fail("the last line has no line end");
  }
  switch (stage_) {
    case Stage::kFirstLine: return Fail("no RINEX header");
    case Stage::kHeader: return Fail("the header has no END OF HEADER");
    case Stage::kMoreSatellites:
    case Stage::kData:
    case Stage::kEventLines: return Fail("the file ends inside an epoch");
    default: return true;
  }
}

std::string CrinexEncoder::TakeLines() {
  std::string taken;
  taken.swap(lines_);
  lines_.reserve(taken.capacity());
  return taken;
}

bool CrinexEncoder::Line(std::string_view line) {
  ++line_number_;
  // rnx2crx reads CR LF and LF alike and keeps no trailing blanks.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = Trimmed(line);
  switch (stage_) {
    case Stage::kData: return DataLine(line);
    case Stage::kEpoch: return EpochLine(line);
    case Stage::kMoreSatellites:
      if (!SatelliteIds(line)) return false;
      if (--more_lines_ == 0) stage_ = Stage::kData;
      return true;
    case Stage::kEventLines:
      lines_.append(line);
      lines_.push_back('\n');
      if (--more_lines_ == 0) stage_ = Stage::kEpoch;
      return true;
    case Stage::kHeader: return HeaderLine(line);
    case Stage::kFirstLine: return FirstLine(line);
    case Stage::kStopped: break;
  }
  return false;
}

bool CrinexEncoder::FirstLine(std::string_view line) {
  const std::string_view version = Columns(line, 0, kVersionWidth);
  std::size_t i = 0;
  while (i < version.size() && version[i] == ' ') ++i;
  std::size_t major = 0;
  const std::size_t digits_from = i;
  for (; i < version.size() && version[i] >= '0' && version[i] <= '9' && major < 100; ++i) {
    major = major * 10 + static_cast<std::size_t>(version[i] - '0');
  }
  if (i == digits_from) return Fail("no RINEX version in columns 1-9");
  if (major == 2) {
    layout_ = &kCrinex1;
  } else if (major == 3 || major == 4) {
    layout_ = &kCrinex3;
  } else {
    return Fail("RINEX version " + std::to_string(major) + " has no Compact RINEX form");
  }
  if (line.size() <= kFileTypeColumn || line[kFileTypeColumn] != 'O') {
    return Fail("not an observation file: column 21 is not 'O'");
  }
  if (!Columns(line, kLabelColumn, kFirstLabel.size()).starts_with(kFirstLabel)) {
    return Fail("no RINEX VERSION / TYPE label in column 61");
  }
  lines_.append(Padded(layout_->version, 20) + Padded(kFormatName, 40));
  lines_.append(kVersionLabel);
  lines_.push_back('\n');
  lines_.append(header_lines_);
  stage_ = Stage::kHeader;
  return HeaderLine(line);
}

bool CrinexEncoder::HeaderLine(std::string_view line) {
  lines_.append(line);
  lines_.push_back('\n');
  const std::string_view label = Columns(line, kLabelColumn, 20);
  std::optional<std::size_t> types;
  char system = ' ';
  if (layout_ == &kCrinex1 && label.starts_with(kTypesLabel2) && line[5] != ' ') {
    types = ReadCount(Columns(line, 0, 6));
  } else if (layout_ == &kCrinex3 && label.starts_with(kTypesLabel3) && line[0] != ' ') {
    system = line[0];
    types = ReadCount(Columns(line, 3, 3));
  } else {
    if (label.starts_with(kEndLabel)) stage_ = Stage::kEpoch;
    return true;
  }
  if (!types || *types > kMaxTypes) return Fail("bad number of observation types");
  if (static_cast<unsigned char>(system) >= types_.size()) return Fail("bad satellite system");
  types_[static_cast<unsigned char>(system)] = static_cast<std::uint32_t>(*types);
  return true;
}

bool CrinexEncoder::EpochLine(std::string_view line) {
  const CrinexLayout& layout = *layout_;
  if (layout.id_width != 0 && (line.empty() || line[0] != '>')) {
    return Fail("an epoch line must start with '>'");
  }
  const char flag = line.size() > layout.flag_column ? line[layout.flag_column] : ' ';
  if (flag >= '2' && flag <= '9') return EventLine(line);
  if (flag != '0' && flag != '1' && flag != ' ') return Fail("bad epoch flag");
  if (line.size() < layout.count_column + kCountWidth) return Fail("epoch line too short");
  const std::optional<std::size_t> count =
      ReadCount(Columns(line, layout.count_column, kCountWidth));
  if (!count) return Fail("bad number of satellites");

  ++serial_;
  text_.assign(line.substr(0, std::min(line.size(), layout.epoch_width)));
  text_.resize(layout.epoch_width, ' ');
  has_clock_ = line.size() > layout.clock_column;
  if (has_clock_) {
    const std::size_t width = layout.id_width == 0 ? kClockWidth2 : kClockWidth3;
    const std::optional<std::int64_t> clock = ReadScaled(Columns(line, layout.clock_column, width));
    if (!clock) return Fail("bad receiver clock offset");
    clock_ = *clock;
  }
  listed_.clear();
  satellite_count_ = *count;
  satellite_at_ = 0;
  field_at_ = 0;
  block_size_ = 0;
  more_lines_ = 0;
  stage_ = Stage::kData;
  if (layout.id_width == 0) {
    if (!SatelliteIds(line)) return false;
    if (satellite_count_ > kIdsPerLine2) {
      more_lines_ = (satellite_count_ - 1) / kIdsPerLine2;
      stage_ = Stage::kMoreSatellites;
    }
  }
  if (satellite_count_ == 0) return EndEpoch();
  return true;
}

bool CrinexEncoder::EventLine(std::string_view line) {
  const CrinexLayout& layout = *layout_;
  const std::optional<std::size_t> count =
      ReadCount(Columns(line, layout.flag_column + 1, kCountWidth));
  if (!count) return Fail("bad number of special records");
  // An event's line goes out whole: CRINEX 1 marks it with '&' in column 1.
  if (layout.id_width == 0) {
    lines_.push_back('&');
    lines_.append(line.substr(1));
  } else {
    lines_.append(line);
  }
  lines_.push_back('\n');
  Reset();
  more_lines_ = *count;
  stage_ = more_lines_ > 0 ? Stage::kEventLines : Stage::kEpoch;
  return true;
}

CrinexEncoder CrinexEncoder::AfterHeader() const {
  CrinexEncoder copy = *this;
  copy.lines_.clear();
  copy.Reset();
  return copy;
}

bool CrinexEncoder::SameContinuation(const CrinexEncoder& other) const {
  if (!between_epochs() || !other.between_epochs() || !ok() || !other.ok()) return false;
  if (layout_ != other.layout_ || types_ != other.types_) return false;
  if (previous_text_ != other.previous_text_) return false;
  const auto same_arc = [](const Arc& a, const Arc& b) {
    if (a.depth != b.depth) return false;
    for (std::size_t i = 0; i < a.depth; ++i) {
      if (a.values[i] != b.values[i] || a.highs[i] != b.highs[i]) return false;
    }
    return true;
  };
  if (clock_arc_.depth != other.clock_arc_.depth) return false;
  for (std::size_t i = 0; i < clock_arc_.depth; ++i) {
    if (clock_arc_.values[i] != other.clock_arc_.values[i]) return false;
  }
  const auto last_epoch_count = [](const CrinexEncoder& e) {
    std::size_t n = 0;
    for (const Satellite& s : e.satellites_) n += s.listed == e.serial_ ? 1 : 0;
    return n;
  };
  if (last_epoch_count(*this) != last_epoch_count(other)) return false;
  for (const Satellite& s : satellites_) {
    if (s.listed != serial_) continue;
    const std::uint32_t slot = other.slot_of_id_[s.key];
    if (slot == 0) return false;
    const Satellite& t = other.satellites_[slot - 1];
    if (t.listed != other.serial_ || t.types != s.types) return false;
    for (std::uint32_t j = 0; j < s.types; ++j) {
      if (!same_arc(arcs_[s.first + j], other.arcs_[t.first + j])) return false;
    }
    if (flags_.compare(2 * s.first, 2 * s.types, other.flags_, 2 * t.first, 2 * t.types) != 0) {
      return false;
    }
  }
  return true;
}

std::size_t CrinexEncoder::EpochNear(std::string_view text, std::size_t tail) const {
  if (layout_ == nullptr || text.size() <= tail) return 0;
  // RINEX 3 epochs start with '>'. A RINEX 2 epoch line has the point of
  // its seconds where a data line has digits or blanks (F14.3 fields put
  // theirs in columns 11, 27, ...) and a flag digit after it.
  const bool rinex3 = layout_->id_width != 0;
  constexpr std::size_t kSecondsPoint2 = 18;
  for (std::size_t at = text.find('\n', text.size() - tail); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    const std::string_view line = text.substr(at + 1);
    const bool epoch = rinex3
                           ? !line.empty() && line[0] == '>'
                           : line.size() > layout_->flag_column && line[0] == ' ' &&
                                 line[kSecondsPoint2] == '.' && line[layout_->flag_column] >= '0' &&
                                 line[layout_->flag_column] <= '9';
    if (epoch) return at + 1;
  }
  return 0;
}

void CrinexEncoder::Reset() {
  previous_text_ = "&";
  serial_ += 2;  // no satellite was in "the last epoch"
  clock_arc_.depth = 0;
}

bool CrinexEncoder::SatelliteIds(std::string_view line) {
  const std::size_t take = std::min(kIdsPerLine2, satellite_count_ - listed_.size());
  const std::size_t from = layout_->epoch_width;
  if (line.size() < from + take * kIdWidth) return Fail("satellite list shorter than its count");
  for (std::size_t i = 0; i < take; ++i) {
    if (!List(line.data() + from + i * kIdWidth)) return false;
  }
  return true;
}

bool CrinexEncoder::List(const char* id) {
  const std::optional<std::size_t> key = IdKey(id);
  if (!key) return Fail("bad satellite ID \"" + std::string(id, kIdWidth) + "\"");
  std::uint32_t& slot = slot_of_id_[*key];
  if (slot == 0) {
    const unsigned char system = layout_->id_width == 0 ? ' ' : static_cast<unsigned char>(id[0]);
    const std::uint32_t types = system < types_.size() ? types_[system] : 0;
    if (types == 0) return Fail("no observation types for satellite " + std::string(id, kIdWidth));
    satellites_.push_back(
        {0, static_cast<std::uint32_t>(*key), static_cast<std::uint32_t>(arcs_.size()), types});
    arcs_.resize(arcs_.size() + types);
    flags_.resize(2 * arcs_.size(), ' ');
    slot = static_cast<std::uint32_t>(satellites_.size());
  }
  Satellite& satellite = satellites_[slot - 1];
  if (satellite.listed == serial_) {
    return Fail("satellite " + std::string(id, kIdWidth) + " listed twice in one epoch");
  }
  listed_.push_back({slot - 1, satellite.listed + 1 != serial_});
  satellite.listed = serial_;
  text_.append(id, kIdWidth);
  return true;
}

bool CrinexEncoder::DataLine(std::string_view line) {
  const CrinexLayout& layout = *layout_;
  if (field_at_ == 0 && layout.id_width != 0) {
    char id[kIdWidth] = {' ', ' ', ' '};
    std::memcpy(id, line.data(), std::min(line.size(), kIdWidth));
    if (!List(id)) return false;
  }
  const Satellite& satellite = satellites_[listed_[satellite_at_].slot];
  const std::size_t types = satellite.types;
  if (field_at_ == 0) {
    fields_.resize(types);
    current_flags_.resize(2 * types);
  }
  const std::size_t on_line =
      layout.id_width == 0 ? std::min(kFieldsPerLine2, types - field_at_) : types;
  // One stray character just past the last field is let through, as
  // rnx2crx does.
  if (line.size() > layout.id_width + kFieldWidth * on_line + 1) {
    return Fail("text after the last observation field");
  }
  for (std::size_t i = 0; i < on_line; ++i) {
    const std::size_t at = layout.id_width + kFieldWidth * i;
    char padded[kFieldWidth];
    const char* f = line.data() + at;
    if (at + kFieldWidth > line.size()) {
      std::memset(padded, ' ', kFieldWidth);
      if (at < line.size()) std::memcpy(padded, line.data() + at, line.size() - at);
      f = padded;
    }
    const FieldValue value = ReadValue(f);
    if (value.kind == ValueKind::kBad) {
      return Fail("observation field " + std::to_string(field_at_ + 1) +
                  " is neither a value nor blank");
    }
    const char lli = f[kValueWidth], ssi = f[kValueWidth + 1];
    if (value.kind == ValueKind::kBlank && !layout.blank_may_flag && (lli != ' ' || ssi != ' ')) {
      return Fail("observation field " + std::to_string(field_at_ + 1) + " has flags but no value");
    }
    fields_[field_at_] = {value.thousandths, value.kind == ValueKind::kPresent, lli, ssi};
    current_flags_[2 * field_at_] = lli;
    current_flags_[2 * field_at_ + 1] = ssi;
    ++field_at_;
  }
  if (field_at_ < types) return true;
  EncodeSatellite(listed_[satellite_at_]);
  field_at_ = 0;
  if (++satellite_at_ < satellite_count_) return true;
  return EndEpoch();
}

char* CrinexEncoder::BlockRoom(std::size_t bytes) {
  if (block_.size() < block_size_ + bytes)
    block_.resize(std::max(2 * block_.size(), block_size_ + bytes));
  return block_.data() + block_size_;
}

void CrinexEncoder::EncodeSatellite(const Listed& listed) {
  const CrinexLayout& layout = *layout_;
  const Satellite& satellite = satellites_[listed.slot];
  const std::size_t types = satellite.types;
  char* const start = BlockRoom(types * (kFieldText + 2) + 2);
  char* out = start;
  Arc* const arcs = arcs_.data() + satellite.first;
  bool all_present = true;
  for (std::size_t j = 0; j < types; ++j) {
    const Field& field = fields_[j];
    Arc& arc = arcs[j];
    all_present = all_present && field.present;
    if (!field.present) {
      arc.depth = 0;  // the next value starts a new arc
    } else {
      const std::int64_t high = High(field.value);
      if (listed.is_new || arc.depth == 0 ||
          std::abs(Difference(high, arc.highs, arc.depth)) > kHighLimit) {
        out = WriteArcStart(out, field.value);
        arc.depth = 0;
      } else {
        out = WriteInteger(out, Difference(field.value, arc.values, arc.depth));
      }
      Push(arc.values, field.value);
      Push(arc.highs, high);
      if (arc.depth < kMaxOrder) ++arc.depth;
    }
    if (j + 1 < types) *out++ = ' ';
  }
  *out++ = ' ';
  char* const last_flags = flags_.data() + 2 * satellite.first;
  const char* const now = current_flags_.data();
  const std::size_t flag_count = 2 * types;
  if (listed.is_new) {
    for (std::size_t i = 0; i < flag_count; ++i) {
      *out++ = now[i] == ' ' && layout.new_flags_filled ? '&' : now[i];
    }
  } else if (!all_present || std::memcmp(last_flags, now, flag_count) != 0) {
    for (std::size_t i = 0; i < flag_count; ++i) {
      const bool cleared = layout.blank_clears_flags && !fields_[i / 2].present;
      *out++ = Changed(cleared ? ' ' : last_flags[i], now[i]);
    }
  }  // else: unchanged flags are all blank, and trimmed away
  std::memcpy(last_flags, now, flag_count);
  while (out > start && out[-1] == ' ') --out;
  *out++ = '\n';
  block_size_ += static_cast<std::size_t>(out - start);
}

bool CrinexEncoder::EndEpoch() {
  const std::size_t longer = std::max(previous_text_.size(), text_.size());
  char* const start = ExtendBy(lines_, longer + kFieldText + 2);
  char* out = WriteTextDifference(previous_text_, text_, start);
  *out++ = '\n';
  if (!has_clock_) {
    clock_arc_.depth = 0;
  } else if (clock_arc_.depth == 0) {
    out = WriteArcStart(out, clock_);
    Push(clock_arc_.values, clock_);
    clock_arc_.depth = 1;
  } else {
    // The clock has no limit rule: its arc runs until an epoch without one.
    out = WriteInteger(out, Difference(clock_, clock_arc_.values, clock_arc_.depth));
    Push(clock_arc_.values, clock_);
    if (clock_arc_.depth < kMaxOrder) ++clock_arc_.depth;
  }
  *out++ = '\n';
  lines_.resize(static_cast<std::size_t>(out - lines_.data()));
  lines_.append(block_.data(), block_size_);
  previous_text_.swap(text_);
  stage_ = Stage::kEpoch;
  return true;
}

}  // namespace kelvra
