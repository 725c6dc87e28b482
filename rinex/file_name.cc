/*
 * Builds RINEX observation file names and recognises output names that ask for gzip or Compact
 * RINEX. RinexFileName measures the file's span once and hands it with the settings to the short
 * or the long form, then adds the gzip suffix. Both forms share the site code and the date
 * helpers, which clamp year, hour and minute so that each field keeps its width. A positive period
 * decides the session or period field by itself; the span counts only when the period is 0.
 * Nothing is kept between calls.
 */
#include "rinex/file_name.h"

#include <algorithm>
#include <cmath>

namespace kelvra {
namespace {

constexpr std::size_t kSiteLength = 4;
constexpr std::string_view kUnspecified = "00U";
// Monument and receiver numbers: the first of each at the site.
constexpr std::string_view kMonumentAndReceiver = "00";
constexpr std::string_view kFromReceiver = "R";
constexpr std::string_view kGpsObservations = "GO";
constexpr std::string_view kGzipSuffix = ".gz";

constexpr double kQuarterHour = 900.0;
constexpr std::int32_t kWholeHour = 3600;
constexpr std::int64_t kMostUnits = 99;  // two digits

// The units of a RINEX 3 data frequency, largest first.
struct Unit {
  std::int32_t seconds;
  char letter;
};
constexpr Unit kUnits[] = {{86400, 'D'}, {3600, 'H'}, {60, 'M'}, {1, 'S'}};

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `value` in `width` decimal digits, zero-padded; values outside 0 to
// 10^width - 1 never reach here.
std::string Digits(std::int64_t value, int width) {
  // Starts as all zeros and is filled from the right, so 7 in width 3 gives "007" and 0 needs no
  // pass through the loop.
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10) {
    text[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  }
  return text;
}

std::string Code(std::int64_t count, char unit) { return Digits(count, 2) + unit; }

std::int32_t HeldInterval(std::int32_t interval) {
  // FileSpan and FrequencyCode both go through this clamp, so the span and the frequency field of
  // one name rest on the same interval.
  return std::clamp(interval, kShortestInterval, kLongestInterval);
}

std::int64_t YearOf(const CivilTime& t) { return std::clamp<std::int64_t>(t.year, 0, 9999); }

std::int64_t DayOf(const CivilTime& t) { return DayOfYear(t.year, t.month, t.day); }

bool WithinOneDay(const FileNaming& naming) {
  const CivilTime& a = naming.first;
  const CivilTime& b = naming.last;
  // Compares dates, not elapsed time: ten minutes across midnight are not within one day.
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::int64_t HourOf(const CivilTime& t) { return std::clamp<std::int64_t>(t.hour, 0, 23); }
std::int64_t MinuteOf(const CivilTime& t) { return std::clamp<std::int64_t>(t.minute, 0, 59); }

// What follows the day of year in a short name.
std::string Session(const FileNaming& naming, double span) {
  // The clamp to 0..23 keeps this between 'a' and 'x'.
  const char hour_letter = static_cast<char>('a' + HourOf(naming.first));
  // Tested before the whole-hour case, because 86400 is also a multiple of 3600 and would
  // otherwise get an hour letter.
  if (naming.period >= kSecondsPerDay) return "0";
  // Periods of whole hours start on the hour; any other period (15M, but
  // also 90M) may start within one, and its minute tells it apart.
  if (naming.period >= kSecondsPerHour && naming.period % kWholeHour == 0) {
    return std::string(1, hour_letter);
  }
  // A 5400 s period leaves 1800 over a whole hour, so its file starting at 01:30 gets "b30".
  if (naming.period > 0) return hour_letter + Digits(MinuteOf(naming.first), 2);
  if (span <= kSecondsPerHour) return std::string(1, hour_letter);
  return WithinOneDay(naming) ? "0" : "1";
}

std::string ShortName(const FileNaming& naming, double span) {
  std::string name = SiteCode(naming.marker);
  std::transform(name.begin(), name.end(), name.begin(), Lower);
  name += Digits(DayOf(naming.first), 3);
  name += Session(naming, span);
  name += '.';
  name += Digits(YearOf(naming.first) % 100, 2);
  name += naming.compact ? 'd' : 'o';
  return name;
}

std::string LongName(const FileNaming& naming, double span) {
  const CivilTime& t = naming.first;
  std::string name = SiteCode(naming.marker);
  name += kMonumentAndReceiver;
  name += IsCountryCode(naming.country) ? naming.country : kUnknownCountry;
  name += '_';
  name += kFromReceiver;
  name += '_';
  name +=
      Digits(YearOf(t), 4) + Digits(DayOf(t), 3) + Digits(HourOf(t), 2) + Digits(MinuteOf(t), 2);
  name += '_';
  // A period is written by the same unit table as an interval: 5400 s is not whole in days or
  // hours, but is 90 minutes, hence "90M".
  name += naming.period > 0 ? FrequencyCode(naming.period) : PeriodCode(span, WithinOneDay(naming));
  name += '_';
  name += FrequencyCode(naming.interval);
  name += '_';
  name += kGpsObservations;
  name += naming.compact ? ".crx" : ".rnx";
  return name;
}

}  // namespace

std::string SiteCode(std::string_view marker) {
  std::string site;
  for (const char c : marker) {
    if (site.size() == kSiteLength) break;
    if (IsLetterOrDigit(c)) site += Upper(c);
  }
  // The loop stops at four characters, so this only ever pads.
  site.resize(kSiteLength, '0');
  return site;
}

bool IsCountryCode(std::string_view text) {
  return text.size() == 3 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

double FileSpan(const CivilTime& first, const CivilTime& last, std::int32_t interval) {
  const auto second_of_day = [](const CivilTime& t) {
    return kSecondsPerHour * static_cast<double>(t.hour) +
           kSecondsPerMinute * static_cast<double>(t.minute) + t.seconds;
  };
  const std::int64_t days = ModifiedJulianDate(last.year, last.month, last.day) -
                            ModifiedJulianDate(first.year, first.month, first.day);
  // Counting days by Julian date carries the span over month and year ends. From 23:59:55 to
  // 00:00:00 the next day at 5 s: 86400 + (0 - 86395) + 5 = 10 s.
  return kSecondsPerDay * static_cast<double>(days) + (second_of_day(last) - second_of_day(first)) +
         static_cast<double>(HeldInterval(interval));
}

std::string PeriodCode(double span, bool within_one_day) {
  if (span <= kQuarterHour) return "15M";
  if (span <= kSecondsPerHour) return "01H";
  if (within_one_day && span <= kSecondsPerDay) return "01D";
  // Reached only by files that cross midnight: 90 minutes is 1.5 hours, rounded up to "02H".
  if (span <= kSecondsPerDay)
    return Code(static_cast<std::int64_t>(std::ceil(span / kSecondsPerHour)), 'H');
  // Written so that a NaN span is unspecified too.
  if (!(span <= kSecondsPerDay * kMostUnits)) return std::string(kUnspecified);
  // The check above keeps the rounded count within 99, so it fits two digits; 86401 s already
  // gives "02D".
  return Code(static_cast<std::int64_t>(std::ceil(span / kSecondsPerDay)), 'D');
}

std::string FrequencyCode(std::int32_t interval) {
  const std::int32_t held = HeldInterval(interval);
  for (const Unit& unit : kUnits) {
    // Both conditions must hold before a unit is taken: 120 s is "02M", while 90 s is not whole in
    // minutes and falls through to "90S".
    if (held % unit.seconds == 0 && held / unit.seconds <= kMostUnits) {
      return Code(held / unit.seconds, unit.letter);
    }
  }
  return std::string(kUnspecified);
}

std::string RinexFileName(const FileNaming& naming) {
  const double span = FileSpan(naming.first, naming.last, naming.interval);
  std::string name;
  switch (naming.version) {
    case RinexVersion::k210: name = ShortName(naming, span); break;
    case RinexVersion::k304: name = LongName(naming, span); break;
  }
  if (naming.gzip) name += kGzipSuffix;
  return name;
}

namespace {

// The last `count` characters of `name` (all, if it is shorter), lower-cased:
// file name suffixes count in any case.
std::string LowerCaseEnd(std::string_view name, std::size_t count) {
  // The min keeps the unsigned subtraction from wrapping when the name is shorter than the count.
  std::string end(name.substr(name.size() - std::min(name.size(), count)));
  for (char& c : end) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return end;
}

}  // namespace

bool NamesGzipFile(std::string_view name) { return LowerCaseEnd(name, 3) == ".gz"; }

bool NamesCompactFile(std::string_view name) {
  // Seven characters hold the longest suffix looked for, ".crx.gz" or a dotted "yyd" with ".gz".
  const std::string end = LowerCaseEnd(name, 7);
  // A view into `end`, which must outlive it; dropping ".gz" here moves only the view's end.
  std::string_view tail = end;
  if (tail.ends_with(".gz")) tail.remove_suffix(3);
  if (tail.ends_with(".crx")) return true;
  // The length test comes first, since the indices below count back from the end and would wrap on
  // a shorter tail.
  return tail.size() >= 4 && tail[tail.size() - 4] == '.' && tail[tail.size() - 3] >= '0' &&
         tail[tail.size() - 3] <= '9' && tail[tail.size() - 2] >= '0' &&
         tail[tail.size() - 2] <= '9' && tail.back() == 'd';
}

}  // namespace kelvra
