#include "nav/navigation_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "nav/gunzip.h"
#include "nav/nav_fields.h"
#include "rinex/gps_time.h"

namespace kelvra {
namespace {

// A navigation file is some hundred kilobytes a day; gzip data that claims
// more than this is not one.
constexpr std::size_t kInflatedLimit = std::size_t{256} * 1024 * 1024;

// Header lines: the label in columns 61-80.
constexpr std::size_t kLabelColumn = 60;  // from 0
constexpr std::size_t kLabelWidth = 20;

// A GPS record: the epoch line and seven lines of BROADCAST ORBIT, four
// D19.12 fields a line.
constexpr std::size_t kRecordLines = 8;
constexpr std::size_t kFieldsPerLine = 4;
constexpr std::size_t kFieldWidth = 19;

// Where each version puts a record's values: the epoch line's three clock
// terms and the blank columns that open an orbit line (RINEX 2:
// 3X,4D19.12; RINEX 3: 4X,4D19.12), from column 0.
struct Layout {
  std::size_t clock_terms;
  std::size_t indent;
};
constexpr Layout kRinex2Layout = {22, 3};
constexpr Layout kRinex3Layout = {23, 4};

// The fields of BROADCAST ORBIT 1 to 7 in order, four a line.
// clang-format off
enum Orbit : std::size_t {
  kIode,         kCrs,           kDeltaN,  kM0,
  kCuc,          kEccentricity,  kCus,     kSqrtA,
  kToe,          kCic,           kOmega0,  kCis,
  kI0,           kCrc,           kOmega,   kOmegaDot,
  kIdot,         kCodesOnL2,     kWeek,    kL2PFlag,
  kAccuracy,     kHealth,        kTgd,     kIodc,
  kTransmission, kFitInterval,   kSpare1,  kSpare2,
  kOrbitFields
};
// clang-format on
static_assert(kOrbitFields == (kRecordLines - 1) * kFieldsPerLine);

// Fields a record may leave blank; a blank reads as 0, or as not known for
// the transmission time. Every other field must hold a number.
constexpr std::array<Orbit, 7> kMayBeBlank = {kCodesOnL2,   kL2PFlag, kIodc,  kTransmission,
                                              kFitInterval, kSpare1,  kSpare2};

// RINEX 3 writes 0.999999999999E+09 for a transmission time not known.
constexpr double kUnknownTransmission = 9.0e8;

// The square root of a GPS orbit's semi-major axis, some 5153.7 m^(1/2):
// anything outside these bounds (4,000 to 100,000 km) is no orbit of a GPS
// satellite.
constexpr double kMinSqrtA = 2000.0;
constexpr double kMaxSqrtA = 10000.0;
constexpr std::int32_t kMaxPrn = 32;
constexpr double kMaxIssueOfData = 1023.0;  // IODC has 10 bits, IODE 8
constexpr double kMaxHealth = 2147483647.0;
constexpr double kMaxWeek = 100000.0;
// Weeks before the 1999 rollover could be written modulo 1024.
constexpr std::int32_t kRolloverWeeks = 1024;
constexpr std::int64_t kGpsEpochMjd = 44244;  // 1980-01-06
constexpr std::int64_t kWholeSecondsPerDay = 86400;
// Two-digit years of RINEX 2: 80 to 99 are the 1900s.
constexpr std::int64_t kFirstTwoDigitYear = 80;

struct Header {
  std::string version;
  std::int32_t major = 0;
  std::optional<std::array<double, 4>> alpha, beta;
  std::optional<std::int32_t> leap_seconds;
  std::size_t records_from = 0;  // the first line after END OF HEADER
};

// The text's lines without their LF or CR LF.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view LabelOf(std::string_view line) {
  return TrimmedColumns(line, kLabelColumn, kLabelWidth);
}

// Four D12.4 numbers from `first`: ION ALPHA, ION BETA, IONOSPHERIC CORR.
std::optional<std::array<double, 4>> FourCoefficients(std::string_view line, std::size_t first) {
  constexpr std::size_t kWidth = 12;
  std::array<double, 4> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const NumberField field = NumberAt(line, first + i * kWidth, kWidth);
    if (field.kind != NumberField::kNumber) return std::nullopt;
    values[i] = field.value;
  }
  return values;
}

