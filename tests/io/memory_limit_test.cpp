// Loads under an address-space limit (RLIMIT_AS), in a forked child: when the whole model does
// not fit, every curve is kept without tubes; only when even the samples do not fit are the
// leading curves kept, or, where the load may choose by size, every curve in the compact store.
// The child must end normally either way.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sanitized_build.h"
#include "streamline_writers.h"
#include "wire_loading.h"
#include "wire_path.h"

namespace {

constexpr int kCurves = 100;
constexpr int kPoints = 200;
// Samples of one curve: (m - 1)(n - 1) + 1 for m points at n = 20 samples per segment.
constexpr std::size_t kSamplesPerCurve = (kPoints - 1) * 19 + 1;

struct LimitedLoad {
  bool ended = false;  // the child exited normally
  bool store = false;  // on the compact store's path
  std::size_t curves = 0;
  std::uint64_t points = 0;
  std::size_t samples = 0;
  bool tubes = true;
  bool anyRing = false;
  std::string message;
};

std::uint64_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// loadWire(path) in a child whose address space may grow by `roomBytes` at most; the model
// path unless said otherwise; on `threads` threads when given (WIREVIEWER_THREADS).
LimitedLoad loadWithRoom(const std::string& path, std::uint64_t roomBytes, PathChoice choice = PathChoice::model,
                         const char* threads = nullptr) {
  LimitedLoad result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const rlimit limit{mappedBytes() + roomBytes, mappedBytes() + roomBytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    if (threads != nullptr) setenv("WIREVIEWER_THREADS", threads, 1);
    LoadOptions options;
    options.echoCounts = false;
    options.reportErrors = false;
    options.path = choice;
    const LoadedWire loaded = loadWire(path, options);
    bool anyRing = false;
    if (loaded.model) {
      for (const TubeMesh& t : loaded.model->tubes) anyRing = anyRing || !t.contours.empty();
    }
    std::ostringstream reply;
    reply << (loaded.path() == WirePath::store) << ' ' << loaded.curves << ' ' << loaded.points << ' ' << loaded.samples
          << ' ' << loaded.tubes << ' ' << anyRing << ' ' << loaded.message;
    const std::string text = reply.str();
    _exit(write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  result.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::istringstream fields(text);
  fields >> result.store >> result.curves >> result.points >> result.samples >> result.tubes >> result.anyRing;
  std::getline(fields >> std::ws, result.message);
  return result;
}

class MemoryLimit : public testing::Test {
 protected:
  void SetUp() override {
    if (kSanitizedBuild) GTEST_SKIP() << "sanitizers reserve more address space than any limit allows";
    path_ = testing::TempDir() + "memory_limit_" + std::to_string(getpid()) + ".cve";
    std::FILE* f = std::fopen(path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%d\n", kCurves);
    for (int c = 0; c < kCurves; ++c) {
      std::fprintf(f, "%d\n", kPoints);
      for (int i = 0; i < kPoints; ++i) {
        std::fprintf(f, "%.17g %.17g %.17g\n", 0.01 * i, std::sin(0.05 * i + c), std::cos(0.03 * i * c));
      }
    }
    ASSERT_EQ(std::fclose(f), 0);
  }
  void TearDown() override {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  std::string path_;
};

// `count` straight streamlines of `points` points each, streamline c along (c, i, i / 2).
std::vector<Polyline> straightStreamlines(std::size_t count, std::size_t points) {
  std::vector<Polyline> streamlines(count);
  for (std::size_t c = 0; c < count; ++c) {
    for (std::size_t i = 0; i < points; ++i) streamlines[c].push_back({double(c), double(i), 0.5 * double(i)});
  }
  return streamlines;
}

// A streamline file larger than the address space left is mapped in part: the streamlines
// wholly in that part (a .tck's with their NaN separator) are kept, every point of them, and
// one line says so. 3,000 streamlines of 60 points: 2.2 MB either way, 1 MB of room.
TEST(MemoryLimitStreamlines, AFileLargerThanTheRoomKeepsTheStreamlinesWhollyInItsMappedPart) {
  if (kSanitizedBuild) GTEST_SKIP() << "sanitizers reserve more address space than any limit allows";
  constexpr std::size_t kStreamlines = 3000, kPointsEach = 60;
  const std::vector<Polyline> streamlines = straightStreamlines(kStreamlines, kPointsEach);
  const std::string tck = format_test::tckBytes<float>("Float32LE", false, streamlines, "", 4);
  const std::size_t tckOffset = tck.size() - (kStreamlines * (kPointsEach + 1) + 1) * 12;
  struct Case {
    const char* name;
    std::string bytes;
    // Where streamline c's record ends, counted from the start of the file.
    std::function<std::uint64_t(std::size_t c)> end;
  };
  const Case cases[] = {
      {"tck", tck, [&](std::size_t c) { return tckOffset + (c + 1) * (kPointsEach + 1) * 12; }},
      {"trk", format_test::trkOf(streamlines), [&](std::size_t c) { return 1000 + (c + 1) * (4 + kPointsEach * 12); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = testing::TempDir() + "memory_limit_" + std::to_string(getpid()) + "." + c.name;
    {
      std::ofstream out(path, std::ios::binary);
      out << c.bytes;
    }
    const LimitedLoad loaded = loadWithRoom(path, std::uint64_t{1} << 20, PathChoice::bySize);
    std::remove(path.c_str());
    ASSERT_TRUE(loaded.ended);
    EXPECT_TRUE(loaded.store);
    const std::string head = "not enough address space to map all " + std::to_string(c.bytes.size()) +
                             " bytes of the file; only the " + std::to_string(loaded.curves) +
                             " curves wholly in its first ";
    ASSERT_EQ(loaded.message.rfind(head, 0), 0u) << loaded.message;
    const std::uint64_t part = std::stoull(loaded.message.substr(head.size()));
    EXPECT_EQ(loaded.message, head + std::to_string(part) + " bytes are read");
    EXPECT_LT(part, c.bytes.size());
    std::size_t wholly = 0;
    while (wholly < kStreamlines && c.end(wholly) <= part) ++wholly;
    EXPECT_GT(wholly, 0u);
    EXPECT_EQ(loaded.curves, wholly);
    EXPECT_EQ(loaded.points, wholly * kPointsEach);
  }
}

// A text format is parsed whole (a .vtk's lines follow all of its points): in whatever room,
// every curve is read, or none with one line that says why; the program goes on either way.
TEST(MemoryLimitStreamlines, ATextFormatInTooLittleRoomIsRefusedWithAMessage) {
  if (kSanitizedBuild) GTEST_SKIP() << "sanitizers reserve more address space than any limit allows";
  constexpr int kLines = 6000, kPointsEach = 30;
  std::ostringstream vtk;
  vtk << "# vtk DataFile Version 3.0\ncurves\nASCII\nDATASET POLYDATA\nPOINTS " << kLines * kPointsEach
      << " float\n";
  for (int c = 0; c < kLines; ++c) {
    for (int i = 0; i < kPointsEach; ++i) vtk << c << ' ' << i << " 0.5\n";
  }
  vtk << "LINES " << kLines << ' ' << kLines * (kPointsEach + 1) << '\n';
  for (int c = 0; c < kLines; ++c) {
    vtk << kPointsEach;
    for (int i = 0; i < kPointsEach; ++i) vtk << ' ' << c * kPointsEach + i;
    vtk << '\n';
  }
  const std::string path = testing::TempDir() + "memory_limit_" + std::to_string(getpid()) + ".vtk";
  {
    std::ofstream out(path, std::ios::binary);
    out << vtk.str();
  }
  bool refused = false, read = false;
  for (const std::uint64_t room : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 12u, 16u, 24u, 48u}) {
    SCOPED_TRACE(room);
    const LimitedLoad loaded = loadWithRoom(path, room << 20, PathChoice::bySize);
    ASSERT_TRUE(loaded.ended);
    if (loaded.curves == 0) {
      EXPECT_EQ(loaded.message.rfind("cannot read: not enough memory for ", 0), 0u) << loaded.message;
      refused = true;
    } else {
      EXPECT_EQ(loaded.curves, std::size_t{kLines});
      EXPECT_EQ(loaded.message, "");
      read = true;
    }
  }
  std::remove(path.c_str());
  EXPECT_TRUE(refused);
  EXPECT_TRUE(read);
}

// The tubes of 20,000 points take about 500 MB, their samples about 10 MB.
TEST_F(MemoryLimit, EveryCurveIsKeptWithoutTubesWhenOnlyTheSamplesFit) {
  const LimitedLoad loaded = loadWithRoom(path_, std::uint64_t{96} << 20);
  ASSERT_TRUE(loaded.ended);
  EXPECT_EQ(loaded.curves, std::size_t{kCurves});
  EXPECT_EQ(loaded.samples, kCurves * kSamplesPerCurve);
  EXPECT_FALSE(loaded.tubes);
  EXPECT_FALSE(loaded.anyRing);
  EXPECT_NE(loaded.message.find("the model of all 100 curves with tubes needs about"), std::string::npos)
      << loaded.message;
  EXPECT_NE(loaded.message.find("every curve is shown, without tubes"), std::string::npos) << loaded.message;
}

TEST_F(MemoryLimit, LeadingCurvesAreKeptWhenEvenTheSamplesDoNotFit) {
  const LimitedLoad loaded = loadWithRoom(path_, std::uint64_t{6} << 20);
  ASSERT_TRUE(loaded.ended);
  EXPECT_GT(loaded.curves, 0u);
  EXPECT_LT(loaded.curves, std::size_t{kCurves});
  EXPECT_EQ(loaded.samples, loaded.curves * kSamplesPerCurve);
  EXPECT_FALSE(loaded.tubes);
  EXPECT_NE(loaded.message.find("even without tubes"), std::string::npos) << loaded.message;
  EXPECT_NE(loaded.message.find("; only the first " + std::to_string(loaded.curves) + " curves are shown"),
            std::string::npos)
      << loaded.message;
}

// Room for the estimate of the whole model, but not for what its build takes on every core
// besides (each worker's stack and allocator arena): whatever the build runs out of, every
// curve is kept.
TEST_F(MemoryLimit, TubesThatDoNotFitAfterAllLeaveEveryCurve) {
  for (const std::uint64_t room : {std::uint64_t{520} << 20, std::uint64_t{600} << 20, std::uint64_t{700} << 20}) {
    SCOPED_TRACE(room >> 20);
    const LimitedLoad loaded = loadWithRoom(path_, room);
    ASSERT_TRUE(loaded.ended);
    EXPECT_EQ(loaded.curves, std::size_t{kCurves});
    EXPECT_EQ(loaded.samples, kCurves * kSamplesPerCurve);
    if (!loaded.tubes) {
      EXPECT_NE(loaded.message.find("every curve is shown, without tubes"), std::string::npos) << loaded.message;
    }
  }
}

TEST_F(MemoryLimit, RoomForTheWholeModelKeepsTheTubes) {
  const LimitedLoad loaded = loadWithRoom(path_, std::uint64_t{3} << 30);
  ASSERT_TRUE(loaded.ended);
  EXPECT_EQ(loaded.curves, std::size_t{kCurves});
  EXPECT_TRUE(loaded.tubes);
  EXPECT_TRUE(loaded.anyRing);
  EXPECT_EQ(loaded.message, "");
}

// By size, the 20,000 points' 398,000 samples are more than a frame draws: the compact store,
// 12 bytes a curve and 24 a point here, keeps every curve where not even the model's samples
// fit; in less room than that, the leading curves it can hold.
TEST_F(MemoryLimit, ByTheirSizeTheCompactStoreKeepsEveryCurveWhereTheModelCannot) {
  const LimitedLoad loaded = loadWithRoom(path_, std::uint64_t{6} << 20, PathChoice::bySize);
  ASSERT_TRUE(loaded.ended);
  EXPECT_TRUE(loaded.store);
  EXPECT_EQ(loaded.curves, std::size_t{kCurves});
  EXPECT_EQ(loaded.samples, 0u);
  EXPECT_EQ(loaded.message, "");
}

// A swept room, from less than the file to several times it, on both paths: more room never
// keeps fewer curves, and a message that counts the curves shown counts those kept. A file
// that fits the room whole leaves no less for its curves than its leading part did where it
// did not. 4,000 streamlines of 60 points: 2.9 MB. On one thread: a forked child keeps the
// allocator's arenas as its parent fitted them, with no limit, and under a limit each further
// thread's arena would take room of its own.
TEST(MemoryLimitStreamlines, MoreRoomNeverKeepsFewerCurvesAndTheMessageCountsThoseShown) {
  if (kSanitizedBuild) GTEST_SKIP() << "sanitizers reserve more address space than any limit allows";
  constexpr std::size_t kStreamlines = 4000, kPointsEach = 60;
  const std::vector<Polyline> streamlines = straightStreamlines(kStreamlines, kPointsEach);
  const std::string tck = format_test::tckBytes<float>("Float32LE", false, streamlines, "", 4);
  const std::string path = testing::TempDir() + "memory_limit_sweep_" + std::to_string(getpid()) + ".tck";
  {
    std::ofstream out(path, std::ios::binary);
    out << tck;
  }
  const std::regex claim("only the (first )?([0-9]+) ");
  const double file = static_cast<double>(tck.size());
  for (const PathChoice choice : {PathChoice::store, PathChoice::model}) {
    SCOPED_TRACE(choice == PathChoice::store ? "store" : "model");
    std::size_t previous = 0;
    // From a fifth of the file to four times it, a twentieth of the file apart; the model's
    // curves take some 40 times their file, so it is swept on to 60 times.
    const double last = choice == PathChoice::store ? 4.0 : 60.0;
    for (double share = 0.2; share <= last; share += share < 4.0 ? 0.05 : 2.0) {
      const auto room = static_cast<std::uint64_t>(share * file);
      SCOPED_TRACE("room " + std::to_string(room));
      const LimitedLoad loaded = loadWithRoom(path, room, choice, "1");
      ASSERT_TRUE(loaded.ended);
      EXPECT_GE(loaded.curves, previous) << loaded.message;
      previous = std::max(previous, loaded.curves);
      std::smatch m;
      if (loaded.curves < kStreamlines) {
        ASSERT_TRUE(std::regex_search(loaded.message, m, claim)) << loaded.message;
        EXPECT_EQ(std::stoull(m[2].str()), loaded.curves) << loaded.message;
      } else {
        EXPECT_FALSE(std::regex_search(loaded.message, m, claim)) << loaded.message;
      }
    }
    EXPECT_EQ(previous, kStreamlines);
  }
  std::remove(path.c_str());
}

}  // namespace
