// JSON text built value by value, for the summaries that scripts read:
// every object and array opened is closed, keys and strings are escaped,
// and numbers are written so that a reader gets the very double back. A
// text from outside (a file name) keeps its UTF-8 characters and shows
// every other byte as \xNN, as the console shows it, so the JSON is always
// valid UTF-8.
#ifndef KELVRA_TEXT_JSON_WRITER_H_
#define KELVRA_TEXT_JSON_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

class JsonWriter {
 public:
  // Pretty: two blanks a level, a value a line; otherwise all on one line
  // without blanks, as a JSON lines file wants.
  explicit JsonWriter(bool pretty) : pretty_(pretty) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next value, inside an object.
  void Key(std::string_view key);

  void String(std::string_view text);
  // A real with the fewest digits that read back as `value`; null for a
  // NaN or an infinity, which JSON cannot write.
  void Number(double value);
  // A real with exactly `decimals` digits after the point (0 to 17),
  // rounded to nearest from its binary value: a measure written to the
  // resolution its layout states. Null for a NaN or an infinity.
  void Fixed(double value, int decimals);
  void Integer(std::int64_t value);
  void Unsigned(std::uint64_t value);
  void Bool(bool value);
  void Null();

  // The text so far; whole once every object and array is closed.
  const std::string& text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();
  void AppendQuoted(std::string_view text);

  bool pretty_;
  std::string out_;
  // Per open object or array: whether it has a value yet.
  std::vector<bool> filled_;
  bool after_key_ = false;
};

// What JsonWriter::Fixed writes, appended to `out`: for renderers of many
// small documents that write their own punctuation. A value that rounds to
// zero carries no '-'.
void AppendJsonFixed(std::string& out, double value, int decimals);
// The same written at `out`, which has room for kJsonFixedMost bytes (the
// largest binary64 has 309 digits before the point); returns the end.
inline constexpr std::size_t kJsonFixedMost = 340;
char* WriteJsonFixed(char* out, double value, int decimals);

}  // namespace kelvra

#endif  // KELVRA_TEXT_JSON_WRITER_H_
