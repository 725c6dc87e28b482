// The quality page (--report) of whole runs in memory: well-formed markup
// that needs nothing from elsewhere, the figures of the run in its tables
// and charts, and, drawn by a real browser, the tracking bars in their
// place. The browser test runs Chromium from $KELVRA_CHROMIUM, or the
// `chromium` found on PATH, and is skipped only when neither is there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "report/geometry.h"
#include "report/geometry_charts.h"
#include "report/quality.h"
#include "report/quality_figures.h"
#include "report/quality_report.h"
#include "run/exit_status.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"
#include "tests/support/capture_writer.h"
#include "tests/support/geometry_report.h"
#include "tests/support/memory_run.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/png_reader.h"
#include "tests/support/program.h"
#include "tests/support/quality_captures.h"

extern char** environ;

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using testing::EpochFrames;
using testing::Kept;
using testing::kThursday;
using testing::MeasurementFrame;
using testing::RunOutput;

constexpr std::string_view kFrameStart = "\x10\x03";

testing::MemoryRunOptions Reported() {
  testing::MemoryRunOptions options;
  options.settings.week = 1316;
  options.report = true;
  return options;
}

RunOutput Paged(std::string_view capture) { return testing::RunInMemory(capture, Reported()); }

// The sample's page, from a capture and to a RINEX file of these names.
RunOutput PagedAs(std::string capture_name, std::string output_name) {
  testing::MemoryRunOptions options = Reported();
  options.settings.capture_name = std::move(capture_name);
  options.settings.output_name = std::move(output_name);
  return testing::RunInMemory(testing::SampleCapture(), options);
}

