#include "rinex/header.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "rinex/gps_time.h"
#include "rinex/station.h"
#include "text/layout.h"
#include "text/record.h"

namespace kelvra {
namespace {

constexpr std::size_t kContentWidth = 60;
constexpr std::size_t kProgramWidth = 20;  // PGM of PGM / RUN BY / DATE

// Header labels, written from column 61 at their own length.
constexpr std::string_view kVersionLabel = "RINEX VERSION / TYPE";
constexpr std::string_view kProgramLabel = "PGM / RUN BY / DATE";
constexpr std::string_view kMarkerNameLabel = "MARKER NAME";
constexpr std::string_view kMarkerNumberLabel = "MARKER NUMBER";
constexpr std::string_view kMarkerTypeLabel = "MARKER TYPE";
constexpr std::string_view kObserverLabel = "OBSERVER / AGENCY";
constexpr std::string_view kReceiverLabel = "REC # / TYPE / VERS";
constexpr std::string_view kAntennaLabel = "ANT # / TYPE";
constexpr std::string_view kPositionLabel = "APPROX POSITION XYZ";
constexpr std::string_view kDeltaLabel = "ANTENNA: DELTA H/E/N";
constexpr std::string_view kWavelengthLabel = "WAVELENGTH FACT L1/2";
constexpr std::string_view kIntervalLabel = "INTERVAL";
constexpr std::string_view kCommentLabel = "COMMENT";
constexpr std::string_view kFirstObsLabel = "TIME OF FIRST OBS";
constexpr std::string_view kPhaseShiftLabel = "SYS / PHASE SHIFT";
constexpr std::string_view kEndLabel = "END OF HEADER";

constexpr Layout kPlainLine = Layout::Parse("A,A");
constexpr Layout kXyzLine = Layout::Parse("3F14.4,A,A");
static_assert(kXyzLine.elements()[0].width == kCoordinateWidth &&
                  kXyzLine.elements()[0].digits == kCoordinateDecimals,
              "the coordinates are written as the options check them");
constexpr Layout kFirstObsLine = Layout::Parse("5I6.2,F13.7,A,A");

// The lines a header can hold; each version lists the ones it has.
enum class Line : std::uint8_t {
  kVersion,
  kProgram,
  kMarkerName,
  kMarkerNumber,
  kMarkerType,
  kObserver,
  kReceiver,
  kAntenna,
  kPosition,
  kPositionComment,  // only where the position was computed
  kAntennaDelta,
  kWavelengths,
  kObservationTypes,
  kInterval,
  kDecimationComment,
  kSnrComment,
  kSlipComment,  // only where the converter set the slips' flags
  kFirstObs,
  kPhaseShift,
  kEnd,
};

// What one RINEX version's header holds, and the layouts in which the two
// versions differ.
struct HeaderFormat {
  std::span<const Line> opening;  // written by RINHDR
  std::span<const Line> closing;  // written by RINHD2
  std::string_view version_content;
  std::string_view types_content;
  std::string_view types_label;
  // The program and who ran it, then the run's date and time: year,
  // month, day, hour, minute, second and the label, in the version's own
  // spelling of a date.
  const Layout& program_line;
  // INTERVAL: the seconds in a field of `interval_width` columns.
  const Layout& interval_line;
  std::size_t interval_width;
  // The MARKER NUMBER written when the operator gives none; without one
  // the line is left out.
  std::optional<std::string_view> default_marker_number;
};

constexpr Line kOpening210[] = {
    Line::kVersion,         Line::kProgram,           Line::kMarkerName,  Line::kMarkerNumber,
    Line::kObserver,        Line::kReceiver,          Line::kAntenna,     Line::kPosition,
    Line::kPositionComment, Line::kAntennaDelta,      Line::kWavelengths, Line::kObservationTypes,
    Line::kInterval,        Line::kDecimationComment, Line::kSnrComment,  Line::kSlipComment};
constexpr Line kClosing210[] = {Line::kFirstObs, Line::kEnd};
constexpr Layout kProgram210 = Layout::Parse(R"(A,I4,2I2.2,I3.2,":",I2.2,":",I2.2,"UTC",A)");
constexpr Layout kInterval210 = Layout::Parse("F11.4,A,A");

// RINEX 3.04: MARKER NUMBER only when it is given, MARKER TYPE, no
// wavelength factors, observation codes with their tracking mode,
// "yyyymmdd hhmmss zone" dates, and the phase shift of L1C, the reference
// signal, left without a value.
constexpr Line kOpening304[] = {
    Line::kVersion,    Line::kProgram,           Line::kMarkerName,   Line::kMarkerNumber,
    Line::kMarkerType, Line::kObserver,          Line::kReceiver,     Line::kAntenna,
    Line::kPosition,   Line::kPositionComment,   Line::kAntennaDelta, Line::kObservationTypes,
    Line::kInterval,   Line::kDecimationComment, Line::kSnrComment,   Line::kSlipComment};
constexpr Line kClosing304[] = {Line::kFirstObs, Line::kPhaseShift, Line::kEnd};
constexpr Layout kProgram304 = Layout::Parse(R"(A,I4,2I2.2," ",3I2.2," UTC ",A)");
constexpr Layout kInterval304 = Layout::Parse("F10.3,A,A");

constexpr HeaderFormat kHeader210 = {
    .opening = kOpening210,
    .closing = kClosing210,
    .version_content = "     2.10           OBSERVATION DATA    G (GPS)             ",
    .types_content = "     2    C1    L1                                          ",
    .types_label = "# / TYPES OF OBSERV",
    .program_line = kProgram210,
    .interval_line = kInterval210,
    .interval_width = 11,
    .default_marker_number = kDefaultMarkerNumber210,
};
constexpr HeaderFormat kHeader304 = {
    .opening = kOpening304,
    .closing = kClosing304,
    .version_content = "     3.04           OBSERVATION DATA    G: GPS              ",
    .types_content = "G    2 C1C L1C                                              ",
    .types_label = "SYS / # / OBS TYPES",
    .program_line = kProgram304,
    .interval_line = kInterval304,
    .interval_width = 10,
    .default_marker_number = std::nullopt,
};

const HeaderFormat& FormatOf(RinexVersion version) {
  switch (version) {
    case RinexVersion::k210: return kHeader210;
    case RinexVersion::k304: return kHeader304;
  }
  return kHeader210;  // no RinexVersion is made outside its enumerators
}

// Left-justifies `text` in `width` columns. Texts are checked to fit when
// the operator gives them; a longer one is kept whole, never cut.
void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// The lines of one header, appended to `out` as they are written.
class HeaderLines {
 public:
  HeaderLines(const HeaderFacts& facts, std::string& out)
      : facts_(facts), format_(FormatOf(facts.misc.version)), out_(out) {}

