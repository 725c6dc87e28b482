// A small reader of JSON text for the tests of the summaries: the whole of
// RFC 8259's grammar (a \u escape is kept as its six characters, which no
// document of ours writes), into a tree that keeps each number's text, so
// that a test sees the decimals a layout promises.
#ifndef KELVRA_TESTS_SUPPORT_JSON_READER_H_
#define KELVRA_TESTS_SUPPORT_JSON_READER_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvra::testing {

struct JsonMember;

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0.0;
  std::string text;  // a string's characters, a number's as written
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // in order

  bool is_null() const { return type == Type::kNull; }
  // The member `key` of an object; nothing when there is none.
  const JsonValue* Find(std::string_view key) const;
  // The member `key`, or a null value when there is none.
  const JsonValue& operator[](std::string_view key) const;
};

// A member of an object: its key and value, named as a pair's.
struct JsonMember {
  std::string first;
  JsonValue second;
};

// The value of the whole text, blanks around it allowed; nothing, with
// where it failed in `error`, for anything else.
std::optional<JsonValue> ReadJson(std::string_view text, std::string* error = nullptr);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_JSON_READER_H_
