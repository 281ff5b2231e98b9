#pragma once

// Properties of parseCurveText that hold for every input, shared by the fuzz target and by
// the test that replays the seed corpus and every input that ever found a fault. The input
// is compared with a reference reader built on classic-locale stream extraction token by
// token, and checked for what a caller relies on: every echoed count was read from the
// input, every coordinate is a number written in the input, never more polylines than
// declared curves, a one-line message, and (for small inputs) a model with one sample list
// and one tube per polyline and (m - 1)(n - 1) + 1 samples for m >= 2 points.

#include <cstdint>
#include <cstring>
#include <locale>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "curve_text.h"
#include "white_space.h"
#include "wire_settings.h"
#include "wire_model.h"

namespace curve_properties {

inline std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// A whole token by stream extraction: a double, or a count (digits with an optional "+").
inline bool streamDouble(const std::string& token, double& value) {
  std::istringstream in(token);
  in.imbue(std::locale::classic());
  in >> value;
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

inline bool streamCount(const std::string& token, std::uint64_t& value) {
  const std::size_t digits = token[0] == '+' ? 1 : 0;
  if (digits == token.size()) return false;
  for (std::size_t i = digits; i < token.size(); ++i)
    if (token[i] < '0' || token[i] > '9') return false;
  std::istringstream in(token);
  in.imbue(std::locale::classic());
  unsigned long long v = 0;
  in >> v;
  value = v;
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

struct Reference {
  std::vector<Polyline> polylines;
  std::vector<std::uint64_t> counts;
  bool complete = false;
};

inline Reference referenceRead(const std::vector<std::string>& t) {
  Reference r;
  std::size_t next = 0;
  std::uint64_t curves = 0;
  if (next == t.size() || !streamCount(t[next++], curves)) return r;
  r.counts.push_back(curves);
  for (std::uint64_t c = 0; c < curves; ++c) {
    std::uint64_t points = 0;
    if (next == t.size() || !streamCount(t[next++], points)) return r;
    r.counts.push_back(points);
    r.polylines.emplace_back();
    for (std::uint64_t i = 0; i < points; ++i) {
      Vec3d v;
      if (next + 3 > t.size()) return r;
      if (!streamDouble(t[next], v.x) || !streamDouble(t[next + 1], v.y) || !streamDouble(t[next + 2], v.z)) return r;
      next += 3;
      r.polylines.back().push_back(v);
    }
  }
  r.complete = true;
  return r;
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline std::uint64_t bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// The first property the input violates, or nullptr when it satisfies all of them.
inline const char* violation(std::string_view text) {
  const CurveFileContent content = parseCurveText(text);
  const std::vector<std::string> t = tokens(text);

  // Every count and every coordinate is a token of the input.
  std::set<std::uint64_t> countTokens;
  std::set<std::uint64_t> numberTokens;
  for (const std::string& token : t) {
    std::uint64_t n = 0;
    double v = 0;
    if (streamCount(token, n)) countTokens.insert(n);
    if (streamDouble(token, v)) numberTokens.insert(bits(v));
  }
  for (const std::uint64_t n : content.counts) {
    if (countTokens.count(n) == 0) return "count not in the input";
  }
  for (const Polyline& p : content.polylines) {
    for (const Vec3d& v : p) {
      if (!numberTokens.count(bits(v.x)) || !numberTokens.count(bits(v.y)) || !numberTokens.count(bits(v.z)))
        return "coordinate not in the input";
    }
  }
  if (content.counts.empty() ? !content.polylines.empty() : content.polylines.size() > content.counts[0])
    return "more polylines than curves declared";
  if (content.counts.size() != (content.counts.empty() ? 0 : content.polylines.size() + 1))
    return "not one point count per polyline";
  if (content.error.find('\n') != std::string::npos) return "message of more than one line";

  // The same as stream extraction token by token.
  const Reference ref = referenceRead(t);
  if (content.counts != ref.counts) return "counts differ from stream extraction";
  if (content.polylines.size() != ref.polylines.size()) return "curves differ from stream extraction";
  for (std::size_t i = 0; i < ref.polylines.size(); ++i) {
    if (content.polylines[i].size() != ref.polylines[i].size()) return "points differ from stream extraction";
    for (std::size_t j = 0; j < ref.polylines[i].size(); ++j) {
      const Vec3d& a = content.polylines[i][j];
      const Vec3d& b = ref.polylines[i][j];
      if (!sameBits(a.x, b.x) || !sameBits(a.y, b.y) || !sameBits(a.z, b.z))
        return "value differs from stream extraction";
    }
  }
  if (content.error.empty() != ref.complete) return "error reported differs from stream extraction";

  // Small inputs: the model the reader would build.
  std::size_t points = 0;
  for (const Polyline& p : content.polylines) points += p.size();
  if (points <= 64 && content.polylines.size() <= 64) {
    const WireModel model(content.polylines, {}, kSamplesPerSegment, kWireParameter);
    if (model.samples.size() != content.polylines.size()) return "not one sample list per polyline";
    if (model.tubes.size() != content.polylines.size()) return "not one tube per polyline";
    for (std::size_t i = 0; i < content.polylines.size(); ++i) {
      const std::size_t m = content.polylines[i].size();
      const std::size_t perSegment = static_cast<std::size_t>(kSamplesPerSegment) - 1;
      if (m >= 2 && model.samples[i].size() != (m - 1) * perSegment + 1) return "not (m - 1)(n - 1) + 1 samples";
    }
  }
  return nullptr;
}

}  // namespace curve_properties
