#include "curve_source.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "curve_store.h"
#include "format_support.h"
#include "tck_store.h"
#include "trk_store.h"
#include "trx_store.h"
#include "whole_file.h"

namespace {

// Of the address space left, the share a file that does not fit whole may map of itself: most
// of it, the rest for the scan's lists; the load then keeps the curves that fit with their
// store and the drawing, and gives back the pages beyond them. A store that decodes the points
// into memory of its own (a .trk) needs as much again for them, so a third.
constexpr double kLeadingShare = 0.9;
constexpr double kDecodedShare = 1.0 / 3.0;

}  // namespace

// The walk of a .trk's counts reads one count per streamline, which touches every page: the
// pages ahead are mapped in at once, and those behind leave the process's memory.
void CurveSource::walkTrk() {
  const MappedFile& file = *file_;
  const std::string_view bytes = file.bytes();
  std::uint64_t from = 0;
  file.willRead(0, kTrkWalkStep);
  trk_ = scanTrk(bytes, [&](std::uint64_t offset) {
    file.willRead(offset, kTrkWalkStep);
    file.doneWith(from, offset - from);
    from = offset;
  });
  // The last stretch too: a store decodes the points part by part, letting each part's pages
  // go, which it could not do for pages still held here.
  file.doneWith(from, bytes.size() - from);
  error_ = trk_.error;
  count_ = trk_.count;
}

// Text is parsed into memory whole, as the whole-file reader reads it: what is larger than the
// machine's memory is refused before any of it is scanned. False when nothing could be read.
bool CurveSource::parseText(const std::string& path) {
  file_.reset();
  std::string text;
  if (!readWholeFile(path, text, error_)) {
    opened_ = false;
    return false;
  }
  CurveFileContent content;
  try {
    content = parseCurveBytes(format_, text);
  } catch (const std::bad_alloc&) {
    // The points of a text format are known only once it is parsed whole (a .vtk's lines come
    // after all of its points): nothing of it can be kept.
    error_ = "cannot read: not enough memory for the curves in its " + std::to_string(text.size()) + " bytes";
    opened_ = false;
    return false;
  }
  std::string().swap(text);
  parsed_ = std::move(content.polylines);
  if (format_ == CurveFormat::cve) echo_ = std::move(content.counts);
  error_ = std::move(content.error);
  count_.reserve(parsed_.size());
  for (const Polyline& p : parsed_) count_.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(p.size(), UINT32_MAX)));
  return true;
}

CurveSource CurveSource::open(const std::string& path) {
  CurveSource source;
  if (trxFolder(path)) {
    source.opened_ = true;
    source.format_ = CurveFormat::trx;
    source.takeTrx(readTrx(path));
    return source;
  }
  source.file_ = MappedFile::open(path, source.error_, kLeadingShare);
  if (source.file_ == nullptr) return source;
  source.opened_ = true;
  source.format_ = detectCurveFormat(path, source.file_->bytes().substr(0, 1024));
  if (source.format_ == CurveFormat::trk) {
    source.file_->keepLeading(static_cast<std::uint64_t>(static_cast<double>(source.file_->bytes().size()) *
                                                         (kDecodedShare / kLeadingShare)));
  }
  const std::string_view bytes = source.file_->bytes();
  switch (source.format_) {
    case CurveFormat::tck:
      source.scanTckInRoom();
      source.error_ = source.tck_.error;
      source.count_ = source.tck_.count;
      break;
    case CurveFormat::trk:
      source.walkTrk();
      break;
    case CurveFormat::trx: {
      // The arrays keep the mapping they lie in; the source holds none of its own.
      TrxFile trx = readTrxArchive(bytes, source.file_);
      source.file_.reset();
      source.takeTrx(std::move(trx));
      return source;
    }
    default:
      if (!source.parseText(path)) return source;
      break;
  }
  for (const std::uint32_t n : source.count_) source.points_ += n;
  source.scanned_ = source.count_.size();
  if (source.file_ != nullptr) {
    if (source.file_->leadingPart() && source.scanEndedAtLeadingPart()) {
      // The scan's fault is only that the part mapped ends; the curves wholly in it are kept.
      source.partMapped_ = true;
      source.wholly_ = source.count_.size();
      source.partBytes_ = source.file_->bytes().size();
      source.error_ = source.partMappedMessage();
    }
    source.cutToBackedBytes();
  }
  return source;
}

// The scan's lists (and its threads) grow with the streamlines it finds. Where the mapping
// leaves them no room, its leading three quarters are kept and scanned again (down to a page).
void CurveSource::scanTckInRoom() {
  for (;;) {
    const std::uint64_t size = file_->bytes().size();
    try {
      tck_ = scanTck(file_->bytes());
      return;
    } catch (const std::bad_alloc&) {
      tck_ = TckScan();
      if (!file_->mapped() || size <= 4096) throw;
      file_->keepOnlyLeading(size / 4 * 3);
      if (file_->bytes().size() >= size) throw;
    }
  }
}

