// make_docs TEMPLATE MAN_PAGE COMPLETION: writes the man page, whose option
// entries it makes from the option table into the one line of TEMPLATE that
// is kPlaceholder, and the bash completion script, from the same table. The
// build runs it, so that --help, the page and the completion cannot tell of
// different options.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"

namespace kelvra {
namespace {

constexpr std::string_view kPlaceholder = "@OPTION_ENTRIES@";

// A name as troff prints it: a plain '-' may be set as a hyphen, "\-" is
// the minus that a command line needs.
std::string Troff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// The argument in italics, the separators between its parts in bold, as in
// "\fINUMBER\fB/\fITYPE\fR".
std::string ManArgument(std::string_view argument) {
  std::string out = "\\fI";
  for (char c : argument) {
    if (c == '/' || c == ',') {
      out += std::string("\\fB") + c + "\\fI";
    } else {
      out += Troff(std::string_view(&c, 1));
    }
  }
  return out + "\\fR";
}

// ".BR \-w ", " \-\-week =\fIN\fR", or ".B \-\-gzip" for a lone bold name.
std::string ManHeading(const OptionRow& row) {
  std::string names;
  if (row.short_name != '\0') names = Troff(std::string("-") + row.short_name) + " \", \" ";
  names += Troff("--" + std::string(row.long_name));
  if (!row.argument.empty()) return ".BR " + names + " =" + ManArgument(row.argument);
  return (row.short_name != '\0' ? ".BR " : ".B ") + names;
}

std::string ManEntries(std::span<const OptionRow> table) {
  std::string out;
  for (const OptionRow& row : table) {
    out += ".TP\n" + ManHeading(row) + "\n" + std::string(row.manual) + "\n";
  }
  return out;
}

// The template with its placeholder line replaced by the entries; nothing
// unless the placeholder stands once in the page, on a line of its own.
std::optional<std::string> ManPage(std::string_view page, std::string_view entries) {
  const std::string line = std::string(1, '\n').append(kPlaceholder).append(1, '\n');
  const std::size_t at = page.find(line);
  if (at == page.npos || page.find(kPlaceholder) != at + 1 ||
      page.find(kPlaceholder, at + 2) != page.npos) {
    return std::nullopt;
  }
  return std::string(page.substr(0, at + 1)) + std::string(entries) +
         std::string(page.substr(at + line.size()));
}

// What the completion does with the value of an option that takes one:
// nothing for a value no list holds, else fill COMPREPLY.
std::string ValueAction(const OptionRow& row) {
  switch (row.completion) {
    case ValueCompletion::kNothing: return "return";
    // bash's names on the disk hold both the files and the directories.
    case ValueCompletion::kFile:
    case ValueCompletion::kDirectoryOrFile: return "_kelvra_files \"$value\"";
    case ValueCompletion::kWords: return "_kelvra_words '" + row.words + "' \"$value\"";
  }
  return "return";
}

// Before the table's part of the script: the helpers, and how the word being
// completed is split into an option and the beginning of its value.
constexpr std::string_view kCompletionHead = R"(
# The long name that a spelling abbreviates, as kelvra reads it: a name in
# full, else the only one that begins so; `option` is the caller's.
_kelvra_expand() {
  [[ $option == --?* ]] || return
  local name matches=()
  for name in ${_kelvra_options//=/}; do
    [[ $name == "$option" ]] && return
    [[ $name == "$option"* ]] && matches+=("$name")
  done
  (( ${#matches[@]} == 1 )) && option=${matches[0]}
}

_kelvra_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_kelvra_words() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_kelvra() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local option=$prev value=$cur prefix=
  # bash breaks words at '=' unless told not to: "--split=1" comes as
  # "--split" "=" "1", else as one word whose replies keep "--split=".
  if [[ $cur == = ]]; then
    value=
  elif [[ $prev == = ]]; then
    option=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} value=${cur#*=} prefix=${cur%%=*}=
  fi
  _kelvra_expand
  COMPREPLY=()
  case $option in
)";

// After it: any other word is an option, and one that asks for a value
// takes it after its '=' with no blank between.
constexpr std::string_view kCompletionTail = R"(    *)
      _kelvra_words "$_kelvra_options" "$cur"
      [[ ${#COMPREPLY[@]} == 1 && $COMPREPLY == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
  esac
  COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
}

complete -F _kelvra kelvra
)";

std::string Completion(std::span<const OptionRow> table) {
  std::string options;
  std::string cases;
  for (const OptionRow& row : table) {
    std::string names;
    if (row.short_name != '\0') names = std::string("-") + row.short_name + " ";
    names += "--" + std::string(row.long_name);
    if (!options.empty()) options += ' ';
    options += names + (row.argument.empty() ? "" : "=");
    if (row.argument.empty()) continue;
    for (char& c : names) {
      if (c == ' ') c = '|';
    }
    cases += "    " + names + ") " + ValueAction(row) + " ;;\n";
  }
  return "# bash completion for kelvra, written by make_docs from its option table.\n\n"
         "_kelvra_options='" +
         options + "'\n" + std::string(kCompletionHead) + cases + std::string(kCompletionTail);
}

std::optional<std::string> ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

bool WriteText(const char* path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return !out.fail();
}

int Main(std::span<char* const> args) {
  if (args.size() != 4) {
    std::fprintf(stderr, "usage: make_docs TEMPLATE MAN_PAGE COMPLETION\n");
    return 2;
  }
  const std::optional<std::string> page = ReadText(args[1]);
  if (!page) {
    std::fprintf(stderr, "make_docs: cannot read %s\n", args[1]);
    return 1;
  }
  const std::vector<OptionRow> table = OptionTable();
  const std::optional<std::string> man = ManPage(*page, ManEntries(table));
  if (!man) {
    std::fprintf(stderr, "make_docs: %s has no line %s of its own, or more than one\n", args[1],
                 std::string(kPlaceholder).c_str());
    return 1;
  }
  for (const auto& [path, text] :
       {std::pair{args[2], *man}, std::pair{args[3], Completion(table)}}) {
    if (!WriteText(path, text)) {
      std::fprintf(stderr, "make_docs: cannot write %s\n", path);
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace kelvra

int main(int argc, char** argv) {
  return kelvra::Main(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
}
