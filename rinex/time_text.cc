/*
 * Reads dates, times and periods by fixed column positions, passing any failure up as an empty
 * optional. Both date readers go through DayOfDate, which checks form and calendar before it
 * converts the day. It looks only at the first ten characters, so each caller must check the total
 * length itself.
 */
#include "rinex/time_text.h"

#include "rinex/gps_time.h"

namespace kelvra {
namespace {

// The digits of `text` from `pos`, `len` of them; nothing if any is not one.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t pos, std::size_t len) {
  std::int64_t value = 0;
  // substr stops at the end of the text, so a short text would pass with fewer digits; callers
  // check the length first.
  for (char c : text.substr(pos, len)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The modified Julian date of "YYYY-MM-DD" at the start of `text`.
std::optional<std::int64_t> DayOfDate(std::string_view text) {
  // The size test comes first, which keeps both index reads in range.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::optional<std::int64_t> year = Digits(text, 0, 4);
  const std::optional<std::int64_t> month = Digits(text, 5, 2);
  const std::optional<std::int64_t> day = Digits(text, 8, 2);
  if (!year || !month || !day || !IsGregorianDate(*year, *month, *day)) return std::nullopt;
  return ModifiedJulianDate(*year, *month, *day);
}

}  // namespace

std::optional<std::int32_t> GpsWeekOfDate(std::string_view iso_date) {
  if (iso_date.size() != 10) return std::nullopt;
  const std::optional<std::int64_t> mjd = DayOfDate(iso_date);
  if (!mjd) return std::nullopt;
  // Four year digits keep the week far inside 32 bits.
  return static_cast<std::int32_t>(GpsWeekOfDay(*mjd));
}

std::optional<std::int64_t> GpsSecondsOfTime(std::string_view text) {
  const std::optional<std::int64_t> mjd = DayOfDate(text);
  if (!mjd) return std::nullopt;
  std::int64_t second_of_day = 0;
  if (text.size() > 10) {
    // THH:MM or THH:MM:SS after the date.
    if ((text[10] != 'T' && text[10] != ' ') || (text.size() != 16 && text.size() != 19)) {
      return std::nullopt;
    }
    // The length is 16 or 19 here; column 16 exists only in the longer form.
    if (text[13] != ':' || (text.size() == 19 && text[16] != ':')) return std::nullopt;
    const std::optional<std::int64_t> hour = Digits(text, 11, 2);
    const std::optional<std::int64_t> minute = Digits(text, 14, 2);
    const std::optional<std::int64_t> second =
        text.size() == 19 ? Digits(text, 17, 2) : std::optional<std::int64_t>(0);
    // Second 60 is refused: GPS time has no leap seconds.
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
      return std::nullopt;
    }
    // "T06:00" gives 21600.
    second_of_day = *hour * 3600 + *minute * 60 + *second;
  } else if (text.size() != 10) {
    return std::nullopt;
  }
  return GpsSecondsAtMidnight(*mjd) + second_of_day;
}

std::optional<std::int32_t> PeriodSeconds(std::string_view text) {
  if (text.size() < 2 || text.size() > 5) return std::nullopt;
  const char unit = text.back();
  const std::optional<std::int64_t> count = Digits(text, 0, text.size() - 1);
  // A zero count would make the remainder below divide by zero.
  if (!count || *count < 1) return std::nullopt;
  std::int64_t seconds = 0;
  switch (unit) {
    case 'M': seconds = *count * 60; break;
    case 'H': seconds = *count * 3600; break;
    case 'D': seconds = *count * 86400; break;
    default: return std::nullopt;
  }
  constexpr std::int64_t kDay = 86400;
  // "90M" is 5400 s and fits 16 times; "7H" is 25200 s, leaves 10800 and is refused.
  if (seconds > kDay || kDay % seconds != 0) return std::nullopt;
  return static_cast<std::int32_t>(seconds);
}

}  // namespace kelvra
