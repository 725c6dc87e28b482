// make_docs TEMPLATE MAN_PAGE: writes the man page, whose option entries it
// makes from the option table into the one line of TEMPLATE that is
// kPlaceholder. The build runs it, so that --help and the page cannot tell
// of different options.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: make_docs TEMPLATE MAN_PAGE\n");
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
  if (!WriteText(args[2], *man)) {
    std::fprintf(stderr, "make_docs: cannot write %s\n", args[2]);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kelvra

int main(int argc, char** argv) {
  return kelvra::Main(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
}
