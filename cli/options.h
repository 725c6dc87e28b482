// Command-line options of kelvra, in the usual GNU short and long forms.
// ParseOptions only reads its arguments: it prints nothing and opens no file,
// and on any fault it names the problem so that the caller can stop at once.
#ifndef KELVRA_CLI_OPTIONS_H_
#define KELVRA_CLI_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_settings.h"

namespace kelvra {

struct Options {
  static constexpr std::int32_t kMaxJobs = 256;

  // What the conversion is told, as the options set it: the week (from
  // --week or --date; none: asked for on the console), the capture, the
  // RINEX file (with --long-name or --split the directory it goes into,
  // "." unless -o names one), the version, the header's texts, the time
  // window, gzip and Compact RINEX (a file's name may ask for either, as
  // the caller decides once it knows the name is no directory), --split,
  // --jobs (1 to kMaxJobs; 0: as the capture's size and the machine's
  // cores call for), -v and --report. What the output turns out to be is
  // added by the caller once the output is prepared.
  RunSettings run;
  // --long-name: the file is named by the RINEX convention of its version.
  bool long_name = false;
  // --force: a name the program chooses may replace an existing file.
  bool force = false;
  // --sync: the file reaches the disk before it takes its name.
  bool sync = false;
  // --help: print Usage() and exit 0; it wins when --version is given too.
  bool help = false;
  // --version: print VersionText() and exit 0.
  bool version = false;
};

struct ParsedOptions {
  Options options;
  // Empty on success. Otherwise one line naming the problem, without the
  // leading "kelvra: " and without a line end; options are then unusable.
  std::string error;
};

// The parse in progress: the options so far, and what the rules between
// options need to know of the ones already given.
struct OptionParse;

// What the bash completion offers for an option's value.
enum class ValueCompletion {
  kNothing,          // no value, or one that no list can offer (a week, a text)
  kFile,             // a file's name
  kDirectoryOrFile,  // a file's name, or a directory that takes the file
  kWords,            // one of the row's words
};

// One option: how it is spelled, what --help and the man page say of it,
// what it sets and how the shell completes it. ParseOptions, Usage(), the
// man page, the bash completion (both written by make_docs) and the tests
// walk the same rows, in the order that --help and the man page list them
// and an ambiguous abbreviation names its candidates.
struct OptionRow {
  std::string_view long_name;
  char short_name;            // '\0': long form only
  std::string_view argument;  // "N" of --week=N; empty: the option takes no value
  std::string usage;          // --help's text, '\n' between its lines
  // Takes the value (empty for an option without one) under `option`, the
  // spelling that messages name; empty on success, else the message.
  std::string (*set)(OptionParse& parse, std::string_view option, std::string_view value);
  // The man page's paragraph in troff, without a last line end: what follows
  // the .TP heading that make_docs writes from the names and the argument.
  std::string_view manual;
  ValueCompletion completion = ValueCompletion::kNothing;
  std::string words = {};  // kWords: the values offered, blank-separated
};

std::vector<OptionRow> OptionTable();

// Parses the arguments after the program name. A long option may be cut to
// any prefix that begins no other (a name in full always counts as itself),
// and messages then name it in full. An option given twice keeps its last
// value, but --week and --date conflict in either order. --help and
// --version only set their flags: every other argument must still parse.
ParsedOptions ParseOptions(std::span<const std::string_view> args);

// The --help text and the --version text, each ending with a line end.
std::string Usage();
std::string VersionText();

// Second line of a usage error on the error stream.
inline constexpr std::string_view kUsageHint = "Try 'kelvra --help' for more information.";

}  // namespace kelvra

#endif  // KELVRA_CLI_OPTIONS_H_