std::string CurveSource::partMappedMessage() const {
  const std::string head = "not enough address space to map all " + std::to_string(file_->fileBytes()) + " bytes of the file; only the ";
  const std::string part = std::to_string(wholly_) + " curves wholly in its first " + std::to_string(partBytes_) + " bytes";
  if (count_.size() == wholly_) return head + part + " are read";
  return head + "first " + std::to_string(count_.size()) + " of the " + part + " are shown";
}

void CurveSource::takeTrx(TrxFile trx) {
  error_ = trx.error;
  count_ = trx.count;
  points_ = 0;
  for (const std::uint32_t n : count_) points_ += n;
  trx_ = std::make_shared<const TrxFile>(std::move(trx));
}

bool CurveSource::scanEndedAtLeadingPart() const {
  const std::uint64_t part = file_->bytes().size();
  if (format_ == CurveFormat::tck) {
    if (!tck_.headerRead) return false;
    const std::uint64_t data = part > tck_.layout.dataOffset ? part - tck_.layout.dataOffset : 0;
    return tck_.triplets == data / tck_.layout.tripletBytes();
  }
  if (format_ != CurveFormat::trk || !trk_.headerRead) return false;
  // Where the next streamline's count lies, and whether its record would end past the part
  // mapped but within the file.
  const std::uint64_t next =
      count_.empty() ? kTrkHeaderBytes : endOfCurve(count_.size() - 1) + 4 * std::uint64_t{trk_.layout.properties};
  if (next + 4 > part) return true;
  const auto points = format_support::load<std::int32_t>(
      file_->bytes().data() + next, trk_.layout.bigEndian ? format_support::ByteOrder::big : format_support::ByteOrder::little);
  if (points < 0) return false;
  const std::uint64_t end = next + 4 + std::uint64_t(points) * trk_.layout.pointBytes() +
                            4 * std::uint64_t{trk_.layout.properties};
  return end > part && end <= file_->fileBytes();
}

std::uint64_t CurveSource::endOfCurve(std::size_t curve) const {
  if (format_ == CurveFormat::tck) {
    return tck_.layout.dataOffset + (tck_.first[curve] + tck_.count[curve]) * tck_.layout.tripletBytes();
  }
  return trk_.at[curve] + std::uint64_t{trk_.count[curve]} * trk_.layout.pointBytes();
}

void CurveSource::cutToBackedBytes() {
  if (!file_->recheck()) return;
  const std::uint64_t backed = file_->backedBytes();
  std::size_t kept = 0;
  while (kept < count_.size() && endOfCurve(kept) <= backed) ++kept;
  count_.resize(kept);
  points_ = 0;
  for (const std::uint32_t n : count_) points_ += n;
  if (format_ == CurveFormat::tck) {
    tck_.first.resize(kept);
    tck_.count.resize(kept);
  } else {
    trk_.at.resize(kept);
    trk_.count.resize(kept);
  }
  // What the reader said about the bytes beyond is about bytes that are gone.
  if (file_->state().change == MappedFile::Change::rewritten) {
    error_ = "the file changed on disk while it was read; none of its " + std::to_string(scanned_) + " curves are kept";
  } else {
    error_ = "the file shrank to " + std::to_string(backed) + " bytes while it was read; " +
             (kept < scanned_ ? "the " + std::to_string(kept) + " of its " + std::to_string(scanned_) +
                                    " curves wholly before that are kept"
                              : "every curve lies before that");
  }
}

namespace {

constexpr std::uint64_t kStoreBytesPerCurve = sizeof(std::uint64_t) + sizeof(std::uint32_t);

std::uint64_t boundsBytes(std::size_t curves) {
  return (curves + CurveStore::kCurvesPerChunk - 1) / CurveStore::kCurvesPerChunk * sizeof(Box3f);
}

}  // namespace

std::uint64_t CurveSource::storeBytesPerPoint() const {
  switch (format_) {
    case CurveFormat::tck:
      return file_ != nullptr && tckStoreBorrows(*file_, tck_.layout) ? 0 : tck_.layout.tripletBytes();
    case CurveFormat::trk: return 3 * sizeof(float);
    case CurveFormat::trx:
      if (trx_ == nullptr || trxStoreBorrows(*trx_)) return 0;
      return trx_->positions.dtype == TrxDtype::float64 ? 3 * sizeof(double) : 3 * sizeof(float);
    default: return 3 * sizeof(double);
  }
}

std::uint64_t CurveSource::storeBytes(std::size_t curves) const {
  curves = std::min(curves, count_.size());
  std::uint64_t points = 0;
  for (std::size_t c = 0; c < curves; ++c) points += count_[c];
  return curves * kStoreBytesPerCurve + boundsBytes(curves) + points * storeBytesPerPoint() + mappedBytesThrough(curves);
}

