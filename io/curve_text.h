#pragma once

#include <string_view>

#include "curve_file_content.h"

// Parses curve file text: a curve count K, then per curve a point count N and N x y z
// doubles, white-space separated, in the number forms of classic-locale stream extraction.
// Stops at the first token that is missing or malformed; text after the declared data is
// ignored. Never allocates ahead of what the text could hold.
//
// Tokens are the runs between white space (space, \t, \n, \v, \f, \r). A count is an
// optional "+" and decimal digits, at most 2^64 - 1. A coordinate is an optional sign,
// digits with an optional fraction (".5" and "1." included) and an optional exponent; it
// must not overflow a double (values too small for one become a signed zero, as stream
// extraction gives). A token with anything left over ("1.5abc", "1,5", "0x10") is malformed,
// and so are "inf", "nan", a lone sign and "1e". `error` then says what was wrong, the
// token and its line ("line 7: x of point 3 of curve 2 is \"1,5\", not a number").
CurveFileContent parseCurveText(std::string_view text);
