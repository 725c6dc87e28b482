// The GPS week: the capture carries only seconds of week, so the operator
// gives the week, at a prompt or as an option. An answer is the first item
// of its line: an optional sign and decimal digits within 32 bits.
#ifndef KELVRA_RUN_WEEK_PROMPT_H_
#define KELVRA_RUN_WEEK_PROMPT_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "io/console.h"

namespace kelvra {

inline constexpr std::string_view kWeekPrompt = " GPS week = ";

// An optional '+' or '-' and decimal digits, within the signed 32-bit range;
// nothing for anything else.
std::optional<std::int32_t> ParseWholeNumber(std::string_view item);

struct WeekAnswer {
  enum class Kind {
    kBlank,     // empty or blank line: read the next line, no new prompt
    kNoValue,   // first item empty or a slash: prompt again
    kRejected,  // not a whole number: prompt again
    kValue,     // a number; below 1 prompts again
  };
  Kind kind;
  std::int32_t value = 0;
};

// Reads one answer line. Blanks and tabs separate; the item ends at a blank,
// a comma, a slash or the end of the line, and the rest is ignored.
WeekAnswer ParseWeekAnswer(std::string_view line);

// Prompts until a datable week (IsDatableWeek) is answered; nothing if the console input
// ends first.
std::optional<std::int32_t> AskWeek(Console& console);

}  // namespace kelvra

#endif  // KELVRA_RUN_WEEK_PROMPT_H_
