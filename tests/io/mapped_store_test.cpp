// A compact store that borrows a mapped .tck, while another program cuts the file: the
// curves still wholly in it stay drawable with their points, the others become unavailable,
// and nothing ends the program, whether the cut comes while the file is read or while the
// store is drawn. In child processes, as in mapped_file_test.cpp.
#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "curve_export.h"
#include "curve_source.h"
#include "format_test_support.h"
#include "mapped_file.h"
#include "smooth_curve.h"
#include "streamline_writers.h"
#include "tck_reader.h"
#include "tck_store.h"

namespace {

using format_test::ScratchDir;
using format_test::tckBytes;
using testing_support::ChildEnd;
using testing_support::runInChild;

std::vector<Polyline> streamlines(int count) {
  std::vector<Polyline> out;
  for (int s = 0; s < count; ++s) {
    Polyline p;
    for (int i = 0; i < 40 + s % 90; ++i) p.push_back({s * 0.25 + i / 64.0, -s * 0.5, i * 0.125});
    out.push_back(std::move(p));
  }
  return out;
}

// What drawing does with a store: every sample of every available curve's smooth curve.
double drawAvailable(const CurveStore& store) {
  double sum = 0;
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    if (!store.curveAvailable(c)) break;
    const auto points = [&](std::size_t i) { return store.point(c, i); };
    const SmoothCurve<decltype(points)> curve(points, store.pointCount(c));
    for (std::size_t s = 0; s < curve.segmentCount(); ++s) curve.segment(s, 20, [&](const Vec3d& v) { sum += v.x; });
  }
  return sum;
}

// The curves still available are exactly those whose triplets end within `bytes` of the file,
// with their points as written.
std::string checkAvailable(const CurveStore& store, const std::vector<Polyline>& written, std::size_t dataOffset,
                           std::uint64_t bytes) {
  std::size_t available = 0;
  for (std::size_t c = 0; c < store.curveCount(); ++c) available += store.curveAvailable(c) ? 1 : 0;
  if (store.availableCurves() != available) return "available curves " + std::to_string(store.availableCurves());
  if (available == 0 || available == store.curveCount()) return "the cut should leave some curves";
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    const std::uint64_t end = dataOffset + (store.firstTriplet(c) + store.pointCount(c)) * 12;
    if (store.curveAvailable(c) != (end <= bytes)) return "curve " + std::to_string(c) + " availability";
    if (store.curveAvailable(c) && store.polyline(c) != written[c]) return "curve " + std::to_string(c) + " points";
  }
  return "";
}

class MappedStore : public ScratchDir {};

TEST_F(MappedStore, FileCutWhileDrawnLeavesTheCurvesStillInIt) {
  const std::vector<Polyline> written = streamlines(3000);
  const std::string bytes = tckBytes<float>("Float32LE", false, written, "", 4);
  const std::string path = write("cut.tck", bytes);
  const std::uint64_t cut = bytes.size() / 2 + 7;
  const ChildEnd end = runInChild([&](std::string& said) {
    std::string error;
    const std::shared_ptr<MappedFile> file = MappedFile::open(path, error);
    const TckScan scan = scanTck(file->bytes());
    const ReadStore read = tckStore(file, scan, scan.first.size());
    if (!read.mapped || read.store->curveCount() != written.size()) return said = "not a mapped store", 1;
    const CurveStore& store = *read.store;
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread drawing([&] {
      while (!stop.load()) {
        drawAvailable(store);
        frames.fetch_add(1);
      }
    });
    while (frames.load() < 2) std::this_thread::yield();
    if (::truncate(path.c_str(), static_cast<off_t>(cut)) != 0) return said = "truncate", 1;
    const int seen = frames.load();
    while (frames.load() < seen + 3) std::this_thread::yield();
    // A frame that ignores availability reads the lost pages too.
    for (std::size_t c = 0; c < store.curveCount(); ++c) (void)store.polyline(c);
    stop.store(true);
    drawing.join();
    if (!store.shrunk()) return said = "not shrunk after the faults", 1;
    file->recheck();
    said = checkAvailable(store, written, scan.layout.dataOffset, cut);
    return said.empty() ? 0 : 1;
  });
  EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
  EXPECT_EQ(end.code, 0) << end.said;
}

// However far the reading got when the cut came, what is kept is a leading run of the
// streamlines as written: in a mapped .tck store, which follows the file from then on, and in
// the owned store of a .trk, whose points copied from lost pages are dropped.
TEST_F(MappedStore, FileCutWhileReadKeepsLeadingStreamlinesAsWritten) {
  const std::vector<Polyline> written = streamlines(20000);
  for (const auto& [name, bytes] : {std::pair{"cut.tck", tckBytes<float>("Float32LE", false, written, "", 4)},
                                    std::pair{"cut.trk", format_test::trkOf(written)}}) {
    for (const int delayUs : {0, 1000, 5000}) {
      SCOPED_TRACE(std::string(name) + " cut after " + std::to_string(delayUs) + " us");
      const std::string path = write(name, bytes);
      const ChildEnd end = runInChild([&](std::string& said) {
        std::thread cutter([&] {
          std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
          (void)::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 3));
        });
        CurveSource source = CurveSource::open(path);
        const ReadStore read = source.store(source.curveCount());
        cutter.join();
        // A cut after the reading is told by the window's watch on the file: bytes lost in the
        // file's last page read as zeros without a fault.
        if (read.file != nullptr) read.file->recheck();
        if (read.store == nullptr) return said = "no store", 1;
        const CurveStore& store = *read.store;
        drawAvailable(store);
        for (std::size_t c = 0; c < store.curveCount(); ++c) {
          if (store.curveAvailable(c) && store.polyline(c) != written[c]) return said = "curve " + std::to_string(c), 1;
        }
        return 0;
      });
      EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
      EXPECT_EQ(end.code, 0) << end.said;
    }
  }
}