// Why the first line's file type names no GPS navigation file, or nothing
// when it names one.
std::optional<std::string> RefusalOfType(std::int32_t major, char type, char system) {
  if (type == 'O') return "an observation file, not a navigation file";
  if (type == 'M') return "a meteorological file, not a navigation file";
  if (major == 2 && type == 'G') return "a GLONASS navigation file, not a GPS one";
  if (major == 2 && type == 'H') return "a GEO (SBAS) navigation file, not a GPS one";
  if (type != 'N') return std::string("not a navigation file (file type '") + type + "')";
  if (major == 2 || system == 'G' || system == 'M' || system == ' ') return std::nullopt;
  return std::string("a navigation file of satellite system '") + system + "', not GPS";
}

// The first line, RINEX VERSION / TYPE: the version and the file type.
std::optional<std::string> ReadVersionLine(std::string_view line, Header& header) {
  if (LabelOf(line) != "RINEX VERSION / TYPE") {
    return "not a RINEX file: it does not open with RINEX VERSION / TYPE";
  }
  const NumberField version = NumberAt(line, 0, 9);
  if (version.kind != NumberField::kNumber || !(version.value >= 0.0 && version.value < 100.0)) {
    return "not a RINEX file: no format version in columns 1-9";
  }
  header.version = std::string(TrimmedColumns(line, 0, 9));
  header.major = static_cast<std::int32_t>(version.value);
  if (header.major != 2 && header.major != 3) {
    return "RINEX " + header.version + " navigation files are not read, only 2.xx and 3.0x";
  }
  return RefusalOfType(header.major, CharAt(line, 20), CharAt(line, 40));
}

// One header line after the first; false at END OF HEADER.
bool ReadHeaderLine(std::string_view line, Header& header) {
  const std::string_view label = LabelOf(line);
  if (label == "END OF HEADER") return false;
  if (header.major == 2 && label == "ION ALPHA") header.alpha = FourCoefficients(line, 2);
  if (header.major == 2 && label == "ION BETA") header.beta = FourCoefficients(line, 2);
  if (header.major == 3 && label == "IONOSPHERIC CORR") {
    const std::string_view kind = TrimmedColumns(line, 0, 4);
    if (kind == "GPSA") header.alpha = FourCoefficients(line, 5);
    if (kind == "GPSB") header.beta = FourCoefficients(line, 5);
  }
  if (label == "LEAP SECONDS") {
    const std::optional<std::int64_t> leap = IntegerAt(line, 0, 6);
    if (leap && *leap > -1000 && *leap < 1000) {
      header.leap_seconds = static_cast<std::int32_t>(*leap);
    }
  }
  return true;
}

std::optional<std::string> ReadHeader(std::span<const std::string_view> lines, Header& header) {
  if (lines.empty()) return "an empty file";
  if (std::optional<std::string> refusal = ReadVersionLine(lines[0], header)) return refusal;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!ReadHeaderLine(lines[i], header)) {
      header.records_from = i + 1;
      return std::nullopt;
    }
  }
  return "the header has no END OF HEADER";
}

// The GPS instant of a civil date and time of a record's epoch line, in a
// week that RINEX can date; nothing for any other.
std::optional<GpsInstant> InstantOf(std::int64_t year, std::int64_t month, std::int64_t day,
                                    std::int64_t hour, std::int64_t minute, double seconds) {
  if (!IsGregorianDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      !(seconds >= 0.0 && seconds <= 60.0)) {
    return std::nullopt;
  }
  const std::int64_t mjd = ModifiedJulianDate(year, month, day);
  const std::int64_t week = GpsWeekOfDay(mjd);
  if (week < 1 || week > kLastDatableWeek) return std::nullopt;
  const std::int64_t whole =
      (mjd - kGpsEpochMjd - 7 * week) * kWholeSecondsPerDay + hour * 3600 + minute * 60;
  // 60.0 seconds, which F5.1 can write, runs on into the next minute.
  return Normalised({static_cast<std::int32_t>(week), static_cast<double>(whole) + seconds});
}

