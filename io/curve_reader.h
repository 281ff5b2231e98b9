#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vec3.h"

struct WireModel;

// What one pass over a curve file's text yields.
struct CurveFileContent {
  std::vector<Polyline> polylines;     // every curve started, each with its completely read points
  std::vector<std::uint64_t> counts;   // every count read, in file order (the lines echoed)
  std::string error;                   // empty when the text satisfied its counts; else what and where
};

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

// Reads the whole file at `path` into `text` in one go and closes it. Only regular files
// are read (a directory, a FIFO or a device is refused, so nothing blocks or runs
// without end), and none larger than the machine's memory; a file that shrinks while it is
// read gives what was there, one that grows what it held when opened. False, with `error`
// saying why (no file name in it), when nothing could be read.
bool readWholeFile(const std::string& path, std::string& text, std::string& error);

// A path as messages show it: control bytes escaped as \xNN, so a message stays one line.
std::string printablePath(const std::string& path);

// Bytes the model of `polylines` takes once built with 20 samples per segment, estimated
// from above: per sample the sample, its float path point, a ring and a normal list of 49
// points each with their list headers (about 1.3 kB per sample, 25 kB per input point).
std::uint64_t estimatedModelBytes(const std::vector<Polyline>& polylines);

// How many leading polylines have a model that fits into `budgetBytes`.
std::size_t polylinesThatFit(const std::vector<Polyline>& polylines, std::uint64_t budgetBytes);

// Memory the process can still take: what the kernel reports available (MemAvailable plus
// free swap), and no more than a cgroup memory limit leaves. The maximum value if unknown.
std::uint64_t availableMemoryBytes();

// Reads a curve file into `model`, replacing its content (by move). Echoes every count read
// to standard output, one per line, flushed; a file that cannot be opened or does not
// satisfy its counts gives one line on standard error and a model of what was read.
// The model is built with 20 samples per segment, parameter 2.0 and no constraints. When
// the model of all curves would not fit into the memory available, only the leading curves
// that fit are kept, with one line on standard error, instead of the process running out of
// memory while the model is built.
void readCurveFile(std::string path, WireModel& model);
