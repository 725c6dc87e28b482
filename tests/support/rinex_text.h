// Test helpers for RINEX text: header lines built from content and label,
// the default header, and the split into lines, each of which must end in CR LF.
#ifndef KELVRA_TESTS_SUPPORT_RINEX_TEXT_H_
#define KELVRA_TESTS_SUPPORT_RINEX_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kelvra::testing {

// A header line: the content blank-filled to column 60, then the label.
inline std::string HeaderLine(std::string_view content, std::string_view label) {
  std::string line(content);
  line.resize(60, ' ');
  line.append(label);
  return line;
}

// The fourteen lines that open a RINEX 2.10 header under the default
// settings, written by a run on 2002-04-05 at 14:07:09 UTC.
inline std::vector<std::string> DefaultHeaderOpening210() {
  return {
      HeaderLine("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE"),
      HeaderLine("kelvra   020203     your name here      20020405 14:07:09UTC",
                 "PGM / RUN BY / DATE"),
      HeaderLine("XXXX", "MARKER NAME"),
      HeaderLine("0002", "MARKER NUMBER"),
      HeaderLine("your name here      <private>", "OBSERVER / AGENCY"),
      HeaderLine("nnnnnnnn            GARMIN 12XL         4.57", "REC # / TYPE / VERS"),
      HeaderLine("GARMIN 12XL         Internal Antenna", "ANT # / TYPE"),
      HeaderLine("        0.0000        0.0000        0.0000", "APPROX POSITION XYZ"),
      HeaderLine("        0.0000        0.0000        0.0000", "ANTENNA: DELTA H/E/N"),
      HeaderLine("     2     0", "WAVELENGTH FACT L1/2"),
      HeaderLine("     2    C1    L1", "# / TYPES OF OBSERV"),
      HeaderLine("     5.0000", "INTERVAL"),
      HeaderLine("Forced Modulo Decimation to 5 seconds", "COMMENT"),
      HeaderLine(" SNR is mapped to RINEX snr flag value [1-9]", "COMMENT"),
  };
}

// The lines of RINEX text without their CR LF; text after the last CR LF is
// a test failure.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "text does not end in CR LF: \"" << text << "\"";
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RINEX_TEXT_H_