// Every change of the file on disk is seen when it is asked, not only the first: each cut
// leaves the curves still wholly in the file, a rewrite in place leaves none (the pages hold
// other bytes now), and an append leaves every curve read. An export writes the curves still
// there, its count true, and refuses a file rewritten.
TEST_F(MappedStore, EveryChangeOnDiskIsSeenAndNoCurveIsGuessed) {
  const std::vector<Polyline> written = streamlines(3000);
  const std::string bytes = tckBytes<float>("Float32LE", false, written, "", 1);
  struct Step {
    const char* what;
    std::uint64_t size;      // the file's size after the step
    bool rewrite;            // new bytes in place of the old ones, from the data on
    MappedFile::Change change;
    std::uint64_t keptBytes;  // the curves that end within these bytes stay available
  };
  const std::uint64_t whole = bytes.size();
  const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
      {"cut twice, then grown back", {{"cut", whole / 2 + 5, false, MappedFile::Change::cut, whole / 2 + 5},
                                      {"cut again", whole / 4 + 3, false, MappedFile::Change::cut, whole / 4 + 3},
                                      {"grown back", whole, true, MappedFile::Change::rewritten, 0}}},
      {"rewritten at the same size", {{"rewritten", whole, true, MappedFile::Change::rewritten, 0}}},
      {"appended to", {{"grown", whole + 4096, false, MappedFile::Change::grew, whole}}},
      {"cut, then appended to", {{"cut", whole / 3, false, MappedFile::Change::cut, whole / 3},
                                 {"grown", whole / 3 + 100000, false, MappedFile::Change::cut, whole / 3}}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    const std::string path = write("changed.tck", bytes);
    // The file's time as it was read lies in the past, so every change moves it on (file
    // times are as coarse as a few milliseconds).
    const timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(path.c_str(), past), 0);
    const ChildEnd end = runInChild([&](std::string& said) {
      CurveSource source = CurveSource::open(path);
      const ReadStore read = source.store(source.curveCount());
      if (!read.mapped || read.store->curveCount() != written.size()) return said = "not a mapped store", 1;
      const CurveStore& store = *read.store;
      const std::uint64_t dataOffset = bytes.find("END\n") + 4;
      for (const Step& step : steps) {
        std::string now = bytes.substr(0, std::min<std::uint64_t>(step.size, whole));
        if (step.rewrite) {
          for (std::size_t i = dataOffset; i < now.size(); ++i) now[i] = static_cast<char>(now[i] ^ 0x5a);
        }
        if (step.size > whole) now += std::string(step.size - whole, '\x7f');
        if (step.rewrite || step.size > whole) {
          // In place, as dd conv=notrunc writes, or appended to.
          FILE* f = std::fopen(path.c_str(), "r+b");
          if (f == nullptr || std::fwrite(now.data(), 1, now.size(), f) != now.size() || std::fclose(f) != 0) {
            return said = "cannot write", 1;
          }
        } else if (::truncate(path.c_str(), static_cast<off_t>(step.size)) != 0) {
          return said = "truncate", 1;
        }
        read.file->recheck();
        const MappedFile::State state = read.file->state();
        if (state.change != step.change) return said = std::string(step.what) + ": change " + std::to_string(int(state.change)), 1;
        std::size_t kept = 0;
        while (kept < written.size() && dataOffset + (store.firstTriplet(kept) + store.pointCount(kept)) * 12 <= step.keptBytes) {
          ++kept;
        }
        if (store.availableCurves() != kept) {
          return said = std::string(step.what) + ": " + std::to_string(store.availableCurves()) + " curves available, not " +
                        std::to_string(kept), 1;
        }
        drawAvailable(store);
        for (std::size_t c = 0; c < kept; ++c) {
          if (store.polyline(c) != written[c]) return said = std::string(step.what) + ": curve " + std::to_string(c), 1;
        }
        const std::string out = path + ".out.tck";
        std::remove(out.c_str());
        const ExportResult exported =
            exportCurves(store, std::vector<std::uint8_t>(store.curveCount(), 1), out, nullptr, read.file.get());
        if (step.change == MappedFile::Change::rewritten) {
          if (exported.ok || ::access(out.c_str(), F_OK) == 0) return said = std::string(step.what) + ": exported", 1;
          continue;
        }
        const CurveFileContent back = parseTck(format_test::contentOf(out));
        const std::vector<Polyline> leading(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(kept));
        if (!exported.ok || exported.written != kept || !back.error.empty() || back.polylines != leading) {
          return said = std::string(step.what) + ": the export is not the curves still there: " + exported.error + back.error, 1;
        }
      }
      return 0;
    });
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.code, 0) << end.said;
  }
}

}  // namespace
