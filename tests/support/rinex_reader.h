// A reader of RINEX 2.10 and 3.04 observation files for the tests: the
// header items that matter and every epoch, in one structure for both
// versions, with every number kept exact as an integer of its last printed
// digit. Strict: CR LF line ends (or, for files from elsewhere, LF ends
// when asked), each field in its columns; anything else is refused with
// the number of the line, never guessed at.
#ifndef KELVRA_TESTS_SUPPORT_RINEX_READER_H_
#define KELVRA_TESTS_SUPPORT_RINEX_READER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::testing {

// An epoch as printed: RINEX 2's two-digit year read as 1980 to 2079.
struct RinexTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  std::int64_t seconds_e7 = 0;  // seconds in units of 1e-7 s, as F11.7 prints them

  friend bool operator==(const RinexTime&, const RinexTime&) = default;
};

// One F14.3 observation field and its two indicator columns.
struct ObservationValue {
  std::optional<std::int64_t> thousandths;  // the value times 1000; none when blank
  std::optional<int> loss_of_lock;          // the LLI digit; none when blank
  std::optional<int> signal_strength;       // the signal-strength digit; none when blank

  friend bool operator==(const ObservationValue&, const ObservationValue&) = default;
};

struct SatelliteObservations {
  char system = 'G';  // RINEX 2's blank system read as 'G'
  int prn = 0;
  std::vector<ObservationValue> values;  // one per observation type of its system

  friend bool operator==(const SatelliteObservations&, const SatelliteObservations&) = default;
};

struct RinexEpoch {
  std::size_t line = 0;           // of the epoch line, counted from 1
  std::optional<RinexTime> time;  // none only for an event without a significant epoch
  int flag = 0;                   // 0 to 6
  // Receiver clock offset in picoseconds, where one is given.
  std::optional<std::int64_t> clock_offset_ps;
  // Flags 0, 1 and 6: the satellites in the order listed.
  std::vector<SatelliteObservations> satellites;
  // Flags 2 to 5: the special records following the epoch line, as written.
  std::vector<std::string> special_records;
};

struct RinexHeader {
  std::string version;  // as written without blanks: "2.10", "3.04"
  int major_version = 0;
  char system = 'G';        // of RINEX VERSION / TYPE; RINEX 2's blank read as 'G'
  std::string marker_name;  // trailing blanks dropped
  std::optional<std::int64_t> interval_thousandths;
  RinexTime first_observation;
  std::string time_system;  // of TIME OF FIRST OBS, as written: "GPS" or blank
  // Observation types in their order: RINEX 2 has one list for every system,
  // kept under ' '; RINEX 3 one list per system letter.
  std::map<char, std::vector<std::string>> types;

  // The types a satellite of `system` is read with; null when it has none.
  const std::vector<std::string>* TypesOf(char system) const;
};

struct RinexObservationFile {
  RinexHeader header;
  std::vector<RinexEpoch> epochs;
};

struct RinexReading {
  std::optional<RinexObservationFile> file;  // none when refused
  std::string error;                         // "line 17: ...", when refused
};

// How the lines end: CR LF as this program writes them, or LF or CR LF as
// other writers' files (a station's from elsewhere) may have them.
enum class LineEnds { kCrLf, kLfOrCrLf };

RinexReading ReadRinexObservations(std::string_view text, LineEnds ends = LineEnds::kCrLf);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RINEX_READER_H_
