#include "output/crinex.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "rinex/epoch_lines.h"
#include "text/digits.h"

namespace kelvra {
namespace {

// CRINEX 1.0 carries RINEX 2: its epoch text is the epoch line, 32 columns
// and the satellite IDs. CRINEX 3.0 carries RINEX 3: the epoch line padded
// to 41 columns, then the ID that opens each satellite's data line.
constexpr std::size_t kEpochWidth3 = 41;

constexpr std::string_view kVersionLabel = "CRINEX VERS   / TYPE";
constexpr std::string_view kFormatName = "COMPACT RINEX FORMAT";
constexpr std::string_view kProgramLabel = "CRINEX PROG / DATE";
constexpr std::string_view kProgramName = "kelvra ver.";

// An observation: F14.3, then LLI and SSI.
constexpr int kValueWidth = 14;

// An arc restarts when the difference of the values' high parts exceeds
// this: a jump of some 10^7 units of the observable, or a clipped phase.
constexpr std::int64_t kHighPart = 100000;
constexpr std::int64_t kHighLimit = 100000;
constexpr std::uint8_t kMaxOrder = 3;  // rnx2crx always writes "3&"

// Characters written for one observation at most: "3&", 20 digits and
// sign, a blank; and up to 8 bytes past the end, which WriteInteger may
// touch.
constexpr std::size_t kNumberText = 23;
constexpr std::size_t kDataLine =
    CompactRinex::kTypes * kNumberText + 2 * CompactRinex::kTypes + 2 + 8;

std::int64_t Difference(std::int64_t v0, const std::array<std::int64_t, 3>& last,
                        std::uint8_t order) {
  const std::int64_t v1 = last[0], v2 = last[1], v3 = last[2];
  if (order == 1) return v0 - v1;
  if (order == 2) return v0 - 2 * v1 + v2;
  return v0 - 3 * v1 + 3 * v2 - v3;
}

// The high part of the limit rule, truncated toward zero as C divides.
std::int64_t High(std::int64_t v) { return v / kHighPart; }

void Push(std::array<std::int64_t, 3>& last, std::int64_t value) {
  last[2] = last[1];
  last[1] = last[0];
  last[0] = value;
}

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

// One character of a text difference: blank if unchanged, '&' if it became
// blank, else the new character.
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

// The SSI of a digit as its I1 field shows it.
char DigitText(std::int32_t digit) {
  return digit >= 0 && digit <= 9 ? static_cast<char>('0' + digit) : '*';
}

}  // namespace

CompactRinex::CompactRinex(const HeaderFacts& facts)
    : facts_(facts), crinex3_(facts.misc.version == RinexVersion::k304) {}

void CompactRinex::Header(const Epoch& first, LineBuffer& out) const {
  std::string rinex;
  RINHDR(facts_, rinex);
  RINHD2(facts_, first.time, rinex);
  out.Append(Padded(crinex3_ ? "3.0" : "1.0", 20) + Padded(kFormatName, 40));
  out.Append(kVersionLabel);
  out.Append("\n");
  out.Append(ProgramLine(facts_.program_version, facts_.run_time));
  // rnx2crx keeps the header lines but for their CR and trailing blanks.
  std::string_view rest = rinex;
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    out.Append(line);
    out.Append("\n");
  }
}

CompactRinex::Item CompactRinex::Prepare(const Epoch& epoch) const {
  Item item;
  item.epoch = epoch;
  for (std::size_t i = 0; i < static_cast<std::size_t>(epoch.count); ++i) {
    const ShownObservation shown = Shown(epoch, i);
    Satellite& out = item.satellites[i];
    const std::optional<std::int64_t> values[kTypes] = {
        digits::ShownThousandths(shown.pseudorange, kValueWidth),
        digits::ShownThousandths(shown.phase, kValueWidth)};
    const bool named = shown.prn >= 0 && static_cast<std::size_t>(shown.prn) < kPrns;
    if ((!named || !values[0] || !values[1]) && item.refused.empty()) {
      item.refused_prn = shown.prn;
      item.refused = named ? "that F14.3 cannot show" : "without a two-digit ID";
    }
    for (std::size_t j = 0; j < kTypes; ++j) {
      out.numbers[j] = values[j].value_or(0);
      out.highs[j] = High(out.numbers[j]);
    }
    // C1 has no loss-of-lock indicator; L1 has its own; both the digit.
    const char ssi = DigitText(shown.digit);
    out.flags = {' ', ssi, LockText(shown.lli)[0], ssi};
  }
  return item;
}