// The epoch line of a GPS record: PRN, toc and the clock terms.
struct EpochLine {
  std::int32_t prn = 0;
  GpsInstant toc;
  std::array<double, 3> clock{};
};

std::optional<EpochLine> ReadEpochLine(std::string_view line, std::int32_t major) {
  // RINEX 2: I2,1X,I2.2,4(1X,I2),F5.1; RINEX 3: A1,I2.2,1X,I4,5(1X,I2.2).
  const bool v2 = major == 2;
  const std::optional<std::int64_t> prn = v2 ? IntegerAt(line, 0, 2) : IntegerAt(line, 1, 2);
  std::optional<std::int64_t> year = v2 ? IntegerAt(line, 3, 2) : IntegerAt(line, 4, 4);
  const std::size_t at = v2 ? 6 : 9;  // the month
  const std::optional<std::int64_t> month = IntegerAt(line, at, 2);
  const std::optional<std::int64_t> day = IntegerAt(line, at + 3, 2);
  const std::optional<std::int64_t> hour = IntegerAt(line, at + 6, 2);
  const std::optional<std::int64_t> minute = IntegerAt(line, at + 9, 2);
  const NumberField seconds = v2 ? NumberAt(line, 17, 5) : NumberAt(line, 21, 2);
  if (!prn || !year || !month || !day || !hour || !minute || seconds.kind != NumberField::kNumber ||
      *prn < 1 || *prn > kMaxPrn || (v2 && (*year < 0 || *year > 99))) {
    return std::nullopt;
  }
  if (v2) *year += *year >= kFirstTwoDigitYear ? 1900 : 2000;
  const std::optional<GpsInstant> toc =
      InstantOf(*year, *month, *day, *hour, *minute, seconds.value);
  if (!toc) return std::nullopt;
  EpochLine epoch{static_cast<std::int32_t>(*prn), *toc, {}};
  const Layout& layout = v2 ? kRinex2Layout : kRinex3Layout;
  for (std::size_t i = 0; i < epoch.clock.size(); ++i) {
    const NumberField term = NumberAt(line, layout.clock_terms + i * kFieldWidth, kFieldWidth);
    if (term.kind != NumberField::kNumber) return std::nullopt;
    epoch.clock[i] = term.value;
  }
  return epoch;
}

// The 28 fields of BROADCAST ORBIT 1 to 7; nothing when one is not a
// number, or is blank where it may not be.
std::optional<std::array<double, kOrbitFields>> ReadOrbitLines(
    std::span<const std::string_view> lines, const Layout& layout) {
  std::array<double, kOrbitFields> values{};
  for (std::size_t f = 0; f < kOrbitFields; ++f) {
    const std::string_view line = lines[f / kFieldsPerLine];
    const NumberField field =
        NumberAt(line, layout.indent + (f % kFieldsPerLine) * kFieldWidth, kFieldWidth);
    if (field.kind == NumberField::kBad) return std::nullopt;
    if (field.kind == NumberField::kBlank) {
      if (std::find(kMayBeBlank.begin(), kMayBeBlank.end(), f) == kMayBeBlank.end()) {
        return std::nullopt;
      }
      values[f] = f == kTransmission ? kUnknownTransmission : 0.0;
      continue;
    }
    values[f] = field.value;
  }
  return values;
}

// `t` moved by whole weeks to within half a week of `near`, as a toe or a
// transmission time goes with its record's toc.
GpsInstant NearestWeek(GpsInstant t, const GpsInstant& near) {
  const double apart = SecondsBetween(t, near);
  if (apart > kGpsHalfWeek) --t.week;
  if (apart < -kGpsHalfWeek) ++t.week;
  return t;
}

