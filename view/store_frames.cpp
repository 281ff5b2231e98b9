/*
 * Draws a curve store into key buffers within time limits, learning from each drawing how long the
 * next will take. A moving frame draws a leading share of the curves straight into the shown
 * buffer. beginRefinement then plans passes from that share on, and repeated refineSlice calls
 * work through them chunk by chunk. The first pass fills the work buffer, which is swapped in once
 * complete; later passes draw into the shown buffer itself.
 */
#include "store_frames.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "level_of_detail.h"
#include "thread_runner.h"

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The unit of work for the cost measurements and for sizing frames and slices; both sides must
// count it alike.
std::uint64_t workOf(const RasterStats& stats) { return stats.points + stats.vertices; }

// Input points per chunk of the store, of the curves the filters show: what a frame reads.
std::vector<std::uint64_t> pointsPerChunk(const CurveStore& store, const CurveFilters& filters) {
  std::vector<std::uint64_t> points(store.chunkBounds().size(), 0);
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    if (filters.shows(c)) points[c / CurveStore::kCurvesPerChunk] += store.pointCount(c);
  }
  return points;
}

}  // namespace

// Store and mask are compared by address, so a new selection is noticed when it comes as a new
// mask object. Holding both pointers keeps an old address from being reused by another object.
void StoreFrames::countChunkPoints(const CurveFilters& filters) {
  if (store_.get() == pointsStore_.get() && filters.shown == pointsMask_ &&
      chunkPoints_.size() == store_->chunkBounds().size())
    return;
  chunkPoints_ = pointsPerChunk(*store_, filters);
  pointsStore_ = store_;
  pointsMask_ = filters.shown;
}

StoreFrames::StoreFrames(unsigned threads)
    : threads_(threads), costs_(threads > 0 ? threads : usableCores()) {}

StoreFrames::Report StoreFrames::drawMoving(std::shared_ptr<const CurveStore> store, RasterRequest request,
                                            double budgetMs) {
  refining_ = false;
  complete_ = false;
  Report report;
  report.kind = Kind::moving;
  report.shownChanged = true;
  // Cleared before the null check, so without a store the shown picture is blank rather than
  // stale.
  shown_.reset(request.camera.width, request.camera.height);
  if (store == nullptr) return report;
  store_ = std::move(store);
  countChunkPoints(request.filters);

  request.detail = movingDetail();
  const std::vector<std::size_t> chunks = chunksInView(*store_, request);
  std::uint64_t pointsInView = 0;
  for (const std::size_t k : chunks) pointsInView += chunkPoints_[k];
  // Work expected for all curves in view: 1,000,000 points at 1.0 vertices per point make
  // 2,000,000.
  const double fraction = movingFraction(budgetMs, costs_, double(pointsInView) * (1.0 + verticesPerPoint_));
  request.subset = CurveSubset::leading(fraction);

  const auto start = std::chrono::steady_clock::now();
  report.stats = rasterizeChunks(*store_, request, chunks, 0, chunks.size(), shown_, threads_);
  report.milliseconds = millisecondsSince(start);
  report.fraction = fraction;
  costs_.addRaster(workOf(report.stats), report.milliseconds);
  // A small sample would give an erratic ratio, and none at all a division by zero, so the last
  // ratio stays.
  if (report.stats.points > 10000) verticesPerPoint_ = double(report.stats.vertices) / double(report.stats.points);
  movingFraction_ = fraction;
  shownRequest_ = std::move(request);
  return report;
}

StoreFrames::Report StoreFrames::drawWhole(std::shared_ptr<const CurveStore> store, RasterRequest request) {
  refining_ = false;
  Report report;
  report.kind = Kind::whole;
  report.shownChanged = true;
  shown_.reset(request.camera.width, request.camera.height);
  request.detail = settledDetail();
  request.subset = CurveSubset::all();
  if (store != nullptr) {
    const auto start = std::chrono::steady_clock::now();
    report.stats = rasterizeStore(*store, request, shown_, threads_);
    report.milliseconds = millisecondsSince(start);
    costs_.addRaster(workOf(report.stats), report.milliseconds);
  }
  // Moved only now, since the drawing above still reads through `store`. A null store also counts
  // as complete, with a blank picture.
  store_ = std::move(store);
  complete_ = true;
  shownRequest_ = std::move(request);
  return report;
}

void StoreFrames::beginRefinement(std::shared_ptr<const CurveStore> store, RasterRequest request) {
  complete_ = false;
  refining_ = store != nullptr;
  if (!refining_) return;
  // Keeps the store alive between slices, as the chunk indices and point counts refer to it.
  store_ = std::move(store);
  countChunkPoints(request.filters);
  request_ = std::move(request);
  request_.detail = settledDetail();
  chunks_ = chunksInView(*store_, request_);
  passes_ = refinementPasses(movingFraction_);
  pass_ = 0;
  nextChunk_ = 0;
  // The first pass draws its share afresh at the settled detail, so it needs a buffer apart from
  // the moving frame on show.
  drawingIntoShown_ = false;
  work_.reset(request_.camera.width, request_.camera.height);
}

StoreFrames::Report StoreFrames::refineSlice(double sliceMs) {
  Report report;
  report.kind = Kind::slice;
  if (!refining_) return report;
  request_.subset = passes_[pass_];
  report.fraction = request_.subset.fraction();

  // Chunks up to the slice's share of work, by the costs measured so far; at least one.
  const double workAllowed = sliceMs / costs_.millisecondsPerWork();
  // A pass reads only its share of each chunk: 10,000 points at a fraction of 0.25 and 1.0
  // vertices per point are 5,000 work.
  const double workPerPoint = report.fraction * (1.0 + verticesPerPoint_);
  std::size_t end = nextChunk_;
  double work = 0.0;
  while (end < chunks_.size()) {
    work += double(chunkPoints_[chunks_[end]]) * workPerPoint;
    // The first chunk is taken even when it exceeds the allowance; otherwise a large chunk would
    // halt the refinement for good.
    if (end > nextChunk_ && work > workAllowed) break;
    ++end;
  }

  KeyBuffer& target = drawingIntoShown_ ? shown_ : work_;
  const auto start = std::chrono::steady_clock::now();
  report.stats = rasterizeChunks(*store_, request_, chunks_, nextChunk_, end, target, threads_);
  report.milliseconds = millisecondsSince(start);
  costs_.addRaster(workOf(report.stats), report.milliseconds);
  if (report.stats.points > 10000) verticesPerPoint_ = double(report.stats.vertices) / double(report.stats.points);
  nextChunk_ = end;
  report.shownChanged = drawingIntoShown_;
  // With no chunk in view this is never taken, and each call simply ends one pass.
  if (nextChunk_ < chunks_.size()) return report;

  // The pass is done: from the first on, the picture refined so far is the one shown.
  if (!drawingIntoShown_) {
    // Exchanges the buffers; the moving frame left in work_ is cleared by the next
    // beginRefinement.
    shown_.swap(work_);
    drawingIntoShown_ = true;
  }
  report.shownChanged = true;
  report.passEnded = true;
  shownRequest_ = request_;
  // The shown keys hold this pass and those before it, so the recorded subset starts at 0.
  shownRequest_.subset = CurveSubset{0, passes_[pass_].end};
  ++pass_;
  nextChunk_ = 0;
  if (pass_ == passes_.size()) {
    refining_ = false;
    complete_ = true;
    shownRequest_.subset = CurveSubset::all();
  }
  return report;
}