  void Opening() {
    for (const Line line : format_.opening) Write(line, 0.0);
  }
  void Closing(double tow) {
    for (const Line line : format_.closing) Write(line, tow);
  }

 private:
  void Write(Line line, double tow);
  void Program();
  void MarkerNumber();
  void Interval();
  void PositionComment();
  void FirstObs(double tow);

  void Plain(std::string_view content, std::string_view label) {
    const Value values[] = {content, label};
    Render(kPlainLine, values, kFileLineEnd, out_);
  }

  // A line of fields given as texts of fixed widths, padded to 60 columns.
  template <std::size_t N>
  void Columns(const std::string_view (&texts)[N], const std::size_t (&widths)[N],
               std::string_view label) {
    std::string content;
    for (std::size_t i = 0; i < N; ++i) AppendPadded(content, texts[i], widths[i]);
    AppendPadded(content, "", kContentWidth - std::min(content.size(), kContentWidth));
    Plain(content, label);
  }

  void Xyz(const std::array<double, 3>& xyz, std::string_view label) {
    const std::string blanks(kContentWidth - 3 * static_cast<std::size_t>(kCoordinateWidth), ' ');
    const Value values[] = {xyz[0], xyz[1], xyz[2], blanks, label};
    Render(kXyzLine, values, kFileLineEnd, out_);
  }

