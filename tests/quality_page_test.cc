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
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "report/quality.h"
#include "run/exit_status.h"
#include "tests/support/capture_writer.h"
#include "tests/support/memory_run.h"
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

constexpr testing::Rgb kPlot{0xEE, 0xF2, 0xF7};
constexpr testing::Rgb kDigits[] = {{0xFD, 0xE7, 0x25},
                                    {0x5E, 0xC9, 0x62},
                                    {0x21, 0x91, 0x8C},
                                    {0x3B, 0x52, 0x8B},
                                    {0x44, 0x01, 0x54}};

TEST(QualityPageTest, ABrowserDrawsTheSampleWithItsTrackingBars) {
  const std::optional<std::string> chromium = FindChromium();
  if (!chromium) {
    GTEST_SKIP() << "no browser: chromium is not on PATH and KELVRA_CHROMIUM is not set";
  }
  const RunOutput run = Paged(testing::SampleCapture());
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const testing::WorkDir dir("quality_page");
  const fs::path page = dir / "report.html";
  const fs::path shot = dir / "report.png";
  testing::WriteFile(page, run.report);
  fs::create_directory(dir / "profile");
  constexpr int kWidth = 1280;
  constexpr int kHeight = 1600;
  std::vector<std::string> args = {
      *chromium,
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
      "--window-size=" + std::to_string(kWidth) + "," + std::to_string(kHeight),
      "--screenshot=" + shot.string(),
      "file://" + page.string()};
  // Chromium's sandbox refuses to run as root.
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  const int status = RunWithin(args, dir / "chromium.log", 25);
  ASSERT_EQ(status, 0) << testing::ReadFile(dir / "chromium.log");
  const testing::Image image = testing::ReadPng(testing::ReadFile(shot));
  ASSERT_EQ(image.error, "");
  ASSERT_EQ(image.width, static_cast<std::uint32_t>(kWidth));
  ASSERT_EQ(image.height, static_cast<std::uint32_t>(kHeight));

  // The tracking plot: the box of its background's pixels.
  std::uint32_t left = image.width, right = 0, top = image.height, bottom = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (image.at(x, y) != kPlot) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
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

}  // namespace
}  // namespace kelvra
