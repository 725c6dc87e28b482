/*
 * Parses JSON text by recursive descent into a tree of JsonValue, and looks members up in that
 * tree. ReadJson hands the text to a Reader, whose Whole reads one value and refuses what follows
 * it; Value picks a branch by the first character, and Array and Object call back into Value for
 * what they hold. The methods share one read position, which only moves forward, and one error
 * message, while nullopt carries a failure up to ReadJson.
 */
#include "tests/support/json_reader.h"

#include <cstdlib>

namespace kelvra::testing {
namespace {

// Holds a view, so the text must outlive the reader; one reader serves one reading, as neither
// position nor error is reset.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Whole() {
    std::optional<JsonValue> value = Value(0);
    Blanks();
    if (value && at_ != text_.size()) return Fail("text after the value");
    return value;
  }
  const std::string& error() const { return error_; }

 private:
  // The outermost value has depth 0, so an array may sit inside 64 others, but a value inside that
  // one fails at depth 65. This bounds the recursion.
  static constexpr int kDeepest = 64;

  // Returning nullopt lets a method of any optional type write `return Fail(...)`; the byte given
  // is the read position, which may be just past the character at fault.
  std::nullopt_t Fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at byte " + std::to_string(at_);
    return std::nullopt;
  }
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // What follows the word is left to the caller: "nullx" leaves the x, which Whole refuses.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return Fail("a string expected");
    std::string s;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
      if (c != '\\') {
        s += c;
        continue;
      }
      // A backslash as the last character ends the loop, and the missing quote is reported below.
      if (at_ >= text_.size()) break;
      const char e = text_[at_++];
      // An escape's letter and its meaning share an index: n is at 5 in both.
      const std::string_view plain = "\"\\/bfnrt";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      if (const std::size_t k = plain.find(e); k != std::string_view::npos) {
        s += meant[k];
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        s += "\\u";
        s.append(text_.substr(at_, 4));
        at_ += 4;
      } else {
        return Fail("a bad escape");
      }
    }
    if (!Take('"')) return Fail("an unterminated string");
    return s;
  }

  std::optional<JsonValue> Number() {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      // A leading zero stands alone: "01" stops after the 0, and the caller refuses the 1.
      ++at_;
    } else if (!digits()) {
      return Fail("a value expected");
    }
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return Fail("a fraction");
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return Fail("an exponent");
    }
    JsonValue v;
    v.type = JsonValue::Type::kNumber;
    v.text = std::string(text_.substr(start, at_ - start));
    // strtod needs a terminated string, so it reads the copy and not the view.
    v.number = std::strtod(v.text.c_str(), nullptr);
    return v;
  }

  std::optional<JsonValue> Value(int depth) {
    if (depth > kDeepest) return Fail("nested too deep");
    Blanks();
    JsonValue v;
    if (at_ >= text_.size()) return Fail("a value expected");
    const char c = text_[at_];
    if (c == '{') return Object(depth);
    if (c == '[') return Array(depth);
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      v.type = JsonValue::Type::kString;
      v.text = std::move(*s);
      return v;
    }
    if (Word("null")) return v;
    if (Word("true") || Word("false")) {
      v.type = JsonValue::Type::kBool;
      // "true" ends in "ue", "false" in "se".
      v.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return v;
    }
    return Number();
  }

  std::optional<JsonValue> Array(int depth) {
    ++at_;
    JsonValue v;
    v.type = JsonValue::Type::kArray;
    // The empty array is taken here because the loop demands a value after each comma, so "[1,]"
    // fails.
    if (Take(']')) return v;
    do {
      std::optional<JsonValue> item = Value(depth + 1);
      if (!item) return std::nullopt;
      v.items.push_back(std::move(*item));
    } while (Take(','));
    if (!Take(']')) return Fail("',' or ']' expected");
    return v;
  }

  std::optional<JsonValue> Object(int depth) {
    ++at_;
    JsonValue v;
    v.type = JsonValue::Type::kObject;
    if (Take('}')) return v;
    do {
      std::optional<std::string> key = String();
      if (!key) return std::nullopt;
      if (!Take(':')) return Fail("':' expected");
      std::optional<JsonValue> value = Value(depth + 1);
      if (!value) return std::nullopt;
      // Duplicate keys are all kept; Find returns the first.
      v.members.push_back({std::move(*key), std::move(*value)});
    } while (Take(','));
    if (!Take('}')) return Fail("',' or '}' expected");
    return v;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

// The shared null value lets lookups chain: v["a"]["b"] is null when there is no "a".
const JsonValue& JsonValue::operator[](std::string_view key) const {
  static const JsonValue kNone;
  const JsonValue* value = Find(key);
  return value != nullptr ? *value : kNone;
}

std::optional<JsonValue> ReadJson(std::string_view text, std::string* error) {
  Reader reader(text);
  std::optional<JsonValue> value = reader.Whole();
  if (!value && error != nullptr) *error = reader.error();
  return value;
}

}  // namespace kelvra::testing
