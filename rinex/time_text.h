// GPS times, dates and file periods as the operator writes them on the
// command line: "2005-04-02", "2005-03-28T06:00", "15M". Each reading is
// the calendar's own (rinex/gps_time.h) and gives nothing for any text
// that is not exactly such a value.
#ifndef KELVRA_RINEX_TIME_TEXT_H_
#define KELVRA_RINEX_TIME_TEXT_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvra {

// GPS week holding 00:00 of a Gregorian date written YYYY-MM-DD. Empty if the
// text is not such a date. Days before 1980-01-06 give negative weeks.
std::optional<std::int32_t> GpsWeekOfDate(std::string_view iso_date);

// GPS time in seconds since 1980-01-06 00:00 of "YYYY-MM-DD",
// "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (a space may stand for the
// T), read as GPS time; nothing for any other text.
std::optional<std::int64_t> GpsSecondsOfTime(std::string_view text);

// The seconds of a file period: "15M", "1H", "1D", or any whole number of
// minutes (M) or hours (H) that divides a day, such as "30M", "02H" or
// "6H"; nothing for any other text.
std::optional<std::int32_t> PeriodSeconds(std::string_view text);

}  // namespace kelvra

#endif  // KELVRA_RINEX_TIME_TEXT_H_
