#include "text/layout.h"

#include "text/fields.h"

namespace kelvra {
namespace {

// Renders one value-taking element; a value of the wrong type for its field
// shows as asterisks rather than as some other number.
void RenderField(const Layout::Element& e, const Value& v, std::string& out) {
  using Kind = Layout::Kind;
  using Type = Value::Type;
  switch (e.kind) {
    case Kind::kText:
      if (v.type() == Type::kText) out.append(v.text());
      return;
    case Kind::kInteger:
      if (v.type() == Type::kInteger) return AppendInteger(out, v.integer(), e.width, e.digits);
      break;
    case Kind::kHex:
      if (v.type() == Type::kInteger) return AppendHex(out, v.integer(), e.width, e.digits);
      break;
    case Kind::kFixed:
      if (v.type() == Type::kReal) return AppendFixed(out, v.real(), e.width, e.digits);
      if (v.type() == Type::kInteger) {
        return AppendFixed(out, static_cast<double>(v.integer()), e.width, e.digits);
      }
      break;
    default:
      break;
  }
  AppendOverflow(out, e.width);
}

}  // namespace

void Render(const Layout& layout, std::span<const Value> values,
            std::string_view record_end, std::string& out, int group_count) {
  using Kind = Layout::Kind;
  const std::span<const Layout::Element> elements = layout.elements();
  const std::size_t size = elements.size();

  // Where a reused layout starts again: its last outermost group.
  std::size_t restart = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (elements[i].kind == Kind::kGroupBegin) {
      restart = i;
      i = static_cast<std::size_t>(elements[i].match);
    }
  }

  struct Open {
    std::size_t begin;
    int left;
  };
  std::array<Open, 8> stack{};
  std::size_t depth = 0;
  std::size_t next = 0;            // next value
  std::size_t used_at_restart = 0;  // values taken when the layout last began
  std::size_t i = 0;
  bool more = true;
  while (more) {
    if (i == size) {
      // A layout that takes no value cannot use up what is left over.
      if (next == values.size() || next == used_at_restart) break;
      out.append(record_end);
      used_at_restart = next;
      i = restart;
      depth = 0;
      continue;
    }
    const Layout::Element& e = elements[i];
    switch (e.kind) {
      case Kind::kLiteral:
        out.append(e.literal);
        ++i;
        continue;
      case Kind::kGroupBegin: {
        const int count = e.repeat == Layout::kVariableRepeat ? group_count : e.repeat;
        if (count <= 0 || depth == stack.size()) {
          i = static_cast<std::size_t>(e.match) + 1;
        } else {
          stack[depth++] = {i, count};
          ++i;
        }
        continue;
      }
      case Kind::kGroupEnd: {
        Open& top = stack[depth - 1];
        if (--top.left > 0) {
          i = top.begin + 1;
        } else {
          --depth;
          ++i;
        }
        continue;
      }
      default:
        // The line ends at the first field without a value.
        more = next < values.size();
        if (more) RenderField(e, values[next++], out);
        ++i;
        continue;
    }
  }
  if (layout.line_end()) out.append(record_end);
}

}  // namespace kelvra
