// The path a load takes: by size, the model while a frame's samples fit, the compact store
// beyond; forced by the options or by WIREVIEWER_LOAD_PATH; readCurveFile's model whatever the
// size. Standard output either way: a curve file's counts, one line for the other formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "curve_source.h"
#include "format_test_support.h"
#include "streamline_writers.h"
#include "wire_loading.h"

namespace {

using namespace format_test;

// `count` streamlines of `points` points each, of values floats hold exactly.
std::vector<Polyline> streamlines(int count, int points) {
  std::vector<Polyline> out;
  for (int s = 0; s < count; ++s) {
    Polyline p;
    for (int i = 0; i < points; ++i) p.push_back({s * 0.5 + i / 64.0, -s * 0.25, (i % 5) * 0.125});
    out.push_back(std::move(p));
  }
  return out;
}

std::string curveText(const std::vector<Polyline>& polylines) {
  std::string out = std::to_string(polylines.size()) + "\n";
  for (const Polyline& p : polylines) {
    out += std::to_string(p.size()) + "\n";
    for (const Vec3d& v : p) out += std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + "\n";
  }
  return out;
}

std::vector<Polyline> storedPolylines(const CurveStore& store) {
  std::vector<Polyline> out;
  for (std::size_t c = 0; c < store.curveCount(); ++c) out.push_back(store.polyline(c));
  return out;
}

class LoadPath : public LoadingDir {
 protected:
  void SetUp() override {
    LoadingDir::SetUp();
    ::unsetenv("WIREVIEWER_LOAD_PATH");
  }
  void TearDown() override {
    ::unsetenv("WIREVIEWER_LOAD_PATH");
    LoadingDir::TearDown();
  }
};

// 100 streamlines of m points have 100 ((m - 1) 19 + 1) samples at 20 per segment: 260,400
// for 138 points and 262,300 for 139, about a frame's 262,144; 129,300 for 69 points and
// 131,200 for 70, about half a frame, for one of two coupled viewers.
TEST_F(LoadPath, BySizeTheModelUntilAFrameIsFullThenTheCompactStore) {
  const struct {
    int points;
    std::size_t viewers;
    WirePath path;
  } cases[] = {
      {138, 1, WirePath::model}, {139, 1, WirePath::store}, {69, 2, WirePath::model}, {70, 2, WirePath::store},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.viewers) + " viewers");
    const std::vector<Polyline> written = streamlines(100, c.points);
    LoadOptions options;
    options.viewersPerFrame = c.viewers;
    const LoadedWire loaded = load(write("set.tck", tckBytes<float>("Float32LE", false, written, "", 4)), options);
    EXPECT_EQ(loaded.message, "");
    EXPECT_EQ(out_, "tck: 100 curves, " + std::to_string(100 * c.points) + " points\n");
    EXPECT_EQ(loaded.path(), c.path);
    EXPECT_EQ(loaded.curves, 100u);
    EXPECT_EQ(loaded.points, 100u * c.points);
    // Either way the store holds the points, the model's on the model path.
    EXPECT_EQ(storedPolylines(*loaded.store), written);
    if (c.path == WirePath::model) {
      EXPECT_EQ(loaded.model->polylines, written);
      EXPECT_EQ(loaded.samples, 100u * ((c.points - 1) * 19 + 1));
      continue;
    }
    EXPECT_FALSE(loaded.model);
    EXPECT_EQ(loaded.samples, 0u);
    EXPECT_TRUE(loaded.mapped);
    EXPECT_NE(loaded.file, nullptr);
    EXPECT_EQ(storedPolylines(*loaded.store), written);
  }
}

