#include "rinex/header.h"

#include <algorithm>
#include <array>
#include <string>

#include "rinex/gps_time.h"
#include "text/layout.h"

namespace kelvra {
namespace {

constexpr std::size_t kContentWidth = 60;

// Header labels, written from column 61 at their own length.
constexpr std::string_view kVersionLabel = "RINEX VERSION / TYPE";
constexpr std::string_view kProgramLabel = "PGM / RUN BY / DATE";
constexpr std::string_view kMarkerNameLabel = "MARKER NAME";
constexpr std::string_view kMarkerNumberLabel = "MARKER NUMBER";
constexpr std::string_view kObserverLabel = "OBSERVER / AGENCY";
constexpr std::string_view kReceiverLabel = "REC # / TYPE / VERS";
constexpr std::string_view kAntennaLabel = "ANT # / TYPE";
constexpr std::string_view kPositionLabel = "APPROX POSITION XYZ";
constexpr std::string_view kDeltaLabel = "ANTENNA: DELTA H/E/N";
constexpr std::string_view kWavelengthLabel = "WAVELENGTH FACT L1/2";
constexpr std::string_view kTypesLabel = "# / TYPES OF OBSERV";
constexpr std::string_view kIntervalLabel = "INTERVAL";
constexpr std::string_view kCommentLabel = "COMMENT";
constexpr std::string_view kFirstObsLabel = "TIME OF FIRST OBS";
constexpr std::string_view kEndLabel = "END OF HEADER";

constexpr Layout kPlainLine = Layout::Parse("A,A");
constexpr Layout kProgramLine = Layout::Parse("A,A,A,I4,2I2.2,I3.2,A,I2.2,A,I2.2,A,A");
constexpr Layout kXyzLine = Layout::Parse("3F14.4,A,A");
constexpr Layout kIntervalLine = Layout::Parse("F11.4,A,A");
constexpr Layout kFirstObsLine = Layout::Parse("5I6.2,F13.7,A,A");

// Left-justifies `text` in `width` columns. Texts are checked to fit when
// the operator gives them; a longer one is kept whole, never cut.
void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void WritePlain(MISC& misc, std::string_view content, std::string_view label) {
  const Value values[] = {content, label};
  misc.output->WriteLine(kPlainLine, values);
}

// A line of fields given as texts of fixed widths, padded to 60 columns.
template <std::size_t N>
void WriteColumns(MISC& misc, const std::string_view (&texts)[N],
                  const std::size_t (&widths)[N], std::string_view label) {
  std::string content;
  for (std::size_t i = 0; i < N; ++i) AppendPadded(content, texts[i], widths[i]);
  AppendPadded(content, "", kContentWidth - std::min(content.size(), kContentWidth));
  WritePlain(misc, content, label);
}

void WriteXyz(MISC& misc, const std::array<double, 3>& xyz, std::string_view label) {
  const std::string blanks(kContentWidth - 3 * 14, ' ');
  const Value values[] = {xyz[0], xyz[1], xyz[2], blanks, label};
  misc.output->WriteLine(kXyzLine, values);
}

}  // namespace

void RINHDR(MISC& misc, const HeaderSettings& settings, const RunTime& now) {
  const Station& s = settings.station;
  WritePlain(misc, "     2.10           OBSERVATION DATA    G (GPS)             ",
             kVersionLabel);

  // The run is stamped with the UTC clock, and says so.
  const Value program[] = {"kelvra   ", settings.version, "     your name here      ",
                           now.year, now.month, now.day, now.hour, ":", now.minute, ":",
                           now.second, "UTC", kProgramLabel};
  misc.output->WriteLine(kProgramLine, program);

  WriteColumns(misc, {s.marker_name}, {60}, kMarkerNameLabel);
  WriteColumns(misc, {s.marker_number}, {20}, kMarkerNumberLabel);
  WriteColumns(misc, {s.observer, s.agency}, {20, 40}, kObserverLabel);
  WriteColumns(misc, {s.receiver_number, s.receiver_type, s.receiver_version}, {20, 20, 20},
               kReceiverLabel);
  WriteColumns(misc, {s.antenna_number, s.antenna_type}, {20, 20}, kAntennaLabel);
  WriteXyz(misc, s.position, kPositionLabel);
  WriteXyz(misc, s.antenna_delta, kDeltaLabel);
  WritePlain(misc, "     2     0                                                ",
             kWavelengthLabel);
  WritePlain(misc, "     2    C1    L1                                          ", kTypesLabel);

  const std::string interval_blanks(kContentWidth - 11, ' ');
  const Value interval[] = {static_cast<double>(settings.interval), interval_blanks,
                            kIntervalLabel};
  misc.output->WriteLine(kIntervalLine, interval);

  const std::string decimation =
      "Forced Modulo Decimation to " + std::to_string(settings.interval) + " seconds";
  WriteColumns(misc, {decimation}, {60}, kCommentLabel);
  WritePlain(misc, " SNR is mapped to RINEX snr flag value [1-9]                ", kCommentLabel);
}

void RINHD2(MISC& misc, double tow) {
  const CivilTime t = SOWCIV(misc.week, tow);
  const Value first[] = {t.year, t.month, t.day, t.hour, t.minute, t.seconds,
                         "     GPS         ", kFirstObsLabel};
  misc.output->WriteLine(kFirstObsLine, first);
  WritePlain(misc, std::string(kContentWidth, ' '), kEndLabel);
}

}  // namespace kelvra