std::size_t CurveSource::curvesInStoreBudget(std::uint64_t budget) const {
  const std::uint64_t perPoint = storeBytesPerPoint();
  std::uint64_t bytes = 0;
  for (std::size_t c = 0; c < count_.size(); ++c) {
    bytes += kStoreBytesPerCurve + count_[c] * perPoint;
    if (bytes + boundsBytes(c + 1) + mappedBytesThrough(c + 1) > budget) return c;
  }
  return count_.size();
}

std::uint64_t CurveSource::besidesModelBytes(std::size_t curves) const {
  curves = std::min(curves, count_.size());
  std::uint64_t points = 0;
  for (std::size_t c = 0; c < curves; ++c) points += count_[c];
  return curves * kStoreBytesPerCurve + boundsBytes(curves) + points * 3 * sizeof(double) + mappedBytesThrough(curves);
}

std::uint64_t CurveSource::mappedBytes() const {
  return file_ != nullptr && file_->mapped() ? file_->bytes().size() : 0;
}

std::uint64_t CurveSource::mappedBytesThrough(std::size_t curves) const {
  if (file_ == nullptr || !file_->mapped() || (format_ != CurveFormat::tck && format_ != CurveFormat::trk)) return 0;
  curves = std::min(curves, count_.size());
  const std::uint64_t end = curves == 0 ? 0 : endOfCurve(curves - 1);
  return std::min<std::uint64_t>(end, file_->bytes().size());
}

void CurveSource::keepLeadingCurves(std::size_t curves) {
  if (curves >= count_.size()) return;
  if (file_ != nullptr && (format_ == CurveFormat::tck || format_ == CurveFormat::trk)) {
    // The last curve's end, and after it a .tck's separator or a .trk's properties.
    const std::uint64_t end = curves == 0 ? 0 : endOfCurve(curves - 1);
    const std::uint64_t separator =
        format_ == CurveFormat::tck ? tck_.layout.tripletBytes() : 4 * std::uint64_t{trk_.layout.properties};
    file_->keepOnlyLeading(std::max<std::uint64_t>(1, end + separator));
  }
  count_.resize(curves);
  points_ = 0;
  for (const std::uint32_t n : count_) points_ += n;
  if (format_ == CurveFormat::tck) {
    tck_.first.resize(std::min(tck_.first.size(), curves));
    tck_.count.resize(std::min(tck_.count.size(), curves));
  } else if (format_ == CurveFormat::trk) {
    trk_.at.resize(std::min(trk_.at.size(), curves));
    trk_.count.resize(std::min(trk_.count.size(), curves));
  } else {
    parsed_.resize(std::min(parsed_.size(), curves));
  }
  if (partMapped_ && file_ != nullptr) error_ = partMappedMessage();
}

std::vector<Polyline> CurveSource::polylines(std::size_t curves) {
  curves = std::min(curves, count_.size());
  std::vector<Polyline> out;
  if (format_ == CurveFormat::tck && file_ != nullptr) {
    out = tckPolylines(file_->bytes(), tck_, curves);
    if (out.size() < curves) error_ = format_support::pointsOutOfMemory(out.size(), curves);
  } else if (format_ == CurveFormat::trk && file_ != nullptr) {
    std::string error;
    out = trkPolylines(file_->bytes(), trk_, curves, error);
    if (!error.empty() && error != trk_.error) error_ = error;
  } else if (format_ == CurveFormat::trx && trx_ != nullptr) {
    out = trxPolylines(*trx_, curves);
  } else {
    parsed_.resize(curves);
    out = std::move(parsed_);
  }
  if (file_ != nullptr) {
    // Copied from pages that may have been lost on the way.
    if (file_->recheck()) {
      const std::uint64_t backed = file_->backedBytes();
      std::size_t kept = 0;
      while (kept < out.size() && endOfCurve(kept) <= backed) ++kept;
      out.resize(kept);
      cutToBackedBytes();
    }
    file_.reset();
  }
  return out;
}

ReadStore CurveSource::store(std::size_t curves) {
  curves = std::min(curves, count_.size());
  ReadStore read;
  if (format_ == CurveFormat::tck && file_ != nullptr) {
    read = tckStore(file_, tck_, curves);
  } else if (format_ == CurveFormat::trk && file_ != nullptr) {
    std::string error;
    read = trkStore(file_, trk_, curves, error);
    if (!error.empty() && error != trk_.error) error_ = error;
  } else if (format_ == CurveFormat::trx && trx_ != nullptr) {
    read = trxStore(*trx_, curves);
  } else {
    parsed_.resize(curves);
    try {
      read.store = std::make_shared<const CurveStore>(CurveStore::fromPolylines(parsed_));
      read.copied = "parsed points";
    } catch (const std::bad_alloc&) {
      read.store = nullptr;
    }
    std::vector<Polyline>().swap(parsed_);
  }
  if (file_ != nullptr && !read.mapped && file_->recheck()) {
    // Owned points copied from pages that may have been lost on the way: those curves go.
    cutToBackedBytes();
    if (read.store != nullptr && read.store->curveCount() > count_.size()) {
      read.store = std::make_shared<const CurveStore>(read.store->leading(count_.size()));
    }
  }
  file_.reset();
  return read;
}