TEST_F(LoadPath, ForcedByTheOptionsOrTheEnvironment) {
  const std::string small = write("small.tck", tckBytes<float>("Float32LE", false, streamlines(3, 4), "", 4));
  const std::string large = write("large.tck", tckBytes<float>("Float32LE", false, streamlines(100, 139), "", 4));
  const struct {
    const char* name;
    PathChoice choice;
    const char* environment;
    const std::string& path;
    WirePath taken;
  } cases[] = {
      {"the options ask for the store", PathChoice::store, nullptr, small, WirePath::store},
      {"the options ask for the model", PathChoice::model, nullptr, large, WirePath::model},
      {"the environment asks for the store", PathChoice::bySize, "store", small, WirePath::store},
      {"the environment asks for the model", PathChoice::bySize, "model", large, WirePath::model},
      {"the options win over the environment", PathChoice::model, "store", small, WirePath::model},
      {"an unknown setting leaves it to size", PathChoice::bySize, "fast", large, WirePath::store},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.environment != nullptr) {
      ::setenv("WIREVIEWER_LOAD_PATH", c.environment, 1);
    } else {
      ::unsetenv("WIREVIEWER_LOAD_PATH");
    }
    LoadOptions options;
    options.path = c.choice;
    const LoadedWire loaded = load(c.path, options);
    EXPECT_EQ(loaded.path(), c.taken);
    EXPECT_EQ(loaded.store->curveCount(), loaded.curves);
    EXPECT_EQ(loaded.curves, &c.path == &small ? 3u : 100u);
  }
}

// A curve file too large for a frame is held as doubles, exactly as read, in the compact
// store, and still echoes every count; readCurveFile gives its model all the same.
TEST_F(LoadPath, ACurveFileKeepsItsEchoInTheStoreAndReadCurveFileItsModel) {
  const std::vector<Polyline> written = streamlines(100, 139);
  const std::string path = write("large.cve", curveText(written));
  const LoadedWire loaded = load(path);
  std::string counts = "100\n";
  for (int i = 0; i < 100; ++i) counts += "139\n";
  EXPECT_EQ(out_, counts);
  EXPECT_EQ(loaded.path(), WirePath::store);
  ASSERT_NE(loaded.store, nullptr);
  EXPECT_FALSE(loaded.mapped);
  EXPECT_EQ(loaded.store->scalar(), CurveStore::Scalar::f64);
  EXPECT_EQ(storedPolylines(*loaded.store), written);

  testing::internal::CaptureStdout();
  WireModel model;
  readCurveFile(path, model);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), counts);
  EXPECT_EQ(model.polylines, written);
  EXPECT_EQ(model.samples.size(), 100u);
}

// The store's reading runs between two progress calls, which may cancel it before it starts.
// The leading curves in a store's budget: a budget of exactly the bytes of k curves' store
// keeps those k curves, a byte less one curve fewer.
TEST_F(LoadPath, AStoreOfExactlyItsBudgetKeepsEveryCurve) {
  const std::string path = write("set.cve", curveText(streamlines(600, 5)));
  const CurveSource source = CurveSource::open(path);
  ASSERT_EQ(source.pointCounts().size(), 600u);
  for (const std::size_t k : {std::size_t{1}, std::size_t{256}, std::size_t{257}, std::size_t{600}}) {
    const std::uint64_t bytes = source.storeBytes(k);
    EXPECT_EQ(source.curvesInStoreBudget(bytes), k) << k;
    EXPECT_EQ(source.curvesInStoreBudget(bytes - 1), k - 1) << k;
  }
}

TEST_F(LoadPath, ProgressIsAskedAroundTheStoreAndMayCancelIt) {
  const std::string path = write("large.trk", trkOf(streamlines(100, 139)));
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "run to the end");
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    LoadOptions options;
    options.progress = [&](std::size_t built, std::size_t total) {
      calls.emplace_back(built, total);
      return !cancel;
    };
    const LoadedWire loaded = load(path, options);
    EXPECT_EQ(loaded.path(), WirePath::store);
    EXPECT_EQ(loaded.cancelled, cancel);
    if (cancel) {
      EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 100}}));
      EXPECT_EQ(loaded.curves, 0u);
      EXPECT_EQ(loaded.message, "loading cancelled; the first 0 of 100 curves are shown");
      EXPECT_EQ(out_, "trk: 0 curves, 0 points\n");
    } else {
      EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 100}, {100, 100}}));
      EXPECT_EQ(loaded.curves, 100u);
      EXPECT_FALSE(loaded.mapped);
      EXPECT_EQ(loaded.message, "");
    }
  }
}

}  // namespace