// Toe in the record's week, which goes with toe and is continuous, not
// modulo 1024; a week below 1024 that the epoch line's date does not bear
// out was written modulo 1024, and the date's week is taken.
std::optional<GpsInstant> ToeOf(double week_field, double toe, const GpsInstant& toc) {
  if (!(week_field >= 0.0 && week_field < kMaxWeek) || !(toe >= 0.0 && toe < kGpsSecondsPerWeek)) {
    return std::nullopt;
  }
  std::int32_t week = static_cast<std::int32_t>(week_field);
  if (week < kRolloverWeeks && week != toc.week) week = toc.week;
  const GpsInstant t = NearestWeek({week, toe}, toc);
  // A toe more than half a week from its toc is no record of one upload.
  if (std::fabs(SecondsBetween(t, toc)) > kGpsHalfWeek || !IsDatableWeek(t.week)) {
    return std::nullopt;
  }
  return t;
}

bool WithinOrbitBounds(const std::array<double, kOrbitFields>& o) {
  return o[kEccentricity] >= 0.0 && o[kEccentricity] < 1.0 && o[kSqrtA] >= kMinSqrtA &&
         o[kSqrtA] <= kMaxSqrtA && o[kIode] >= 0.0 && o[kIode] <= kMaxIssueOfData &&
         o[kIodc] >= 0.0 && o[kIodc] <= kMaxIssueOfData && o[kHealth] >= 0.0 &&
         o[kHealth] <= kMaxHealth && o[kAccuracy] >= 0.0;
}

std::optional<Ephemeris> EphemerisOf(const EpochLine& epoch,
                                     const std::array<double, kOrbitFields>& o) {
  if (!WithinOrbitBounds(o)) return std::nullopt;
  const std::optional<GpsInstant> toe = ToeOf(o[kWeek], o[kToe], epoch.toc);
  if (!toe) return std::nullopt;
  Ephemeris e;
  e.prn = epoch.prn;
  e.toc = epoch.toc;
  e.toe = *toe;
  e.af0 = epoch.clock[0];
  e.af1 = epoch.clock[1];
  e.af2 = epoch.clock[2];
  e.iode = static_cast<std::int32_t>(o[kIode]);
  e.iodc = static_cast<std::int32_t>(o[kIodc]);
  std::tie(e.crs, e.delta_n, e.m0) = std::tuple(o[kCrs], o[kDeltaN], o[kM0]);
  std::tie(e.cuc, e.eccentricity, e.cus, e.sqrt_a) =
      std::tuple(o[kCuc], o[kEccentricity], o[kCus], o[kSqrtA]);
  std::tie(e.cic, e.omega0, e.cis) = std::tuple(o[kCic], o[kOmega0], o[kCis]);
  std::tie(e.i0, e.crc, e.omega, e.omega_dot) =
      std::tuple(o[kI0], o[kCrc], o[kOmega], o[kOmegaDot]);
  std::tie(e.idot, e.codes_on_l2, e.l2_p_flag) = std::tuple(o[kIdot], o[kCodesOnL2], o[kL2PFlag]);
  e.accuracy = o[kAccuracy];
  e.health = static_cast<std::int32_t>(o[kHealth]);
  e.tgd = o[kTgd];
  e.fit_interval = o[kFitInterval];
  // Referred to toe's week, as RINEX asks; one not known stands at toe.
  const double sent = o[kTransmission];
  e.transmission = std::fabs(sent) >= kUnknownTransmission
                       ? e.toe
                       : NearestWeek(Normalised({e.toe.week, sent}), e.toc);
  return e;
}

std::optional<Ephemeris> ReadRecord(std::span<const std::string_view> lines, std::int32_t major) {
  const std::optional<EpochLine> epoch = ReadEpochLine(lines[0], major);
  if (!epoch) return std::nullopt;
  const std::optional<std::array<double, kOrbitFields>> orbit =
      ReadOrbitLines(lines.subspan(1), major == 2 ? kRinex2Layout : kRinex3Layout);
  if (!orbit) return std::nullopt;
  return EphemerisOf(*epoch, *orbit);
}

// Whether a line continues a record: its indent blank, or nothing at all.
bool ContinuesRecord(std::string_view line, const Layout& layout) {
  return IsBlank(Columns(line, 0, layout.indent));
}

