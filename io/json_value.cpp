/*
 * Turns JSON text into a tree of JsonValue in a single pass from left to right. parseJson sets up
 * a Parser for the call, and value picks the reader by the next character; array and object call
 * value again, one level deeper, for what they hold. All of them share one cursor (at_, line_,
 * column_) and on success leave it just past what they read. The first failure writes the message
 * and its false passes up through every caller, so `out` may then hold part of the tree.
 */
#include "json_value.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "printable_path.h"
#include "quoted_token.h"

// A linear search that gives the first match; a value that is no object has no members and so
// gives null. The pointer leads into `members` and dangles once that vector grows or goes away.
const JsonValue* JsonValue::member(std::string_view name) const {
  for (const auto& m : members) {
    if (m.first == name) return &m.second;
  }
  return nullptr;
}

namespace {

// 1,048,576 bytes; a text of exactly this size is still read.
constexpr std::size_t kMaxText = std::size_t{1} << 20;

class Parser {
 public:
  Parser(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

  bool parse(JsonValue& out, std::string& error) {
    // Checked before the cursor moves, so this message carries the position 1:1 and `out` stays as
    // the caller gave it.
    if (text_.size() > kMaxText) return fail(error, "the file is larger than 1 MiB");
    skipSpace();
    if (!value(out, 0, error)) return false;
    skipSpace();
    if (at_ < text_.size()) return fail(error, "unexpected text after the end of the JSON value");
    return true;
  }

 private:
  // Reports the place where the cursor stands now, so a caller that means an earlier place sets
  // line_ and column_ back first. Columns count bytes: a two-byte UTF-8 character moves them by
  // two.
  bool fail(std::string& error, const std::string& what) const {
    error = std::to_string(line_) + ":" + std::to_string(column_) + ": " + what;
    return false;
  }
  // The '\0' at the end lets scans stop without a bounds check of their own. A NUL byte in the
  // text looks the same, so code that must tell the two apart compares at_ with the size.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  // Needs at_ < text_.size(), as the byte is read unchecked; callers have seen a byte here first.
  void advance() {
    if (text_[at_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++at_;
  }
  void skipSpace() {
    while (at_ < text_.size() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
  }
  // Moves the cursor only on a full match. What follows the word is left to the caller: "nullx"
  // matches here and is then refused at its x.
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    for (std::size_t i = 0; i < word.size(); ++i) advance();
    return true;
  }

  bool value(JsonValue& out, int depth, std::string& error) {
    out = JsonValue{};
    out.line = line_;
    out.column = column_;
    const char c = peek();
    if (at_ >= text_.size()) return fail(error, "the text ends where a value is due");
    if (c == '{' || c == '[') {
      // The outermost value has depth 0, so with maxDepth 16 sixteen nested brackets pass and the
      // seventeenth is refused. This also bounds the recursion, and with it the stack.
      if (depth >= maxDepth_) return fail(error, "arrays and objects nest too deeply");
      return c == '{' ? object(out, depth, error) : array(out, depth, error);
    }
    if (c == '"') {
      out.type = JsonValue::Type::string;
      return string(out.string, error);
    }
    if (literal("true")) {
      out.type = JsonValue::Type::boolean;
      out.boolean = true;
      return true;
    }
    if (literal("false")) {
      out.type = JsonValue::Type::boolean;
      return true;
    }
    if (literal("null")) return true;
    if (c == '-' || (c >= '0' && c <= '9')) return number(out, error);
    return fail(error, std::string("unexpected character '") + printable(c) + "' where a value is due");
  }

  // Keeps messages in printable ASCII: the byte 0xe9 becomes the four characters \xe9.
  static std::string printable(char c) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      static const char* hex = "0123456789abcdef";
      const auto u = static_cast<unsigned char>(c);
      return std::string("\\x") + hex[u >> 4] + hex[u & 15];
    }
    return std::string(1, c);
  }

  // Checks the grammar by hand before converting, because from_chars alone would also take "inf",
  // "nan" or leading zeros. After a leading 0 no further digit is taken, so "01" leaves the 1 for
  // the caller to refuse.
  bool number(JsonValue& out, std::string& error) {
    const std::size_t start = at_;
    const int startLine = line_;
    const int startColumn = column_;
    const auto digits = [this] {
      std::size_t n = 0;
      while (peek() >= '0' && peek() <= '9') {
        advance();
        ++n;
      }
      return n;
    };
    if (peek() == '-') advance();
    if (peek() == '0') {
      advance();
    } else if (digits() == 0) {
      return fail(error, "a number needs digits");
    }
    if (peek() == '.') {
      advance();
      if (digits() == 0) return fail(error, "a number needs digits after its decimal point");
    }
    if (peek() == 'e' || peek() == 'E') {
      advance();
      if (peek() == '+' || peek() == '-') advance();
      if (digits() == 0) return fail(error, "a number needs digits in its exponent");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    const auto [end, ec] = std::from_chars(first, last, out.number);
    if (ec == std::errc::result_out_of_range) {
      // The cursor is past the number by now; the message should point at its first character.
      line_ = startLine;
      column_ = startColumn;
      return fail(error, "the number " + printableText(std::string_view(first, static_cast<std::size_t>(last - first)), 40) +
                             " is out of the range of a double");
    } else if (ec != std::errc() || end != last) {
      return fail(error, "malformed number");
    }
    out.type = JsonValue::Type::number;
    return true;
  }

  bool string(std::string& out, std::string& error) {
    advance();  // the opening quote
    for (;;) {
      if (at_ >= text_.size()) return fail(error, "a string is not closed");
      const char c = peek();
      if (c == '"') {
        advance();
        return true;
      }
      // Only bytes below 0x20 are refused; those from 0x80 up are copied as they are, without a
      // check that they form UTF-8.
      if (static_cast<unsigned char>(c) < 0x20) return fail(error, "a control character inside a string");
      if (c != '\\') {
        out.push_back(c);
        advance();
        continue;
      }
      advance();
      const char e = peek();
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            // Stepping before each digit leaves the cursor on the fourth one, so the advance after
            // the switch ends this escape just as it ends a one-letter one.
            advance();
            const char h = peek();
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
            else return fail(error, "\\u wants four hexadecimal digits");
          }
          // Names and kinds are ASCII; anything else is kept as UTF-8 of its code unit.
          if (code < 0x80) {
            out.push_back(static_cast<char>(code));
          } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
          } else {
            out.push_back(static_cast<char>(0xe0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
          }
          break;
        }
        default:
          return fail(error, "unknown escape in a string");
      }
      advance();
    }
  }

