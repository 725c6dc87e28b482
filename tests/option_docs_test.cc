// The man page and the bash completion that the build writes from the
// option table: every option in --help, in each of them, and both as groff
// and bash read them.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options.h"
#include "tests/support/program.h"

namespace kelvra {
namespace {

using testing::ReadFile;
using testing::WorkDir;
using testing::WriteFile;

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Whether `text` holds `name` whole: as "--marker" but not as the start of
// "--marker-type", as "-w" but not inside "--week".
bool HoldsName(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find(name); at != text.npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    const bool starts = at == 0 || !IsNameChar(text[at - 1]);
    if (starts && (end == text.size() || !IsNameChar(text[end]))) return true;
  }
  return false;
}

// The row's spellings as a command line has them: "--week", and "-w".
std::vector<std::string> Spellings(const OptionRow& row) {
  std::vector<std::string> spellings = {"--" + std::string(row.long_name)};
  if (row.short_name != '\0') spellings.push_back(std::string("-") + row.short_name);
  return spellings;
}

// As troff's source has them, every '-' a minus: "\-\-week".
std::string Troff(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// The spelling --help and a man reader show: "-w, --week=N", "--gzip".
std::string Shown(const OptionRow& row) {
  std::string shown = row.short_name != '\0' ? std::string("-") + row.short_name + ", " : "";
  shown.append("--").append(row.long_name);
  if (!row.argument.empty()) shown.append("=").append(row.argument);
  return shown;
}

struct Shell {
  int status = -1;
  std::string out;
  std::string err;
};

// Shell text run in `dir`, its streams caught beside it.
Shell RunShell(const WorkDir& dir, const std::string& command) {
  const std::string streams = dir.string() + ".stream";
  const std::string full = "cd '" + dir.string() + "' && { " + command + "; } >'" + streams +
                           "1' 2>'" + streams + "2' </dev/null";
  const int raw = std::system(full.c_str());
  Shell shell{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(streams + "1"),
              ReadFile(streams + "2")};
  std::remove((streams + "1").c_str());
  std::remove((streams + "2").c_str());
  return shell;
}

// A checker of a generated file, which must pass and say nothing.
void ExpectQuietPass(const WorkDir& dir, const std::string& command) {
  const Shell shell = RunShell(dir, command);
  EXPECT_EQ(shell.status, 0) << command;
  EXPECT_EQ(shell.err, "") << command;
}

std::string Quoted(std::string_view path) {
  return std::string(1, '\'').append(path).append(1, '\'');
}

bool HasCommand(std::string_view name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// The man page's option entries: for each .TP of OPTIONS, its heading line
// and the text after it.
struct ManEntry {
  std::string heading;
  std::string text;
};

std::vector<ManEntry> ManEntries(const std::string& page) {
  std::istringstream lines(page.substr(page.find("\n.SH OPTIONS\n") + 1));
  std::vector<ManEntry> entries;
  std::string line;
  std::getline(lines, line);
  bool in_entry = false;
  while (std::getline(lines, line) && !line.starts_with(".SH ")) {
    if (line == ".TP" && std::getline(lines, line)) {
      entries.push_back({line, ""});
      in_entry = true;
    } else if (line.starts_with(".PP")) {
      in_entry = false;
    } else if (in_entry) {
      entries.back().text += (entries.back().text.empty() ? "" : "\n") + line;
    }
  }
  return entries;
}

TEST(OptionDocsTest, HelpNamesEveryOption) {
  const std::string usage = Usage();
  for (const OptionRow& row : OptionTable()) {
    for (const std::string& spelled : Spellings(row)) {
      EXPECT_TRUE(HoldsName(usage, spelled)) << spelled;
    }
  }
}

// In the table's order, each entry headed by the row's names in bold and
// its argument, and saying what the row says.
TEST(OptionDocsTest, TheManPageHasAnEntryForEveryOption) {
  const std::vector<OptionRow> table = OptionTable();
  const std::vector<ManEntry> entries = ManEntries(ReadFile(KELVRA_MAN_PAGE));
  ASSERT_EQ(entries.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionRow& row = table[i];
    const std::string& heading = entries[i].heading;
    for (const std::string& spelled : Spellings(row)) {
      EXPECT_TRUE(HoldsName(heading, Troff(spelled))) << heading;
    }
    EXPECT_EQ(heading.find(" =\\fI") != heading.npos, !row.argument.empty()) << heading;
    EXPECT_EQ(entries[i].text, row.manual) << row.long_name;
  }
}

// One heading of each form: bold names, the argument in italics with its
// separators in bold, "\-" for every minus.
TEST(OptionDocsTest, TheManPageHeadsEntriesInOneStyle) {
  const struct {
    std::string_view option;
    std::string_view heading;
  } cases[] = {
      {"week", R"(.BR \-w ", " \-\-week =\fIN\fR)"},
      {"date", R"(.BR \-d ", " \-\-date =\fIYYYY\-MM\-DD\fR)"},
      {"rinex-version", R"(.BR \-\-rinex\-version =\fIV\fR)"},
      {"long-name", R"(.B \-\-long\-name)"},
      {"force", R"(.BR \-f ", " \-\-force)"},
      {"receiver", R"(.BR \-\-receiver =\fINUMBER\fB/\fITYPE\fB/\fIVERSION\fR)"},
      {"antenna-delta", R"(.BR \-\-antenna\-delta =\fIH\fB,\fIE\fB,\fIN\fR)"},
  };
  const std::vector<OptionRow> table = OptionTable();
  const std::vector<ManEntry> entries = ManEntries(ReadFile(KELVRA_MAN_PAGE));
  ASSERT_EQ(entries.size(), table.size());
  for (const auto& c : cases) {
    std::size_t i = 0;
    while (i < table.size() && table[i].long_name != c.option) ++i;
    ASSERT_LT(i, table.size()) << c.option;
    EXPECT_EQ(entries[i].heading, c.heading);
  }
}

// Lines that groff would warn of, and the headings as a reader sees them:
// the options spelled as --help spells them.
TEST(OptionDocsTest, GroffSetsTheManPageWithoutWarnings) {
  if (!HasCommand("groff")) GTEST_SKIP() << "groff is not installed; the page is not set";
  const WorkDir dir("man_page");
  ExpectQuietPass(dir, "groff -man -ww -z " + Quoted(KELVRA_MAN_PAGE));
  const Shell shown = RunShell(dir, "groff -man -Tascii -P-cbou " + Quoted(KELVRA_MAN_PAGE));
  ASSERT_EQ(shown.status, 0) << shown.err;
  for (const OptionRow& row : OptionTable()) {
    // A tag too wide for the indent has the text on the next line.
    const std::string tag = "\n       " + Shown(row);
    EXPECT_TRUE(shown.out.find(tag + " ") != std::string::npos ||
                shown.out.find(tag + "\n") != std::string::npos)
        << Shown(row);
  }
}

// Each option as the completion offers it: with '=' where it takes a
// value, so that the value follows without a blank.
TEST(OptionDocsTest, TheCompletionOffersEveryOption) {
  const std::string script = ReadFile(KELVRA_COMPLETION);
  const std::string_view start = "\n_kelvra_options='";
  const std::size_t from = script.find(start);
  ASSERT_NE(from, std::string::npos);
  const std::size_t begin = from + start.size();
  std::istringstream words(script.substr(begin, script.find('\'', begin) - begin));
  const std::set<std::string> offered{std::istream_iterator<std::string>(words),
                                      std::istream_iterator<std::string>()};
  for (const OptionRow& row : OptionTable()) {
    const std::string value = row.argument.empty() ? "" : "=";
    EXPECT_TRUE(offered.contains("--" + std::string(row.long_name) + value)) << row.long_name;
    if (row.short_name != '\0') {
      EXPECT_TRUE(offered.contains(std::string("-") + row.short_name)) << row.long_name;
    }
  }
}

TEST(OptionDocsTest, BashReadsTheCompletionForKelvra) {
  if (!HasCommand("bash")) GTEST_SKIP() << "bash is not installed; the script is not read";
  const WorkDir dir("completion_syntax");
  ExpectQuietPass(dir, "bash -n " + Quoted(KELVRA_COMPLETION));
  const Shell sourced =
      RunShell(dir, "bash --norc --noprofile -c 'source \"$0\" && complete -p kelvra' " +
                        Quoted(KELVRA_COMPLETION));
  EXPECT_EQ(sourced.out, "complete -F _kelvra kelvra\n");
  EXPECT_EQ(sourced.err, "");
}

// The completion's replies when `words` are on the command line, the last
// the one being completed (as bash splits them: "--split" "=" "1" for
// "--split=1"), in `dir`; sorted, one a line.
Shell Complete(const WorkDir& dir, const std::vector<std::string>& words) {
  std::string command =
      "bash --norc --noprofile -c 'source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1));"
      " _kelvra; for reply in \"${COMPREPLY[@]}\"; do echo \"$reply\"; done | LC_ALL=C sort' " +
      Quoted(KELVRA_COMPLETION);
  for (const std::string& word : words) command += " '" + word + "'";
  return RunShell(dir, command);
}

TEST(OptionDocsTest, TheCompletionCompletesEveryOptionsSpellings) {
  if (!HasCommand("bash")) GTEST_SKIP() << "bash is not installed; nothing is completed";
  const WorkDir dir("completion_names");
  for (const OptionRow& row : OptionTable()) {
    for (const std::string& spelled : Spellings(row)) {
      const std::string expected = spelled + (row.argument.empty() || spelled[1] != '-' ? "" : "=");
      const Shell replies = Complete(dir, {"kelvra", spelled});
      EXPECT_NE(("\n" + replies.out).find("\n" + expected + "\n"), std::string::npos)
          << spelled << " gave:\n"
          << replies.out << replies.err;
    }
  }
}

TEST(OptionDocsTest, TheCompletionCompletesValues) {
  if (!HasCommand("bash")) GTEST_SKIP() << "bash is not installed; nothing is completed";
  const WorkDir dir("completion_values");
  WriteFile(dir / "capture.bin", "");
  std::filesystem::create_directory(dir / "capdir");
  const struct {
    std::vector<std::string> words;
    std::string replies;
  } cases[] = {
      {{"kelvra", "--rin"}, "--rinex-version=\n"},
      {{"kelvra", "-w", "1316", "--mar"},
       "--mark-slips\n--marker-number=\n--marker-type=\n--marker=\n"},
      {{"kelvra", "--rinex-version", "="}, "2.10\n3.04\n"},
      {{"kelvra", "--rinex-version", "3"}, "3.04\n"},
      // Where '=' breaks no word, the reply keeps the option.
      {{"kelvra", "--rinex-version=3"}, "--rinex-version=3.04\n"},
      {{"kelvra", "--split", "=", "1"}, "15M\n1D\n1H\n"},
      {{"kelvra", "--spl", "6"}, "6H\n"},
      {{"kelvra", "--split", ""}, "15M\n1D\n1H\n2H\n30M\n6H\n"},
      {{"kelvra", "-i", "cap"}, "capdir\ncapture.bin\n"},
      {{"kelvra", "--output", "=", "capt"}, "capture.bin\n"},
      {{"kelvra", "--report", "capd"}, "capdir\n"},
      // A week, a text: nothing to offer, and no option in their place.
      {{"kelvra", "--week", ""}, ""},
      {{"kelvra", "--marker", "="}, ""},
      // --ma begins three options: no value list stands for it.
      {{"kelvra", "--ma", "1"}, ""},
  };
  for (const auto& c : cases) {
    const Shell replies = Complete(dir, c.words);
    std::string typed;
    for (const std::string& word : c.words) typed += " " + word;
    EXPECT_EQ(replies.out, c.replies) << typed;
    EXPECT_EQ(replies.err, "") << typed;
  }
}

}  // namespace
}  // namespace kelvra
