/*
 * Restores RINEX text by undoing, line by line, differences against the epoch before. DecodeCrinex
 * builds a Decoder, which splits the text into lines, copies the header in Start, then calls Epoch
 * until the lines run out; Epoch calls Satellite for each listed ID in list order. Apply restores
 * epoch lines and flags, while Arc::Take restores clock offsets and observations as scaled
 * integers, so nothing is rounded. previous_, clock_, satellites_ and serial_ carry state between
 * epochs, so lines must be taken strictly in file order. Bad input throws Malformed, which ends
 * the decoding and becomes an error with a line number.
 */
#include "tests/support/crinex_decoder.h"

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

namespace kelvra::testing {
namespace {

// Where the two versions keep what the decoder needs: the epoch columns
// before the satellite IDs, the epoch flag, the satellite count, the clock
// offset and its decimals, and the ID that opens a RINEX 3 data line.
struct Version {
  int crinex;  // 1 or 3
  std::size_t epoch_width, flag_column, count_column, clock_column, clock_width;
  int clock_decimals;
};
// The clock column 68 is the 32 epoch columns plus 12 satellite IDs of 3 characters.
constexpr Version kVersion1 = {1, 32, 28, 29, 68, 12, 9};
constexpr Version kVersion3 = {3, 41, 31, 32, 41, 15, 12};

constexpr std::size_t kIdsPerLine = 12;    // RINEX 2 epoch lines
constexpr std::size_t kFieldsPerLine = 5;  // RINEX 2 observation lines
constexpr int kMaxOrder = 5;               // crx2rnx takes arcs of order 0 to 5

// The decoder's refusal, caught once at the top.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Leading blanks stay, because the position of a character in a line decides its meaning.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Pads with blanks to exactly `width`, even when `from` lies past the end, so callers can compare
// labels or read character 0 of a short line.
std::string Column(std::string_view s, std::size_t from, std::size_t width) {
  std::string out = from < s.size() ? std::string(s.substr(from, width)) : std::string();
  out.resize(width, ' ');
  return out;
}

// An I-format count: blanks then digits, all blank 0.
std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t i = 0, value = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (; i < text.size(); ++i) {
    // The bound is tested before each further digit, so the product below cannot overflow. A blank
    // after a digit is refused too.
    if (text[i] < '0' || text[i] > '9' || value > 100000)
      throw Malformed("bad " + std::string(what));
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  return value;
}

// A signed decimal integer with no leading zeros or '+', as the encoder writes.
std::int64_t Integer(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  // Sixteen digits always fit in 64 bits, so the loop below needs no overflow check. An empty
  // text, a lone "-" and "-0" are refused here.
  if (digits.empty() || digits.size() > 16 || (digits.size() > 1 && digits[0] == '0') ||
      (negative && digits == "0")) {
    throw Malformed("bad number \"" + std::string(text) + "\"");
  }
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') throw Malformed("bad number \"" + std::string(text) + "\"");
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// `thousandths` (or units of 10^-decimals) as Fwidth.decimals, a value below
// 1 without its leading zero, as crx2rnx prints it.
std::string Fixed(std::int64_t value, int decimals, std::size_t width) {
  const bool negative = value < 0;
  // Negating as unsigned is defined even for the smallest int64, which has no positive
  // counterpart.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string fraction = std::to_string(magnitude % scale);
  // Restores the zeros the remainder lost: 5 with 3 decimals gives "5", then "005", and prints as
  // ".005".
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  const std::uint64_t whole = magnitude / scale;
  std::string text;
  if (negative) text += '-';
  if (whole != 0) text += std::to_string(whole);
  text += '.';
  text += fraction;
  if (text.size() > width) throw Malformed("value " + text + " does not fit its field");
  return std::string(width - text.size(), ' ') + text;
}

// The text difference undone: a blank keeps the old character, '&' makes a
// blank, anything else stands.
std::string Apply(const std::string& old, std::string_view diff) {
  // The result is never shorter than `old`: "123 5" with the difference " 4&" gives "14  5", its
  // tail untouched. A caller that wants a shorter line has to trim it.
  std::string now = old;
  if (now.size() < diff.size()) now.resize(diff.size(), ' ');
  for (std::size_t i = 0; i < diff.size(); ++i) {
    if (diff[i] == '&') {
      now[i] = ' ';
    } else if (diff[i] != ' ') {
      now[i] = diff[i];
    }
  }
  return now;
}

// An arc of differences: its order, and its values so far, newest first.
struct Arc {
  bool open = false;
  int order = 0;
  std::vector<std::int64_t> values;

  // "N&V" starts the arc; a plain number is the difference of order
  // min(values so far, N).
  std::int64_t Take(std::string_view token) {
    // Worked example: "2&100" gives 100. Then "5" has one earlier value and gives 5 + 100 = 105.
    // Then "3" has two and gives 3 + 2*105 - 100 = 113.
    if (token.size() >= 2 && token[1] == '&') {
      if (token[0] < '0' || token[0] - '0' > kMaxOrder) throw Malformed("bad arc order");
      order = token[0] - '0';
      values.assign(1, Integer(token.substr(2)));
      open = true;
      return values[0];
    }
    if (!open) throw Malformed("a difference \"" + std::string(token) + "\" without an arc");
    const std::size_t k = std::min(values.size(), static_cast<std::size_t>(order));
    // V0 = D + sum over i of (-1)^(i+1) C(k, i) V_i.
    std::int64_t value = Integer(token), binomial = 1;
    for (std::size_t i = 1; i <= k; ++i) {
      // C(k, i) comes from C(k, i-1); multiplying before dividing keeps the division exact.
      binomial = binomial * static_cast<std::int64_t>(k - i + 1) / static_cast<std::int64_t>(i);
      std::int64_t term = 0;
      // Repeated differences can grow without limit on bad input, and signed overflow would be
      // undefined, so both steps are checked.
      if (__builtin_mul_overflow(i % 2 == 1 ? binomial : -binomial, values[i - 1], &term) ||
          __builtin_add_overflow(value, term, &value)) {
        throw Malformed("a value out of range");
      }
    }
    values.insert(values.begin(), value);
    if (values.size() > static_cast<std::size_t>(order) + 1) values.pop_back();
    return value;
  }
};

// What a satellite carries from epoch to epoch: one arc and two flag characters per observation
// type. The entry outlives the satellite's absence, and Satellite() starts it over on return.
struct SatelliteState {
  std::uint64_t listed = 0;  // the last epoch listing it
  std::vector<Arc> arcs;
  std::string flags;
};

class Decoder {
 public:
  explicit Decoder(std::string_view text) {
    while (!text.empty()) {
      const std::size_t lf = text.find('\n');
      if (lf == std::string_view::npos) {
        lines_.emplace_back(text);
        // Only noted here and thrown by Decode(), because DecodeCrinex constructs the decoder
        // outside its try block.
        throw_at_ = lines_.size();
        break;
      }
      lines_.emplace_back(text.substr(0, lf));
      text.remove_prefix(lf + 1);
    }
  }

  std::string Decode() {
    if (throw_at_ != 0) {
      at_ = throw_at_;
      throw Malformed("the last line has no line end");
    }
    Start();
    while (at_ < lines_.size()) Epoch();
    return out_;
  }

  // at_ is the index of the next line, which is also the 1-based number of the line last taken,
  // the one an error is about.
  std::size_t line_number() const { return at_; }

 private:
  std::string_view Next(std::string_view what) {
    if (at_ >= lines_.size()) throw Malformed("the file ends before " + std::string(what));
    // The returned view points into lines_, which does not change after construction. at_ advances
    // before the checks, so a refusal names this line.
    const std::string& line = lines_[at_++];
    if (line.find('\r') != std::string::npos) throw Malformed("a CR in a compact line");
    if (!line.empty() && line.back() == ' ') throw Malformed("a trailing blank");
    return line;
  }
  void Put(const std::string& line) {
    out_ += Trim(line);
    out_ += '\n';
  }

  void Start() {
    const std::string_view first = Next("the CRINEX version");
    const std::string label = Column(first, 60, 20);
    if (first.size() != 80 || label != "CRINEX VERS   / TYPE" ||
        Trim(Column(first, 20, 40)) != "COMPACT RINEX FORMAT") {
      throw Malformed("not a CRINEX VERS / TYPE line");
    }
    const std::string crinex = Trim(Column(first, 0, 20));
    if (crinex == "1.0") {
      version_ = &kVersion1;
    } else if (crinex == "3.0") {
      version_ = &kVersion3;
    } else {
      throw Malformed("CRINEX version " + crinex);
    }
    if (Column(Next("CRINEX PROG / DATE"), 60, 18) != "CRINEX PROG / DATE") {
      throw Malformed("not a CRINEX PROG / DATE line");
    }
    const std::string_view version = Next("the RINEX header");
    // Six columns hold just the integer part: "     2.10" is cut to "     2" and counts as 2.
    const std::size_t major = Count(Trim(Column(version, 0, 6)), "RINEX version");
    if (Column(version, 60, 20) != "RINEX VERSION / TYPE" ||
        (version_->crinex == 1 ? major != 2 : major != 3 && major != 4)) {
      throw Malformed("RINEX VERSION / TYPE does not match the CRINEX version");
    }
    for (std::string_view line = version;; line = Next("END OF HEADER")) {
      Put(std::string(line));
      const std::string label_text = Column(line, 60, 20);
      // A continuation line of the type list has no count, so the blank there keeps it from
      // overwriting the number already read. RINEX 2 has one list for all systems, kept under the
      // key ' '.
      if (version_->crinex == 1 && label_text.starts_with("# / TYPES OF OBSERV") &&
          line[5] != ' ') {
        types_[' '] = Count(Column(line, 0, 6), "number of observation types");
      } else if (version_->crinex == 3 && label_text.starts_with("SYS / # / OBS TYPES") &&
                 line[0] != ' ') {
        types_[line[0]] = Count(Column(line, 3, 3), "number of observation types");
      }
      if (label_text.starts_with("END OF HEADER")) break;
    }
  }

  void Reset() {
    // A lone "&" marks that there is no epoch to difference against; Epoch() then insists on a
    // full line, whose first character replaces it.
    previous_.assign(1, '&');
    ++serial_;  // no satellite was in the last epoch
    clock_ = Arc{};
  }

  void Epoch() {
    const Version& v = *version_;
    const std::string_view diff = Next("an epoch");
    const char mark = v.crinex == 1 ? '&' : '>';
    const bool full = !diff.empty() && diff[0] == mark;
    if (full) {
      Reset();
    } else if (previous_ == "&") {
      throw Malformed("the first epoch after a reset is not written in full");
    }
    // Trimming lets the satellite list shrink: going from 8 to 7 satellites, "&&&" blanks the last
    // ID, and the trimmed line leaves 21 characters of IDs, matching 3 * 7.
    const std::string text = Trim(Apply(previous_, diff));
    const char flag = Column(text, v.flag_column, 1)[0];
    if (flag >= '2' && flag <= '9') {
      if (!full) throw Malformed("an event record is not written in full");
      Put(text);
      const std::size_t records = Count(Column(text, v.flag_column + 1, 3), "number of records");
      for (std::size_t i = 0; i < records; ++i) Put(std::string(Next("a special record")));
      // The records part the epochs around them, so the next epoch must be written in full and its
      // arcs start anew.
      Reset();
      return;
    }
    if (flag != '0' && flag != '1') throw Malformed("bad epoch flag");
    ++serial_;
    previous_ = text;
    const std::size_t count = Count(Column(text, v.count_column, 3), "number of satellites");
    const std::string ids = text.size() > v.epoch_width ? text.substr(v.epoch_width) : "";
    if (ids.size() != 3 * count) throw Malformed("the satellite list does not match its count");

    const std::string_view clock_line = Next("the clock offset line");
    std::optional<std::int64_t> clock;
    if (clock_line.empty()) {
      // An empty line means no clock offset and ends the arc, so the next offset must open a new
      // one.
      clock_ = Arc{};
    } else {
      clock = clock_.Take(clock_line);
    }
    const std::string clock_text =
        clock ? Fixed(*clock, v.clock_decimals, v.clock_width) : std::string();
    if (v.crinex == 1) {
      std::string line = Column(text, 0, v.epoch_width) + ids.substr(0, 3 * kIdsPerLine);
      if (clock) line = Column(line, 0, v.clock_column) + clock_text;
      Put(line);
      // With 14 satellites one continuation line carries the last 2 IDs; with exactly 12 there is
      // none.
      for (std::size_t i = kIdsPerLine; i < count; i += kIdsPerLine) {
        Put(std::string(v.epoch_width, ' ') + ids.substr(3 * i, 3 * kIdsPerLine));
      }
    } else {
      // The ID list is dropped from the RINEX 3 epoch line; each ID opens its own data line
      // instead.
      Put(Column(text, 0, v.epoch_width) + clock_text);
    }
    for (std::size_t i = 0; i < count; ++i) Satellite(ids.substr(3 * i, 3));
  }

  void Satellite(const std::string& id) {
    const Version& v = *version_;
    const auto types_of = types_.find(v.crinex == 1 ? ' ' : id[0]);
    if (types_of == types_.end() || types_of->second == 0) {
      throw Malformed("no observation types for " + id);
    }
    const std::size_t types = types_of->second;
    SatelliteState& state = satellites_[id];
    // A satellite listed in epoch 3, absent in 4 and back in 5 has 3 + 1 != 5 and starts over.
    // Reset() adds an extra step to serial_, so after it every satellite is new.
    const bool is_new = state.listed + 1 != serial_;
    state.listed = serial_;
    if (is_new) {
      state.arcs.assign(types, Arc{});
      state.flags.assign(2 * types, ' ');
    }

    const std::string_view line = Next("the data of " + id);
    std::size_t pos = 0;
    std::vector<std::optional<std::int64_t>> values(types);
    for (std::size_t j = 0; j < types; ++j) {
      // One blank ends each field, so two in a row mean a blank field. When the line ends early,
      // the clamps to its size make the remaining fields blank.
      const std::size_t space = std::min(line.find(' ', pos), line.size());
      const std::string_view token =
          line.substr(std::min(pos, line.size()), space - std::min(pos, line.size()));
      pos = space + 1;
      if (token.empty()) {
        state.arcs[j] = Arc{};  // a blank field ends the arc
      } else {
        values[j] = state.arcs[j].Take(token);
      }
    }
    const std::string_view flags = pos < line.size() ? line.substr(pos) : std::string_view();
    // Apply would lengthen the stored flags to fit; this keeps them at two characters per type.
    if (flags.size() > 2 * types) throw Malformed("more flags than fields");
    std::string base = state.flags;
    // Clearing comes before the new flags are applied, so a blank field can still receive flags
    // from this line. In CRINEX 3 the old flags stay as the base.
    for (std::size_t j = 0; j < types && v.crinex == 1; ++j) {
      if (!values[j]) base.replace(2 * j, 2, "  ");  // CRINEX 1 clears a blank field's flags
    }
    state.flags = Apply(base, flags);

    std::string restored = v.crinex == 1 ? "" : id;
    for (std::size_t j = 0; j < types; ++j) {
      restored += values[j] ? Fixed(*values[j], 3, 14) : std::string(14, ' ');
      restored += state.flags.substr(2 * j, 2);
      // The last field never wraps here, since the final Put writes it: 10 types give two lines,
      // not a third empty one.
      if (v.crinex == 1 && (j + 1) % kFieldsPerLine == 0 && j + 1 < types) {
        Put(restored);
        restored.clear();
      }
    }
    Put(restored);
  }

  std::vector<std::string> lines_;
  std::size_t throw_at_ = 0;
  std::size_t at_ = 0;
  const Version* version_ = nullptr;
  std::map<char, std::size_t> types_;
  std::map<std::string, SatelliteState> satellites_;
  // The first epoch must be full, so Reset() and Epoch() raise this to 3 before any satellite is
  // compared; a fresh entry with `listed` 0 is therefore always new.
  std::uint64_t serial_ = 1;
  std::string previous_ = "&";
  Arc clock_;
  std::string out_;
};

}  // namespace

// A refusal discards the text restored so far. Other exceptions, such as running out of memory,
// pass through to the caller.
CrinexDecoding DecodeCrinex(std::string_view crinex) {
  Decoder decoder(crinex);
  try {
    return {decoder.Decode(), ""};
  } catch (const Malformed& e) {
    return {std::nullopt, "line " + std::to_string(decoder.line_number()) + ": " + e.what()};
  }
}

}  // namespace kelvra::testing