  bool array(JsonValue& out, int depth, std::string& error) {
    out.type = JsonValue::Type::array;
    advance();
    skipSpace();
    // An empty array is accepted only here. After a comma the loop goes straight to value, which
    // refuses a ']', so "[1,]" fails.
    if (peek() == ']') {
      advance();
      return true;
    }
    for (;;) {
      JsonValue item;
      if (!value(item, depth + 1, error)) return false;
      out.items.push_back(std::move(item));
      skipSpace();
      if (peek() == ',') {
        advance();
        skipSpace();
        continue;
      }
      if (peek() == ']') {
        advance();
        return true;
      }
      return fail(error, "expected ',' or ']' in an array");
    }
  }

  bool object(JsonValue& out, int depth, std::string& error) {
    out.type = JsonValue::Type::object;
    advance();
    skipSpace();
    if (peek() == '}') {
      advance();
      return true;
    }
    for (;;) {
      if (peek() != '"') return fail(error, "expected a member name in quotes");
      const int nameLine = line_;
      const int nameColumn = column_;
      std::string name;
      if (!string(name, error)) return false;
      if (out.member(name) != nullptr) {
        line_ = nameLine;
        column_ = nameColumn;
        return fail(error, "the member " + quotedToken(name) + " is given twice");
      }
      skipSpace();
      if (peek() != ':') return fail(error, "expected ':' after a member name");
      advance();
      skipSpace();
      JsonValue item;
      if (!value(item, depth + 1, error)) return false;
      // Added only once its value is read whole, so a member that fails never enters the tree.
      out.members.emplace_back(std::move(name), std::move(item));
      skipSpace();
      if (peek() == ',') {
        advance();
        skipSpace();
        continue;
      }
      if (peek() == '}') {
        advance();
        return true;
      }
      return fail(error, "expected ',' or '}' in an object");
    }
  }

  // A view, not a copy: the caller's text must stay in place while the parser runs.
  std::string_view text_;
  int maxDepth_;
  std::size_t at_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

// A maxDepth of 0 admits only values that are neither array nor object.
bool parseJson(std::string_view text, JsonValue& out, std::string& error, int maxDepth) {
  Parser parser(text, maxDepth);
  return parser.parse(out, error);
}
