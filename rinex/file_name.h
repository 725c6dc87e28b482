// The names an observation file takes in a RINEX archive: the RINEX 2 short
// name ssssdddf.yyo and the RINEX 3 long name
// SSSSMRCCC_R_YYYYDDDHHMM_PPU_FFU_GO.rnx (ssssdddf.yyd and .crx in Compact
// RINEX), either with .gz when gzip-compressed.
// Pure functions of the run's settings and its first and last epochs; any
// marker and country give a name of letters, digits, '_' and '.' only.
#ifndef KELVRA_RINEX_FILE_NAME_H_
#define KELVRA_RINEX_FILE_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rinex/gps_time.h"
#include "rinex/interval.h"
#include "rinex/rinex_version.h"

namespace kelvra {

// The country of a long name when none is known.
inline constexpr std::string_view kUnknownCountry = "XXX";

struct FileNaming {
  std::string_view marker = "XXXX";            // MARKER NAME as the operator gave it
  std::string_view country = kUnknownCountry;  // ISO 3166-1 alpha-3, see IsCountryCode
  RinexVersion version = RinexVersion::k210;
  CivilTime first{};  // GPS time of the first epoch in the file
  CivilTime last{};   // and of the last; years 0 to 9999
  // Decimation interval, seconds; held to kShortestInterval..kLongestInterval.
  std::int32_t interval = kDefaultInterval;
  // The period of a file of a --split run, in seconds dividing a day, such
  // as 900 or 86400; 0 for a file named by its span.
  std::int32_t period = 0;
  // Compact RINEX: ".crx" for the long name's ".rnx", "yyd" for "yyo".
  bool compact = false;
  bool gzip = false;
};

// The file's name: the short name for RINEX 2.10, the long one for 3.04.
// Both name the first epoch's day in GPS time; the long name adds its hour
// and minute, the seconds dropped.
//
// A file named by its span: the short name's session character is the
// hourly one, 'a' for 00h to 'x' for 23h of the first epoch, when the file
// spans an hour or less (FileSpan); else '0', all the data of its day, for a
// file within one day; else '1', the day's first file, for one that runs on
// into later days. The long name's period is PeriodCode's.
//
// A file of a period: the long name's period is the period ("15M", "01H",
// "01D", "90M"); the short name's session is '0' for a day, the hour
// letter for a period of whole hours, and for any other period (shorter
// than an hour, or such as 90 minutes, whose files may start within an
// hour) the high-rate form ssssdddhmm.yyo, hour letter and minute. No two
// periods of a run have one name.
std::string RinexFileName(const FileNaming& naming);

// The four-character site of both names, upper case (the short name
// lower-cases it): the first four letters and digits of the marker, other
// characters skipped, padded with '0' on the right. "J-07 pillar" gives
// "J07P", "AB" gives "AB00", a marker with no letter or digit "0000".
std::string SiteCode(std::string_view marker);

// Whether `text` can stand as the country of a long name: three letters A-Z.
// Any other text is named kUnknownCountry.
bool IsCountryCode(std::string_view text);

// Seconds the file covers: from the first epoch to one interval after the
// last, so that 720 epochs at 5 s make one hour.
double FileSpan(const CivilTime& first, const CivilTime& last, std::int32_t interval);

// The period of a long name for a span in seconds, rounded up: "15M" and
// "01H"; then "01D" for a file within one day; else whole hours up to
// "24H", then whole days "02D" to "99D". Longer spans are "00U", since two
// digits of days end there and a year would overstate 100 days threefold.
std::string PeriodCode(double span, bool within_one_day);

// The data frequency of a long name: the interval in the largest unit that
// holds it whole in two digits, so that each rate has one name ("30S",
// "01M" for 60 s, "15M", "01H", "01D", "07D"); "00U" for any other interval,
// such as 100 s or 150 s.
std::string FrequencyCode(std::int32_t interval);

// Whether an output file's name asks for gzip: it ends in ".gz", in any case.
bool NamesGzipFile(std::string_view name);

// Whether a file name asks for Compact RINEX: it ends in ".crx" or ".yyd"
// (two digits and d), with ".gz" or without, in any case.
bool NamesCompactFile(std::string_view name);

}  // namespace kelvra

#endif  // KELVRA_RINEX_FILE_NAME_H_