// ---- Well-formedness ----

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Faults against XHTML-style well-formedness, each with its offset: a tag
// closed out of order or never, an attribute without a double-quoted value,
// a '<' that starts no tag, an '&' that starts no reference, a raw '>' in
// text or in a value, text outside the one root element.
std::vector<std::string> MarkupFaults(std::string_view page) {
  std::vector<std::string> faults;
  std::vector<std::string> open;
  std::size_t i = 0;
  const auto fault = [&](const std::string& what) {
    faults.push_back(what + " at byte " + std::to_string(i));
  };
  // A reference at i, or a fault; i moves past what was read.
  const auto reference = [&] {
    for (const std::string_view r : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"}) {
      if (page.substr(i).starts_with(r)) {
        i += r.size();
        return;
      }
    }
    fault("'&' that starts no reference");
    ++i;
  };
  constexpr std::string_view kDoctype = "<!DOCTYPE html>";
  if (page.starts_with(kDoctype)) i = kDoctype.size();
  bool had_root = false;
  while (i < page.size()) {
    const char c = page[i];
    if (c == '&') {
      reference();
      continue;
    }
    if (c == '>') {
      fault("raw '>' in text");
      ++i;
      continue;
    }
    if (c != '<') {
      if (open.empty() && c != '\n' && c != ' ') fault("text outside the root element");
      ++i;
      continue;
    }
    const bool closing = page.substr(i + 1, 1) == "/";
    std::size_t j = i + 1 + (closing ? 1 : 0);
    const std::size_t name_start = j;
    while (j < page.size() && NameChar(page[j])) ++j;
    const std::string name(page.substr(name_start, j - name_start));
    if (name.empty()) {
      fault("'<' that starts no tag");
      ++i;
      continue;
    }
    if (closing) {
      if (page.substr(j, 1) != ">") fault("</" + name + " not ended by '>'");
      if (open.empty() || open.back() != name) {
        fault("</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">"));
      } else {
        open.pop_back();
      }
      i = j + 1;
      continue;
    }
    if (open.empty() && had_root) fault("a second root element <" + name + ">");
    // Attributes up to '>' or '/>'.
    bool ended = false;
    while (j < page.size() && !ended) {
      if (page[j] == ' ') {
        ++j;
      } else if (page.substr(j, 2) == "/>") {
        j += 2;
        ended = true;
        had_root = had_root || open.empty();
      } else if (page[j] == '>') {
        ++j;
        ended = true;
        had_root = true;
        open.push_back(name);
      } else {
        const std::size_t attribute = j;
        while (j < page.size() && NameChar(page[j])) ++j;
        if (j == attribute || page.substr(j, 2) != "=\"") {
          i = j;
          fault("attribute of <" + name + "> without a double-quoted value");
          break;
        }
        j += 2;
        while (j < page.size() && page[j] != '"') {
          if (page[j] == '<' || page[j] == '>') {
            i = j;
            fault("'<' or '>' in an attribute value");
          }
          if (page[j] == '&') {
            i = j;
            reference();
            j = i;
          } else {
            ++j;
          }
        }
        ++j;
      }
    }
    if (!ended) {
      fault("tag <" + name + " never ended");
      break;
    }
    i = j;
  }
  if (!open.empty()) fault("<" + open.back() + "> never closed");
  if (!had_root) fault("no root element");
  return faults;
}

TEST(QualityPageTest, TheCheckerFindsEveryKindOfMalformedMarkup) {
  EXPECT_EQ(MarkupFaults("<!DOCTYPE html>\n<html><p a=\"1\">&amp;&lt;&#39;</p><br/></html>\n"),
            std::vector<std::string>{});
  const char* bad[] = {
      "<html><p></html>",           "<html><p a=b></p></html>", "<html><p a='b'></p></html>",
      "<html>fish & chips</html>",  "<html>a < b</html>",       "<html><br></html>",
      "<html></html><html></html>", "<html>a > b</html>",       "<html><p a=\"<\"></p></html>",
      "text<html></html>",          "<html></p></html>",        "<html><p",
  };
  for (const char* page : bad) EXPECT_NE(MarkupFaults(page), std::vector<std::string>{}) << page;
}

// Nothing that a browser would fetch, run, or load from elsewhere.
void ExpectSelfContained(const std::string& page) {
  for (const char* outside :
       {"<script", "http:", "https:", "url(", "@import", "src=", "href=", "<link", "<img"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST(QualityPageTest, PagesAreWellFormedAndSelfContained) {
  struct Row {
    const char* name;
    std::string capture;
    int status;
  };
  const Row rows[] = {
      {"the bundled sample", testing::SampleCapture(), kExitSuccess},
      {"gaps and arcs", testing::GapsAndArcsCapture(), kExitSuccess},
      {"an overflow", testing::Overflowing(), kExitOverflow},
      {"nothing kept", std::string(kFrameStart) + MeasurementFrame(Kept(kThursday + 1, 1)),
       kExitFailure},
      {"no measurement frames", std::string(kFrameStart) + testing::Frame(0x33, "abc"),
       kExitFailure},
  };
  for (const Row& row : rows) {
    const RunOutput run = Paged(row.capture);
    EXPECT_EQ(run.status, row.status) << row.name << "\n" << run.err;
    ASSERT_FALSE(run.report.empty()) << row.name;
    EXPECT_TRUE(run.report.starts_with("<!DOCTYPE html>\n<html lang=\"en\">")) << row.name;
    EXPECT_EQ(MarkupFaults(run.report), std::vector<std::string>{}) << row.name;
    ExpectSelfContained(run.report);
  }
}

TEST(QualityPageTest, NamesFromOutsideAreEscaped) {
  const RunOutput run = PagedAs("<script>alert(1)</script>&\"'\x01\xFF.bin", "a<b>&c.05o");
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(MarkupFaults(run.report), std::vector<std::string>{});
  ExpectSelfContained(run.report);
  EXPECT_NE(run.report.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;&#39;\\x01\\xFF.bin"),
            std::string::npos);
  EXPECT_NE(run.report.find("a&lt;b&gt;&amp;c.05o"), std::string::npos);
}

// ---- What the page shows ----

// The cells of every table row, in order: texts between <td> or <th> and
// their end.
std::vector<std::vector<std::string>> TableRows(const std::string& page) {
  std::vector<std::vector<std::string>> rows;
  const std::regex row_pattern("<tr[^>]*>([\\s\\S]*?)</tr>");
  const std::regex cell_pattern("<t[dh]>([^<]*)</t[dh]>");
  for (auto r = std::sregex_iterator(page.begin(), page.end(), row_pattern);
       r != std::sregex_iterator(); ++r) {
    const std::string inside = (*r)[1];
    std::vector<std::string> cells;
    for (auto c = std::sregex_iterator(inside.begin(), inside.end(), cell_pattern);
         c != std::sregex_iterator(); ++c) {
      cells.push_back((*c)[1]);
    }
    rows.push_back(cells);
  }
  return rows;
}

::testing::AssertionResult HasRow(const std::vector<std::vector<std::string>>& rows,
                                  const std::vector<std::string>& row) {
  for (const auto& r : rows) {
    if (r == row) return ::testing::AssertionSuccess();
  }
  std::string shown;
  for (const std::string& cell : row) shown += "[" + cell + "]";
  return ::testing::AssertionFailure() << "no table row " << shown;
}

TEST(QualityPageTest, Utf8NamesShowAsTheirCharactersAndInvalidBytesEscaped) {
  const RunOutput run = PagedAs("caf\xC3\xA9.bin", "caf\xE9 & co.05o");
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(MarkupFaults(run.report), std::vector<std::string>{});
  const std::vector<std::vector<std::string>> rows = TableRows(run.report);
  EXPECT_TRUE(HasRow(rows, {"capture", "caf\xC3\xA9.bin"}));
  EXPECT_TRUE(HasRow(rows, {"RINEX file", "caf\\xE9 &amp; co.05o"}));
  EXPECT_NE(run.report.find("<title>kelvra quality report: caf\xC3\xA9.bin</title>"),
            std::string::npos);
}

TEST(QualityPageTest, TheTablesShowTheFiguresOfTheRun) {
  const RunOutput run = Paged(testing::GapsAndArcsCapture());
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const auto rows = TableRows(run.report);
  const std::vector<std::vector<std::string>> expected = {
      {"capture", "garbin.bin"},
      {"RINEX file", "g12xl.rnx"},
      {"GPS week", "1316"},
      {"run (UTC)", "2002-04-05 14:07:09"},
      {"cut short", "2", "4.44%"},
      {"written", "30", "66.67%"},
      {"total", "45", "100.00%"},
      {"first epoch", "2005-03-31 00:00:00"},
      {"epochs written", "12"},
      {"present, of the epochs the interval gives", "28.57%"},
      {"satellites per epoch, mean", "2.50"},
      {"2005-03-31 00:01:20", "120", "23"},
      {"2005-03-31 00:00:20", "40", "7"},
      {"G12", "2005-03-31 00:00:00", "2005-03-31 00:00:20", "4", "2", "1", "1", "1", "1", "0"},
      {"G20", "2005-03-31 00:03:20", "2005-03-31 00:03:25", "2", "1", "0", "0", "0", "0", "2"},
  };
  for (const auto& row : expected) EXPECT_TRUE(HasRow(rows, row));
}

// The chart whose SVG is labelled `label`: from its start to the end of its
// outer element, which holds one nested plot.
std::string Chart(const std::string& page, const std::string& label) {
  const std::size_t start = page.find("aria-label=\"" + label + "\"");
  if (start == std::string::npos) return "";
  const std::size_t plot_end = page.find("</svg>", start);
  const std::size_t end = page.find("</svg>", plot_end + 1);
  return page.substr(start, end - start);
}

constexpr const char* kTracking = "tracking of each satellite over GPS time";

TEST(QualityPageTest, TheTrackingChartHasABarForEachRunOfColumnsOfOneShade) {
  const RunOutput run = Paged(testing::GapsAndArcsCapture());
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const std::string chart = Chart(run.report, kTracking);
  ASSERT_NE(chart, "");
  // 42 columns of 5 s from the first epoch to the last, 4 rows of 16.
  EXPECT_NE(chart.find("viewBox=\"0 0 42 64\""), std::string::npos);
  // Bars as {row, first column, columns, digit}.
  using Bar = std::tuple<int, int, int, int>;
  std::set<Bar> bars;
  const std::regex group(
      "<g class=\"d([5-9])\" transform=\"translate\\(0,([0-9]+)\\)\">"
      "([\\s\\S]*?)</g>");
  const std::regex rect("<rect x=\"([0-9]+)\" width=\"([0-9]+)\" height=\"12\"/>");
  for (auto g = std::sregex_iterator(chart.begin(), chart.end(), group);
       g != std::sregex_iterator(); ++g) {
    const std::string inside = (*g)[3];
    for (auto r = std::sregex_iterator(inside.begin(), inside.end(), rect);
         r != std::sregex_iterator(); ++r) {
      bars.insert(
          {std::stoi((*g)[2]) / 16, std::stoi((*r)[1]), std::stoi((*r)[2]), std::stoi((*g)[1])});
    }
  }
  const std::set<Bar> expected = {
      // PRN 3 and PRN 7 in three arcs, broken by the two gaps.
      {0, 0, 5, 9},
      {0, 12, 5, 9},
      {0, 40, 2, 9},
      {1, 0, 5, 7},
      {1, 12, 5, 7},
      {1, 40, 2, 7},
      // PRN 12 sets at 10 s and rises at 15 s, one digit stronger each epoch.
      {2, 0, 1, 5},
      {2, 1, 1, 6},
      {2, 3, 1, 7},
      {2, 4, 1, 8},
      // PRN 20 in the last two epochs.
      {3, 40, 2, 9},
  };
  EXPECT_EQ(bars, expected);
  const std::regex label(">(G[0-9]{2})</text>");
  std::vector<std::string> labels;
  for (auto l = std::sregex_iterator(chart.begin(), chart.end(), label);
       l != std::sregex_iterator(); ++l) {
    labels.push_back((*l)[1]);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"G03", "G07", "G12", "G20"}));
}

TEST(QualityPageTest, ARunThatKeptNothingShowsItsFatesAndNoCharts) {
  const RunOutput run = Paged(std::string(kFrameStart) + MeasurementFrame(Kept(kThursday + 1, 1)) +
                              MeasurementFrame(Kept(kThursday + 2, 1)));
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_FALSE(run.file_left);
  const auto rows = TableRows(run.report);
  EXPECT_TRUE(HasRow(rows, {"off the decimation grid", "2", "100.00%"}));
  EXPECT_TRUE(HasRow(rows, {"written", "0", "0.00%"}));
  EXPECT_TRUE(HasRow(rows, {"how it ended", "nothing was kept, so no RINEX file was written"}));
  EXPECT_NE(run.report.find("<p>No epochs were written: the fates above say why nothing was "
                            "kept.</p>"),
            std::string::npos);
  EXPECT_EQ(run.report.find("<svg"), std::string::npos);
  EXPECT_FALSE(HasRow(rows, {"epochs written", "0"}));
}

TEST(QualityPageTest, AThreeWeekCaptureIsDrawnAtTheSameResolutionWithDatesOnItsAxis) {
  // PRN 1 and PRN 2 every 60 s for three weeks from kThursday; the time of
  // week wraps twice (the epochs at second 0 are not kept).
  std::string capture(kFrameStart);
  constexpr int kEpochs = 21 * 24 * 60;
  for (int i = 0; i < kEpochs; ++i) {
    const double t = std::fmod(kThursday + 60.0 * i, 604800.0);
    capture += EpochFrames(t, {1}, i % 2 == 0 ? testing::kDigit5 : testing::kDigit9);
    capture += EpochFrames(t, {2});
  }
  const RunOutput run = Paged(capture);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const Timeline& timeline = run.result.stats->timeline();
  EXPECT_LE(timeline.used, Timeline::kColumns);
  EXPECT_EQ(MarkupFaults(run.report), std::vector<std::string>{});
  // A few hundred bytes a column at most, whatever the capture's length.
  EXPECT_LT(run.report.size(), 64u * 1024);
  const std::string chart = Chart(run.report, kTracking);
  EXPECT_NE(chart.find("viewBox=\"0 0 " + std::to_string(timeline.used) + " 32\""),
            std::string::npos);
  // Ticks every two days from the first, each labelled with its date.
  for (const char* date : {">2005-03-31<", ">2005-04-02<", ">2005-04-10<", ">2005-04-20<"}) {
    EXPECT_NE(chart.find(date), std::string::npos) << date;
  }
  EXPECT_EQ(chart.find(">2005-04-01<"), std::string::npos);
}

// ---- With the broadcast ephemeris ----

const fs::path kData = KELVRA_SOURCE_DIR "/../shared/data";
constexpr double kDegree = std::numbers::pi / 180.0;

using testing::Broadcast;

std::optional<Broadcast> BroadcastOf(const std::string& name) {
  const std::string text = testing::ReadFile(kData / name);
  if (text.empty()) return std::nullopt;
  return testing::BroadcastOf(text);
}

#define BROADCAST(name, nav)                              \
  const std::optional<Broadcast> nav = BroadcastOf(name); \
  if (!nav) GTEST_SKIP() << "no " << (name) << " in " << kData

// A receiver in the Alps from 2010-07-01 12:00, with a metre of code noise
// and a clock that steps about every 40 minutes; the sampling offset within
// a tenth of a millisecond, so that only those steps are whole ones.
testing::OrbitPlan AlpinePlan(std::int64_t span, std::int32_t interval) {
  testing::OrbitPlan plan;
  plan.receiver = EcefOf({46.5 * kDegree, 7.5 * kDegree, 900.0});
  plan.start = {1590, 4 * 86400.0 + 12 * 3600.0};
  plan.span = span;
  plan.interval = interval;
  plan.noise.code_sigma = 1.0;
  plan.min_sampling_offset = 4.0e-4;
  plan.max_sampling_offset = 5.0e-4;
  return plan;
}

std::unique_ptr<testing::GeometryRun> AlpineRun(const Broadcast& nav, std::int64_t span,
                                                std::int32_t interval) {
  return testing::SolvedOrbitRun(nav.file, nav.set, nav.ionosphere, AlpinePlan(span, interval),
                                 15.0, "alps.bin", "brdc1820.10n");
}

// The SVG labelled `label`, nested ones and all; empty when there is none.
std::string Svg(const std::string& page, const std::string& label) {
  const std::size_t at = page.find("aria-label=\"" + label + "\"");
  if (at == std::string::npos) return "";
  const std::size_t start = page.rfind("<svg", at);
  int depth = 0;
  for (std::size_t i = start; i < page.size(); ++i) {
    if (page.compare(i, 4, "<svg") == 0) ++depth;
    if (page.compare(i, 6, "</svg>") == 0 && --depth == 0) return page.substr(start, i + 6 - start);
  }
  return "";
}

// The points of every path in `svg` (M, L, l, h, each with whole numbers).
std::vector<std::array<std::int64_t, 2>> PathPoints(const std::string& svg) {
  std::vector<std::array<std::int64_t, 2>> points;
  const std::regex path("<path d=\"([^\"]*)\"");
  for (auto p = std::sregex_iterator(svg.begin(), svg.end(), path); p != std::sregex_iterator();
       ++p) {
    std::istringstream d((*p)[1]);
    std::int64_t x = 0, y = 0;
    char command = 0;
    while (d >> command) {
      if (command == 'h') {
        std::int64_t dx = 0;
        d >> dx;
        x += dx;
      } else {
        std::int64_t a = 0, b = 0;
        d >> a >> b;
        x = command == 'l' ? x + a : a;
        y = command == 'l' ? y + b : b;
      }
      points.push_back({x, y});
    }
  }
  return points;
}

// Every value of attribute `name` in `svg`, as numbers, of the elements
// of class `element_class`.
std::vector<double> Attributes(const std::string& svg, const std::string& element,
                               const std::string& name) {
  std::vector<double> values;
  const std::regex pattern("<" + element + "[^>]* " + name + "=\"(-?[0-9.]+)\"");
  for (auto m = std::sregex_iterator(svg.begin(), svg.end(), pattern); m != std::sregex_iterator();
       ++m) {
    values.push_back(std::stod((*m)[1]));
  }
  return values;
}

// The plot's size in its own units, from its nested SVG's viewBox.
std::array<std::int64_t, 2> ViewBox(const std::string& svg) {
  std::smatch m;
  if (!std::regex_search(svg, m, std::regex("viewBox=\"0 0 ([0-9]+) ([0-9]+)\""))) return {0, 0};
  return {std::stoll(m[1]), std::stoll(m[2])};
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

constexpr const char* kSky = "tracks of the satellites across the sky";
constexpr const char* kElevation = "elevation of each satellite over GPS time";
constexpr const char* kBands = "mean signal-strength digit in each band of 5 degrees of elevation";
constexpr const char* kClock = "receiver clock offset over GPS time";
constexpr const char* kScatter = "east and north of the solutions from their median";
constexpr const char* kGeometryCharts[] = {kSky, kElevation, kBands, kClock, kScatter};

// Where the sky plot puts the horizon and the zenith, pixels.
constexpr double kSkyCentre = 200.0;
constexpr double kSkyRadius = 176.0;

void ExpectPointsInside(const std::string& svg, std::int64_t across, std::int64_t down,
                        const char* chart) {
  const auto points = PathPoints(svg);
  EXPECT_FALSE(points.empty()) << chart;
  for (const auto& [x, y] : points) {
    EXPECT_TRUE(x >= 0 && x <= across && y >= 0 && y <= down) << chart << ": " << x << " " << y;
  }
}

TEST(QualityPageTest, ARunWithTheBroadcastEphemerisGetsTheChartsOfItsGeometry) {
  BROADCAST("brdc1820.10n", nav);
  const auto run = AlpineRun(*nav, 3 * 3600, 30);
  ASSERT_EQ(run->run.status, kExitSuccess) << run->run.err;
  // Without the geometry, the page is the conversion's own to the byte.
  EXPECT_EQ(QualityPage(run->Report(nullptr)), run->run.report);
  const NavigationFacts facts = run->Facts();
  const std::string page = QualityPage(run->Report(&facts));
  EXPECT_EQ(MarkupFaults(page), std::vector<std::string>{});
  ExpectSelfContained(page);
  for (const char* label : kGeometryCharts) EXPECT_NE(Svg(page, label), "") << label;

  // The time charts stand on the tracking chart's columns, two units each.
  const std::int64_t columns = ViewBox(Chart(page, kTracking))[0];
  const std::string elevation = Svg(page, kElevation);
  EXPECT_EQ(ViewBox(elevation), (std::array<std::int64_t, 2>{2 * columns, 900}));
  ExpectPointsInside(elevation, 2 * columns, 900, kElevation);
  const std::string clock = Svg(page, kClock);
  EXPECT_EQ(ViewBox(clock)[0], 2 * columns);
  ExpectPointsInside(clock, 2 * columns, ViewBox(clock)[1], kClock);
  ExpectPointsInside(Svg(page, kScatter), 320, 320, kScatter);
  // A dashed line at each of the clock's steps: some 40 minutes apart.
  const GeometryStats& g = run->geometry;
  EXPECT_GE(g.jump_count(), 3u);
  EXPECT_LE(g.jump_count(), 6u);
  EXPECT_EQ(Occurrences(clock, "class=\"jump\""), g.jump_count());

  // Every track within the horizon, and a PRN for each satellite sighted.
  const std::string sky = Svg(page, kSky);
  for (const auto& [x, y] : PathPoints(sky)) {
    EXPECT_LE(std::hypot(static_cast<double>(x) - kSkyCentre, static_cast<double>(y) - kSkyCentre),
              kSkyRadius + 1.0)
        << x << " " << y;
  }
  std::set<std::string> labelled;
  const std::regex prn(">(G[0-9]{2})</text>");
  for (auto l = std::sregex_iterator(sky.begin(), sky.end(), prn); l != std::sregex_iterator();
       ++l) {
    labelled.insert((*l)[1]);
  }
  std::set<std::string> sighted;
  for (std::int32_t p = 1; p <= 32; ++p) {
    if (g.satellite(p).sighted > 0) sighted.insert(PrnName(p));
  }
  EXPECT_EQ(labelled, sighted);
  EXPECT_GE(sighted.size(), 8u);

  // A point for each band with observations, inside the plot.
  const std::string bands = Svg(page, kBands);
  std::size_t filled = 0;
  for (const GeometryStats::Band& b : g.bands()) filled += b.count > 0;
  const std::vector<double> cx = Attributes(bands, "circle", "cx");
  const std::vector<double> cy = Attributes(bands, "circle", "cy");
  EXPECT_EQ(cx.size(), filled);
  for (std::size_t i = 0; i < cx.size(); ++i) {
    EXPECT_TRUE(cx[i] > 40 && cx[i] < 40 + 18 * 18 && cy[i] >= 12 && cy[i] <= 12 + 240) << i;
  }

  const auto rows = TableRows(page);
  EXPECT_TRUE(HasRow(rows, {"epochs solved", "360 of 360"}));
  EXPECT_TRUE(HasRow(rows, {"header position", "given (--position)"}));
  EXPECT_TRUE(HasRow(rows, {"clock steps of whole milliseconds", std::to_string(g.jump_count())}));
  EXPECT_TRUE(HasRow(rows, {"elevation mask", "15.0\xC2\xB0"}));
  const auto value = [&](const std::string& label) {
    for (const auto& r : rows) {
      if (r.size() == 2 && r[0] == label) return std::stod(r[1]);
    }
    ADD_FAILURE() << "no row " << label;
    return 0.0;
  };
  EXPECT_NEAR(value("latitude"), 46.5, 1e-5);
  EXPECT_NEAR(value("longitude"), 7.5, 1e-5);
  EXPECT_NEAR(value("ellipsoidal height"), 900.0, 1.0);
  EXPECT_LT(value("median from the given position"), 1.0);
  EXPECT_GT(value("horizontal spread (95%)"), 0.5);
  // The records' reach: the first toe less two hours to the last plus two.
  EXPECT_TRUE(
      HasRow(rows, {"brdc1820.10n", nav->file.version, std::to_string(nav->file.ephemerides.size()),
                    "0", "0", "2010-06-30 22:00:00", "2010-07-02 01:59:44"}));
}

// Epochs of a minute apart from kThursday, each with PRNs 3, 7 and 12 in
// the sky and PRN 5 without an ephemeris; every `unsolved_every`th epoch
// (1: all, 0: none) fails the chi-square test.
struct SyntheticRun {
  QualityStats stats{60};
  GeometryStats geometry{60};
  FrameCounters counters{};
  FateCounts fates;
  std::vector<NavigationFileFacts> files;

  // `later`: the geometry has one more epoch, this many seconds after the
  // last, which the statistics do not.
  explicit SyntheticRun(int unsolved_every, double later = 0.0) {
    constexpr int kEpochs = 20;
    const std::array<std::int32_t, 4> prns = {3, 5, 7, 12};
    const std::array<std::int32_t, 4> digits = {9, 6, 7, 5};
    for (int i = 0; i < kEpochs; ++i) {
      const double t = kThursday + 60.0 * i;
      stats.AddEpoch(t, prns, digits);
      std::vector<SatelliteSight> sights;
      for (std::size_t k = 0; k < prns.size(); ++k) {
        SatelliteSight s;
        s.prn = prns[k];
        s.seen = prns[k] != 5;
        s.used = s.seen;
        s.Look((0.3 * static_cast<double>(k) + 0.01 * i) * std::numbers::pi,
               (10.0 + 20.0 * static_cast<double>(k) + i) * kDegree);
        s.residual = 0.5;
        s.digit = digits[k];
        sights.push_back(s);
      }
      EpochGeometry epoch{
          t, std::nullopt, {4.0e6 + i % 3, 6.0e5 - i % 2, 4.8e6}, 1e-4 + 1e-6 * i, sights};
      if (unsolved_every > 0 && i % unsolved_every == 0) epoch.unsolved = Unsolved::kOutlier;
      geometry.Add(epoch);
      if (later > 0.0 && i + 1 == kEpochs) {
        epoch.time += later;
        geometry.Add(epoch);
      }
    }
  }

  std::string Page() const {
    const NavigationFacts facts{geometry, {}, 10.0, true, files};
    QualityReport report{"synthetic.bin",
                         "synthetic.05o",
                         testing::FixedTime(),
                         1316,
                         RunEnding::kComplete,
                         counters,
                         fates,
                         stats};
    report.navigation = &facts;
    return QualityPage(report);
  }
};

TEST(QualityPageTest, AGeometryWithoutSolutionsIsANoteAndAnUnsightedSatelliteHasNoTrack) {
  struct Case {
    const char* name;
    int unsolved_every;
    const char* solved;
    const char* unsolved;  // outliers
  };
  const Case cases[] = {
      {"every epoch solved", 0, "20 of 20", nullptr},
      {"every third epoch an outlier", 3, "13 of 20", "7"},
      {"no epoch solved", 1, "0 of 20", "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SyntheticRun run(c.unsolved_every);
    const std::string page = run.Page();
    EXPECT_EQ(MarkupFaults(page), std::vector<std::string>{});
    const auto rows = TableRows(page);
    EXPECT_TRUE(HasRow(rows, {"epochs solved", c.solved}));
    if (c.unsolved != nullptr) {
      EXPECT_TRUE(HasRow(rows, {"unsolved: residuals fail the chi-square test", c.unsolved}));
    }
    const bool none = run.geometry.solved() == 0;
    EXPECT_EQ(page.find("No epoch was solved with the broadcast ephemeris") != std::string::npos,
              none);
    for (const char* label : kGeometryCharts) EXPECT_EQ(Svg(page, label).empty(), none) << label;
    // The tracking charts stay, whatever the solutions.
    EXPECT_NE(Chart(page, kTracking), "");
    if (none) continue;
    EXPECT_TRUE(HasRow(rows, {"G05", "0", "-", "0", "0", "-"}));
    EXPECT_TRUE(HasRow(rows, {"G03", "20", "29.0\xC2\xB0", "0", "20", "0.50 m"}));
    EXPECT_TRUE(HasRow(rows, {"ionosphere", "no coefficients in the files: a default set"}));
    const std::string sky = Svg(page, kSky);
    EXPECT_EQ(sky.find(">G05<"), std::string::npos);
    for (const char* prn : {">G03<", ">G07<", ">G12<"}) EXPECT_NE(sky.find(prn), std::string::npos);
    // North up, east right, the zenith in the middle: G03 starts due north
    // at 10 degrees, 156 pixels above the middle; G12 at 70 degrees, 162
    // degrees round, 39 pixels from the middle down and right.
    EXPECT_NE(sky.find("d=\"M200 44h0"), std::string::npos);
    EXPECT_NE(sky.find("d=\"M212 237h0"), std::string::npos);
    // In the first column, a unit in from the left: 10 and 70 degrees up.
    const std::string elevation = Svg(page, kElevation);
    EXPECT_NE(elevation.find("d=\"M1 800h0"), std::string::npos);
    EXPECT_NE(elevation.find("d=\"M1 200h0"), std::string::npos);
    ExpectPointsInside(Svg(page, kScatter), 320, 320, kScatter);
  }
}

TEST(QualityPageTest, TheTimeChartsStandOnTheTrackingColumnsWhateverTheGeometrysWidth) {
  // PRN 3, the only satellite of digit 9, in each of the 20 columns of a
  // minute: one unbroken line, drawn from the first column's middle,
  // whether the geometry's columns are the tracking chart's or, with an
  // epoch 40 hours later, four times as wide.
  for (const double later : {0.0, 144000.0}) {
    SCOPED_TRACE(later);
    const SyntheticRun run(0, later);
    EXPECT_EQ(run.geometry.column_seconds(), later > 0.0 ? 240.0 : 60.0);
    const std::string elevation = Svg(run.Page(), kElevation);
    EXPECT_EQ(ViewBox(elevation), (std::array<std::int64_t, 2>{40, 900}));
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(elevation, m, std::regex("<path d=\"([^\"]*)\" class=\"track t9\"")));
    const std::string d = m[1];
    EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 1) << d;
    EXPECT_TRUE(d.starts_with("M1 ")) << d;
  }
}

TEST(QualityPageTest, TheGeometryOfADayIsDrawnAtTheSameResolution) {
  BROADCAST("brdc1820.10n", nav);
  testing::OrbitPlan plan = AlpinePlan(86400, 30);
  plan.start.seconds = 4 * 86400.0;
  const auto run = testing::SolvedOrbitRun(nav->file, nav->set, nav->ionosphere, plan, 15.0,
                                           "day.bin", "brdc1820.10n");
  ASSERT_EQ(run->run.status, kExitSuccess) << run->run.err;
  const NavigationFacts facts = run->Facts();
  const std::string page = QualityPage(run->Report(&facts));
  EXPECT_EQ(MarkupFaults(page), std::vector<std::string>{});
  const std::int64_t columns = ViewBox(Chart(page, kTracking))[0];
  EXPECT_LE(columns, 1200);
  EXPECT_EQ(ViewBox(Svg(page, kElevation))[0], 2 * columns);
  // The day's tracks, a point a column at most, and a thousand solutions:
  // some 150 kB, at 30 s as at 1 s.
  EXPECT_LT(page.size(), 256u * 1024) << page.size();
  EXPECT_LE(Occurrences(Svg(page, kScatter), "h0"), kMostScatterPoints);
}

// ---- In a browser ----

std::optional<std::string> FindChromium() {
  if (const char* path = std::getenv("KELVRA_CHROMIUM"); path != nullptr && *path != '\0') {
    return std::string(path);
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path == nullptr ? "" : path;
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const fs::path candidate = fs::path(dirs.substr(0, colon)) / "chromium";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
  }
  return std::nullopt;
}

// Runs `args` in a process group of its own, its output to `log`; kills the
// group if it has not ended within `limit_seconds`. The exit status, or -1.
int RunWithin(const std::vector<std::string>& args, const fs::path& log, int limit_seconds) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return -1;
  constexpr long kPollNanoseconds = 50'000'000;
  for (long waited = 0; waited < limit_seconds * 1'000'000'000L; waited += kPollNanoseconds) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ::kill(-pid, SIGKILL);  // helpers it left behind, if any
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const timespec pause{0, kPollNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

constexpr int kPageWidth = 1280;
constexpr testing::Rgb kPlot{0xEE, 0xF2, 0xF7};
constexpr testing::Rgb kDigits[] = {{0xFD, 0xE7, 0x25},
                                    {0x5E, 0xC9, 0x62},
                                    {0x21, 0x91, 0x8C},
                                    {0x3B, 0x52, 0x8B},
                                    {0x44, 0x01, 0x54}};

// `html` as `chromium` draws it in a window 1280 pixels across and
// `height` down, read back from its screenshot.
testing::Image Drawn(const std::string& chromium, const std::string& html, int height) {
  const testing::WorkDir dir("quality_page");
  const fs::path page = dir / "report.html";
  const fs::path shot = dir / "report.png";
  testing::WriteFile(page, html);
  fs::create_directory(dir / "profile");
  std::vector<std::string> args = {
      chromium,
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + (dir / "profile").string(),
      "--hide-scrollbars",
      "--force-device-scale-factor=1",
      "--window-size=" + std::to_string(kPageWidth) + "," + std::to_string(height),
      "--screenshot=" + shot.string(),
      "file://" + page.string()};
  // Chromium's sandbox refuses to run as root.
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  const int status = RunWithin(args, dir / "chromium.log", 25);
  EXPECT_EQ(status, 0) << testing::ReadFile(dir / "chromium.log");
  testing::Image image = testing::ReadPng(testing::ReadFile(shot));
  EXPECT_EQ(image.error, "");
  EXPECT_EQ(image.width, static_cast<std::uint32_t>(kPageWidth));
  EXPECT_EQ(image.height, static_cast<std::uint32_t>(height));
  return image;
}

// The box of the pixels of one colour, and how many there are.
struct Box {
  std::uint32_t left = UINT32_MAX, right = 0, top = UINT32_MAX, bottom = 0;
  std::uint64_t pixels = 0;
  std::uint32_t width() const { return right - left + 1; }
  std::uint32_t height() const { return bottom - top + 1; }
};

Box BoxOf(const testing::Image& image, testing::Rgb colour, std::uint32_t from_row = 0,
          std::uint32_t to_row = UINT32_MAX) {
  Box box;
  for (std::uint32_t y = from_row; y < std::min(to_row, image.height); ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (image.at(x, y) != colour) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      ++box.pixels;
    }
  }
  return box;
}

TEST(QualityPageTest, ABrowserDrawsTheSampleWithItsTrackingBars) {
  const std::optional<std::string> chromium = FindChromium();
  if (!chromium) {
    GTEST_SKIP() << "no browser: chromium is not on PATH and KELVRA_CHROMIUM is not set";
  }
  const RunOutput run = Paged(testing::SampleCapture());
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const testing::Image image = Drawn(*chromium, run.report, 1600);
  ASSERT_EQ(image.error, "");

  // The tracking plot: the box of its background's pixels.
  const Box plot = BoxOf(image, kPlot);
  const std::uint32_t left = plot.left, right = plot.right, top = plot.top, bottom = plot.bottom;
  ASSERT_LT(left, right) << "no tracking plot in the screenshot";
  // 1140 pixels across, 17 satellites in rows of 16 down.
  EXPECT_EQ(right - left + 1, 1140u);
  EXPECT_EQ(bottom - top + 1, 17u * 16);

  // Every shade among the bars, and bars over much of the plot.
  std::map<int, std::uint64_t> shades;
  for (std::uint32_t y = top; y <= bottom; ++y) {
    for (std::uint32_t x = left; x <= right; ++x) {
      for (int d = 0; d < 5; ++d) shades[d + 5] += image.at(x, y) == kDigits[d];
    }
  }
  std::uint64_t bar_pixels = 0;
  for (const auto& [digit, pixels] : shades) {
    EXPECT_GT(pixels, 500u) << "digit " << digit;
    bar_pixels += pixels;
  }
  EXPECT_GT(bar_pixels, std::uint64_t{(right - left + 1)} * (bottom - top + 1) / 3);

  // G09, the seventh row, is tracked only from 00:04:45, at digit 5: empty
  // plot before, a bar in the last twentieth.
  const std::uint32_t g09 = top + 6 * 16 + 8;
  EXPECT_EQ(image.at(left + 300, g09), kPlot);
  EXPECT_EQ(image.at(right - 20, g09), kDigits[0]);
  // G17, the eleventh, is tracked throughout.
  const std::uint32_t g17 = top + 10 * 16 + 8;
  for (const std::uint32_t x : {left + 5, left + 300, right - 5}) {
    EXPECT_NE(image.at(x, g17), kPlot) << x;
  }
}

constexpr testing::Rgb kSkyColour{0xF0, 0xF3, 0xF8};
constexpr testing::Rgb kField{0xF5, 0xF7, 0xFA};
constexpr testing::Rgb kFix{0x08, 0x30, 0x6B};
constexpr testing::Rgb kWhite{0xFF, 0xFF, 0xFF};

std::uint64_t DigitPixels(const testing::Image& image, const Box& box) {
  std::uint64_t n = 0;
  for (std::uint32_t y = box.top; y <= box.bottom; ++y) {
    for (std::uint32_t x = box.left; x <= box.right; ++x) {
      for (const testing::Rgb& d : kDigits) n += image.at(x, y) == d;
    }
  }
  return n;
}

TEST(QualityPageTest, ABrowserDrawsTheGeometryInItsPlaceAndNothingWiderThanThePage) {
  const std::optional<std::string> chromium = FindChromium();
  if (!chromium) {
    GTEST_SKIP() << "no browser: chromium is not on PATH and KELVRA_CHROMIUM is not set";
  }
  BROADCAST("brdc1820.10n", nav);
  const auto run = AlpineRun(*nav, 3 * 3600, 30);
  ASSERT_EQ(run->run.status, kExitSuccess) << run->run.err;
  const NavigationFacts facts = run->Facts();
  const testing::Image image = Drawn(*chromium, QualityPage(run->Report(&facts)), 4400);
  ASSERT_EQ(image.error, "");

  // Nothing reaches into the body's right margin of 20 pixels.
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = kPageWidth - 19; x < image.width; ++x) {
      ASSERT_EQ(image.at(x, y), kWhite) << x << " " << y;
    }
  }
  // The solutions' field, a square right of the position's table, with
  // the solutions in it; its outer grid lines take a row and a column.
  const Box field = BoxOf(image, kField);
  EXPECT_EQ(field.width(), 319u);
  EXPECT_EQ(field.height(), 319u);
  EXPECT_GT(field.left, 400u);
  // The plots over time above it, the elevation's and the clock's too, all
  // on the tracking chart's 1140 pixels.
  const Box plots = BoxOf(image, kPlot, 0, field.top);
  EXPECT_EQ(plots.width(), 1140u);
  EXPECT_EQ(plots.left, 20u + 48);
  EXPECT_GT(plots.height(), 1000u);
  std::uint64_t fixes = 0;
  for (std::uint32_t y = field.top; y <= field.bottom; ++y) {
    for (std::uint32_t x = field.left; x <= field.right; ++x) fixes += image.at(x, y) == kFix;
  }
  EXPECT_GT(fixes, 100u);
  // The sky below it, a disc on the left, with the tracks shaded in it.
  const Box sky = BoxOf(image, kSkyColour);
  // 352 across inside its rim.
  EXPECT_NEAR(sky.width(), 351, 2);
  EXPECT_NEAR(sky.height(), 351, 2);
  EXPECT_LT(sky.right, kPageWidth / 2u);
  EXPECT_GT(sky.top, field.bottom);
  EXPECT_GT(DigitPixels(image, sky), 1000u);
}

}  // namespace
}  // namespace kelvra
