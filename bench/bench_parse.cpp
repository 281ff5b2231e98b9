// Parsing speed of the curve file reader on the curve text of the benchmark wires of 1k, 10k
// and 100k input points (bench_wires.h: curves of 20-200 points, coordinates printed with
// %.17g), beside two baselines over the same bytes in memory: a bare std::from_chars loop over
// every token (the limit) and classic-locale stream extraction following the counts (the
// naive reader).
//
//   bench_parse [seconds per measurement, default 0.3]
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "bench_wires.h"
#include "curve_text.h"
#include "white_space.h"

namespace {

// The limit: every token converted by from_chars, nothing else done.
double bareFromChars(const std::string& text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  double sum = 0;
  for (;;) {
    while (p != end && isSpace(static_cast<unsigned char>(*p))) ++p;
    if (p == end) break;
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc()) std::abort();
    sum += v;
    p = r.ptr;
  }
  return sum;
}

// The naive reader: formatted extraction following the counts into the same lists.
double streamExtraction(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::vector<Polyline> polylines;
  std::uint64_t curves = 0;
  in >> curves;
  for (std::uint64_t c = 0; c < curves && in; ++c) {
    std::uint64_t n = 0;
    in >> n;
    Polyline& line = polylines.emplace_back();
    for (std::uint64_t i = 0; i < n && in; ++i) {
      Vec3d v;
      in >> v.x >> v.y >> v.z;
      line.push_back(v);
    }
  }
  return polylines.empty() || polylines.back().empty() ? 0.0 : polylines.back().back().z;
}

double reader(const std::string& text) {
  const CurveFileContent content = parseCurveText(text);
  if (!content.error.empty()) std::abort();
  return content.polylines.back().back().z + static_cast<double>(content.counts.size());
}

volatile double sink;

// Best of several runs of at least `seconds` / 5 each: MB/s of `text`.
template <class F>
double megabytesPerSecond(const std::string& text, double seconds, F f) {
  using clock = std::chrono::steady_clock;
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    std::size_t iterations = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
      sink = f(text);
      ++iterations;
      elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds / 5);
    best = std::max(best, static_cast<double>(text.size()) * static_cast<double>(iterations) / elapsed / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
  std::printf("Curve file parsing, one core, MB/s of curve text (best of 5)\n\n");
  std::printf("| input points | bytes | reader | bare from_chars (limit) | stream >> | reader / limit | reader / stream |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
  bench::Summary summary;
  for (const std::size_t points : {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}}) {
    const std::string text = bench::curveText(bench::makeWire(points, 1));
    const double r = megabytesPerSecond(text, seconds, reader);
    const double bare = megabytesPerSecond(text, seconds, bareFromChars);
    const double stream = megabytesPerSecond(text, seconds, streamExtraction);
    std::printf("| %zu | %zu | %.0f | %.0f | %.0f | %.2fx | %.1fx |\n", points, text.size(), r, bare, stream,
                r / bare, r / stream);
    summary.add("reader", points, r / bare, "bare from_chars loop", bench::atLeast(0.5));
    summary.add("reader", points, r / stream, "stream extraction", bench::atLeast(5));
  }
  std::printf("\nTargets: reader >= 0.5x the bare loop, >= 5x stream extraction.\n");
  summary.print();
  return 0;
}
