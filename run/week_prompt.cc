#include "run/week_prompt.h"

#include "rinex/gps_time.h"
#include "text/layout.h"
#include "text/record.h"

namespace kelvra {
namespace {

constexpr Layout kPromptLayout = Layout::Parse("A,$");

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view item) {
  const bool negative = !item.empty() && item.front() == '-';
  if (!item.empty() && (item.front() == '+' || negative)) item.remove_prefix(1);
  if (item.empty() || item.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // Accumulated toward the sign, so the 32-bit range is checked before it
  // could be left.
  std::int64_t value = 0;
  for (const char c : item) {
    value = value * 10 + (negative ? -(c - '0') : c - '0');
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

WeekAnswer ParseWeekAnswer(std::string_view line) {
  // A line typed on a console that ends lines with CR LF ends before the CR.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  if (start == line.size()) return {WeekAnswer::Kind::kBlank};
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != ',' && line[end] != '/') ++end;
  if (end == start) return {WeekAnswer::Kind::kNoValue};
  const std::optional<std::int32_t> value = ParseWholeNumber(line.substr(start, end - start));
  if (!value) return {WeekAnswer::Kind::kRejected};
  return {WeekAnswer::Kind::kValue, *value};
}

std::optional<std::int32_t> AskWeek(Console& console) {
  std::string prompt;
  const Value values[] = {kWeekPrompt};
  Render(kPromptLayout, values, kConsoleLineEnd, prompt);
  std::string line;
  for (;;) {
    console.Out(prompt);
    WeekAnswer answer;
    do {
      if (!console.ReadLine(line)) return std::nullopt;
      // No week is written in thousands of characters.
      answer = line.size() > kMaxConsoleLine ? WeekAnswer{WeekAnswer::Kind::kRejected}
                                             : ParseWeekAnswer(line);
    } while (answer.kind == WeekAnswer::Kind::kBlank);
    if (answer.kind == WeekAnswer::Kind::kValue && IsDatableWeek(answer.value)) {
      return answer.value;
    }
  }
}

}  // namespace kelvra
