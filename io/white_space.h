#pragma once

// White space of the classic locale (space, \t, \n, \v, \f, \r), whatever locale is set:
// the one separator of curve files and group files.
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