void CompactRinex::TakeSatellite(std::int32_t prn, Satellite& s) {
  Track& track = tracks_[static_cast<std::size_t>(prn)];
  // Not in the epoch before: its arcs and flags start anew.
  const bool is_new = track.listed + 1 != serial_;
  track.listed = serial_;
  for (std::size_t j = 0; j < kTypes; ++j) {
    Arc& arc = track.arcs[j];
    const std::int64_t value = s.numbers[j];
    const std::int64_t high = s.highs[j];
    if (is_new || arc.depth == 0 || std::abs(Difference(high, arc.highs, arc.depth)) > kHighLimit) {
      s.arc_starts |= static_cast<std::uint8_t>(1u << j);
      arc.depth = 0;
    } else {
      s.numbers[j] = Difference(value, arc.values, arc.depth);
    }
    Push(arc.values, value);
    Push(arc.highs, high);
    if (arc.depth < kMaxOrder) ++arc.depth;
  }
  const std::array<char, 2 * kTypes> now = s.flags;
  if (is_new) {
    // CRINEX 3 writes the blanks of a new satellite's flags as '&'.
    for (char& c : s.flags) c = c == ' ' && crinex3_ ? '&' : c;
    s.flag_count = static_cast<std::uint8_t>(now.size());
  } else if (now != track.flags) {
    for (std::size_t i = 0; i < now.size(); ++i) s.flags[i] = Changed(track.flags[i], now[i]);
    s.flag_count = static_cast<std::uint8_t>(now.size());
  }
  track.flags = now;
}

void CompactRinex::Take(Item& item) {
  if (!error_.empty()) return;
  if (!item.refused.empty()) {
    error_ = "an observation of PRN " + std::to_string(item.refused_prn) + " " +
             std::string(item.refused);
    return;
  }
  ++serial_;
  for (std::size_t i = 0; i < static_cast<std::size_t>(item.epoch.count); ++i) {
    TakeSatellite(item.epoch.prn[i], item.satellites[i]);
  }
}

void CompactRinex::EpochText(const Epoch& epoch, RenderState& state) const {
  state.line.clear();
  RenderEpochLine(epoch, facts_.misc.week, facts_.misc.version, state.day, state.line);
  if (!crinex3_) return;
  const std::size_t width = state.line.size();
  if (width < kEpochWidth3)
    std::memset(state.line.Extend(kEpochWidth3 - width), ' ', kEpochWidth3 - width);
  for (const std::int32_t prn : epoch.prns()) {
    char* id = state.line.Extend(3);
    id[0] = 'G';
    id[1] = static_cast<char>('0' + prn / 10 % 10);
    id[2] = static_cast<char>('0' + prn % 10);
  }
}

CompactRinex::RenderState CompactRinex::StateAfter(const Item* before) const {
  RenderState state;
  if (before == nullptr) {
    state.previous = "&";
  } else {
    EpochText(before->epoch, state);
    state.previous.assign(state.line.view());
  }
  return state;
}

void CompactRinex::Render(RenderState& state, const Item& item, LineBuffer& out) const {
  EpochText(item.epoch, state);
  const std::string_view text = state.line.view();
  // The epoch line as a difference from the one before, then an empty
  // line: the receiver clock offset, which this receiver does not give.
  const std::size_t at = out.size();
  char* const start = out.Extend(std::max(state.previous.size(), text.size()) + 2);
  char* end = WriteTextDifference(state.previous, text, start);
  *end++ = '\n';
  *end++ = '\n';
  out.Shrink(at + static_cast<std::size_t>(end - start));
  state.previous.assign(text);
  for (std::size_t i = 0; i < static_cast<std::size_t>(item.epoch.count); ++i) {
    const Satellite& s = item.satellites[i];
    char line[kDataLine];
    char* p = line;
    for (std::size_t j = 0; j < kTypes; ++j) {
      if ((s.arc_starts >> j & 1u) != 0) {
        *p++ = static_cast<char>('0' + kMaxOrder);
        *p++ = '&';
      }
      p = WriteInteger(p, s.numbers[j]);
      *p++ = ' ';
    }
    for (std::size_t k = 0; k < s.flag_count; ++k) *p++ = s.flags[k];
    while (p > line && p[-1] == ' ') --p;
    *p++ = '\n';
    out.Append(std::string_view(line, static_cast<std::size_t>(p - line)));
  }
}

}  // namespace kelvra