// The records of the file, from the line after END OF HEADER.
class RecordScan {
 public:
  RecordScan(std::span<const std::string_view> lines, std::int32_t major)
      : lines_(lines), major_(major), layout_(major == 2 ? kRinex2Layout : kRinex3Layout) {}

  void Run(std::size_t from, NavigationFile& file) {
    std::size_t i = from;
    while (i < lines_.size()) {
      if (IsBlank(lines_[i])) {
        ++i;
        continue;
      }
      const std::size_t end = RecordEnd(i);
      if (std::optional<Ephemeris> e = Read(i, end, file.counts)) {
        ++file.counts.gps_records;
        file.ephemerides.push_back(*e);
      }
      i = end;
    }
  }

 private:
  // The line after the record that opens at `first`: the next line that
  // opens a record, or the file's end.
  std::size_t RecordEnd(std::size_t first) const {
    std::size_t end = first + 1;
    while (end < lines_.size() && ContinuesRecord(lines_[end], layout_)) ++end;
    // Blank lines at the end belong to no record.
    while (end > first + 1 && IsBlank(lines_[end - 1]) && end - first > kRecordLines) --end;
    return end;
  }

  // The GPS record of lines [first, end), or nothing, with why counted.
  std::optional<Ephemeris> Read(std::size_t first, std::size_t end,
                                NavigationCounts& counts) const {
    const std::string_view line = lines_[first];
    // A letter other than G opens a record of another system of a mixed
    // RINEX 3 file.
    if (major_ == 3 && line[0] >= 'A' && line[0] <= 'Z' && line[0] != 'G') {
      ++counts.other_systems;
      return std::nullopt;
    }
    // Lines of a record whose first line is missing or broken, a record
    // cut short by the next or by the file's end, or with lines to spare,
    // are no record, nor is one whose values do not read.
    std::optional<Ephemeris> e;
    if (!ContinuesRecord(line, layout_) && end - first == kRecordLines &&
        (major_ == 2 || line[0] == 'G')) {
      e = ReadRecord(lines_.subspan(first, kRecordLines), major_);
    }
    if (!e) Malformed(first, counts);
    return e;
  }

  static void Malformed(std::size_t index, NavigationCounts& counts) {
    if (counts.malformed++ == 0) counts.first_malformed_line = index + 1;
  }

  std::span<const std::string_view> lines_;
  std::int32_t major_;
  Layout layout_;
};

std::string NoRecordReason(const NavigationCounts& counts) {
  std::string why = "no GPS navigation record";
  if (counts.malformed > 0) {
    why += ": " + std::to_string(counts.malformed) + " could not be read, the first at line " +
           std::to_string(counts.first_malformed_line);
  } else if (counts.other_systems > 0) {
    why += ", only " + std::to_string(counts.other_systems) + " of other satellite systems";
  }
  return why;
}

NavigationReading ReadText(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  Header header;
  if (std::optional<std::string> refusal = ReadHeader(lines, header)) {
    return {std::nullopt, *refusal};
  }
  NavigationFile file;
  file.version = header.version;
  file.major_version = header.major;
  file.leap_seconds = header.leap_seconds;
  if (header.alpha && header.beta)
    file.klobuchar = KlobucharCoefficients{*header.alpha, *header.beta};
  RecordScan(lines, header.major).Run(header.records_from, file);
  file.counts.repeated = KeepOnePerIssue(file.ephemerides);
  if (file.ephemerides.empty()) return {std::nullopt, NoRecordReason(file.counts)};
  return {std::move(file), {}};
}

}  // namespace

NavigationReading ReadNavigationFile(std::string_view bytes) {
  if (!IsGzip(bytes)) return ReadText(bytes);
  const Inflated inflated = Gunzip(bytes, kInflatedLimit);
  if (!inflated.text) return {std::nullopt, inflated.error};
  return ReadText(*inflated.text);
}

std::vector<Ephemeris> AllEphemerides(std::span<const NavigationFile> files) {
  std::vector<Ephemeris> all;
  for (const NavigationFile& file : files) {
    all.insert(all.end(), file.ephemerides.begin(), file.ephemerides.end());
  }
  return all;
}

}  // namespace kelvra
