#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A JSON value as parseJson reads it: null, true/false, a number (a double), a string, an
// array or an object. Every value remembers where it began, for messages that point at it.
struct JsonValue {
  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  bool boolean = false;
  double number = 0.0;
  std::string string;
  std::vector<JsonValue> items;                            // array
  std::vector<std::pair<std::string, JsonValue>> members;  // object, in file order
  int line = 1;
  int column = 1;

  // The member of an object with this name, or null.
  const JsonValue* member(std::string_view name) const;
};

// Parses one JSON text (RFC 8259; a value, white space around it, nothing else). Strict:
// no comments, no trailing commas, no NaN or infinities, only numbers a double holds (one
// beyond its range, or too small for it, is refused), no repeated member names. Untrusted input is bounded: at most `maxDepth` nested arrays and
// objects and at most 1 MiB of text. On failure returns false with `error` as
// "LINE:COLUMN: what is wrong".
bool parseJson(std::string_view text, JsonValue& out, std::string& error, int maxDepth = 16);