  const HeaderFacts& facts_;
  const HeaderFormat& format_;
  std::string& out_;
};

void HeaderLines::Program() {
  // The program and RUN BY are A20 each, alike in both versions; the run is
  // stamped with the UTC clock, and says so.
  std::string program_and_run_by;
  AppendPadded(program_and_run_by, "kelvra   " + std::string(facts_.misc.header.version),
               kProgramWidth);
  AppendPadded(program_and_run_by, facts_.misc.header.station.run_by, kRunByWidth);
  const RunTime& now = facts_.run_time;
  const Value program[] = {program_and_run_by, now.year,   now.month,  now.day,
                           now.hour,           now.minute, now.second, kProgramLabel};
  Render(format_.program_line, program, kFileLineEnd, out_);
}

void HeaderLines::MarkerNumber() {
  const std::optional<std::string>& given = facts_.misc.header.station.marker_number;
  if (!given && !format_.default_marker_number) return;
  const std::string_view number = given ? *given : *format_.default_marker_number;
  Columns({number}, {kMarkerNumberWidth}, kMarkerNumberLabel);
}

// Says where a computed APPROX POSITION XYZ comes from, or that none could
// be computed.
void HeaderLines::PositionComment() {
  const std::optional<ComputedPosition>& computed = facts_.computed_position;
  if (!computed) return;
  const int n = computed->solutions;
  const std::string text = n > 0 ? "APPROX POSITION XYZ: median of " + std::to_string(n) +
                                       (n == 1 ? " C1 solution" : " C1 solutions")
                                 : "APPROX POSITION XYZ: not computed, no epoch solved";
  Columns({text}, {kContentWidth}, kCommentLabel);
}

void HeaderLines::Interval() {
  const std::string blanks(kContentWidth - format_.interval_width, ' ');
  const Value interval[] = {static_cast<double>(facts_.misc.header.interval), blanks,
                            kIntervalLabel};
  Render(format_.interval_line, interval, kFileLineEnd, out_);
}

void HeaderLines::FirstObs(double tow) {
  const CivilTime t = SOWCIV(facts_.misc.week, tow);
  const Value first[] = {
      t.year, t.month, t.day, t.hour, t.minute, t.seconds, "     GPS         ", kFirstObsLabel};
  Render(kFirstObsLine, first, kFileLineEnd, out_);
}

void HeaderLines::Write(Line line, double tow) {
  const Station& s = facts_.misc.header.station;
  switch (line) {
    case Line::kVersion: return Plain(format_.version_content, kVersionLabel);
    case Line::kProgram: return Program();
    case Line::kMarkerName: return Columns({s.marker_name}, {kMarkerNameWidth}, kMarkerNameLabel);
    case Line::kMarkerNumber: return MarkerNumber();
    case Line::kMarkerType: return Columns({s.marker_type}, {kMarkerTypeWidth}, kMarkerTypeLabel);
    case Line::kObserver:
      return Columns({s.observer, s.agency}, {kObserverWidth, kAgencyWidth}, kObserverLabel);
    case Line::kReceiver:
      return Columns({s.receiver_number, s.receiver_type, s.receiver_version},
                     {kReceiverFieldWidth, kReceiverFieldWidth, kReceiverFieldWidth},
                     kReceiverLabel);
    case Line::kAntenna:
      return Columns({s.antenna_number, s.antenna_type}, {kAntennaFieldWidth, kAntennaFieldWidth},
                     kAntennaLabel);
    case Line::kPosition: {
      const std::optional<ComputedPosition>& computed = facts_.computed_position;
      return Xyz(computed && computed->solutions > 0 ? computed->xyz : s.position, kPositionLabel);
    }
    case Line::kPositionComment: return PositionComment();
    case Line::kAntennaDelta: return Xyz(s.antenna_delta, kDeltaLabel);
    case Line::kWavelengths:
      return Plain("     2     0                                                ",
                   kWavelengthLabel);
    case Line::kObservationTypes: return Plain(format_.types_content, format_.types_label);
    case Line::kInterval: return Interval();
    case Line::kDecimationComment: {
      const std::string decimation =
          "Forced Modulo Decimation to " + std::to_string(facts_.misc.header.interval) + " seconds";
      return Columns({decimation}, {kContentWidth}, kCommentLabel);
    }
    case Line::kSnrComment:
      return Plain(" SNR is mapped to RINEX snr flag value [1-9]                ", kCommentLabel);
    case Line::kSlipComment:
      if (!facts_.misc.header.marks_slips) return;
      Plain("L1 LLI bit 0 set by the converter on the first observation ", kCommentLabel);
      return Plain("after each cycle slip, data gap or clipping change it found", kCommentLabel);
    case Line::kFirstObs: return FirstObs(tow);
    case Line::kPhaseShift: return Columns({"G L1C"}, {kContentWidth}, kPhaseShiftLabel);
    case Line::kEnd: return Plain(std::string(kContentWidth, ' '), kEndLabel);
  }
}

}  // namespace

void RINHDR(const HeaderFacts& facts, std::string& out) { HeaderLines(facts, out).Opening(); }

void RINHD2(const HeaderFacts& facts, double tow, std::string& out) {
  HeaderLines(facts, out).Closing(tow);
}

}  // namespace kelvra
