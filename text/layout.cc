#include "text/layout.h"

#include "text/fields.h"

namespace kelvra {
namespace {

// Where a line is being written: a buffer of its own, appended to `out` in
// one piece when the line is done (or full), so that each field is written
// in place with no string operation of its own.
class Cursor {
 public:
  explicit Cursor(std::string& out) : out_(out) {}
  ~Cursor() { Flush(); }

  // Room for `n` more characters; returns where they go.
  char* Take(std::size_t n) {
    if (used_ + n > sizeof line_) {
      Flush();
      if (n > sizeof line_) {  // a text longer than any line of the file
        const std::size_t at = out_.size();
        out_.resize(at + n);
        return out_.data() + at;
      }
    }
    char* p = line_ + used_;
    used_ += n;
    return p;
  }
  // Texts here are a blank, a line end or a label: copied byte by byte,
  // cheaper than a call at these lengths.
  void Append(std::string_view text) {
    char* p = Take(text.size());
    for (const char c : text) *p++ = c;
  }

 private:
  void Flush() {
    out_.append(line_, used_);
    used_ = 0;
  }

  std::string& out_;
  char line_[256];
  std::size_t used_ = 0;
};

// Renders one value-taking element; a value of the wrong type for its field
// shows as asterisks rather than as some other number.
void RenderField(const Layout::Element& e, const Value& v, Cursor& cursor) {
  using Kind = Layout::Kind;
  using Type = Value::Type;
  if (e.kind == Kind::kText) {
    if (v.type() == Type::kText) cursor.Append(v.text());
    return;
  }
  char* field = cursor.Take(static_cast<std::size_t>(e.width));
  switch (e.kind) {
    case Kind::kInteger:
      if (v.type() == Type::kInteger) return WriteInteger(field, v.integer(), e.width, e.digits);
      break;
    case Kind::kHex:
      if (v.type() == Type::kInteger) return WriteHex(field, v.integer(), e.width, e.digits);
      break;
    case Kind::kFixed:
      if (v.type() == Type::kReal) return WriteFixed(field, v.real(), e.width, e.digits);
      if (v.type() == Type::kInteger) {
        return WriteFixed(field, static_cast<double>(v.integer()), e.width, e.digits);
      }
      break;
    default: break;
  }
  WriteOverflow(field, e.width);
}

}  // namespace

void Render(const Layout& layout, std::span<const Value> values, std::string_view record_end,
            std::string& out, int group_count) {
  using Kind = Layout::Kind;
  const std::span<const Layout::Element> elements = layout.elements();
  Cursor cursor(out);
  std::size_t next = 0;  // next value
  int left = 0;          // repetitions still to write of the n(...) group walked
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Layout::Element& e = elements[i];
    if (e.kind == Kind::kLiteral) {
      cursor.Append(e.literal);
    } else if (e.kind == Kind::kGroupBegin) {
      left = group_count;
      if (left <= 0) i = static_cast<std::size_t>(e.match);  // on past its end
    } else if (e.kind == Kind::kGroupEnd) {
      if (--left > 0) i = static_cast<std::size_t>(e.match);  // its body again
    } else if (next < values.size()) {
      RenderField(e, values[next++], cursor);
    } else {
      break;  // the line ends at the first field without a value
    }
  }
  if (layout.line_end()) cursor.Append(record_end);
}

}  // namespace kelvra
