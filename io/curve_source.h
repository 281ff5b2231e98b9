#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "curve_formats.h"
#include "mapped_file.h"
#include "read_store.h"
#include "tck_reader.h"
#include "trk_reader.h"
#include "trx_reader.h"

// A curve file opened and read far enough to know its curves and their point counts, before
// its points go into a model (polylines) or a compact store (store): the step between reading
// and the choice of what to build.
//
// Streamline files (.tck, .trk) are mapped (mapped_file.h) and only scanned here: where each
// streamline lies is found, no point is read into memory; polylines() or store() reads them.
// TRX (a zip archive or a folder) is read by trx_reader.h, its stored arrays mapped where
// they lie; it holds its mappings itself. The other formats are read whole (whole_file.h) and parsed into polylines here, their counts
// kept for the echo.
//
// A file that shrinks while it is read loses the curves that are no longer wholly in it, and
// one rewritten in place loses them all; `error` then says so (a mapped .tck store still follows its file afterwards, through its
// available triplets).
class CurveSource {
 public:
  static CurveSource open(const std::string& path);

  bool opened() const { return opened_; }
  CurveFormat format() const { return format_; }
  // The first fault met so far: of the header, the counts or, once read, the points.
  const std::string& error() const { return error_; }
  // Curves and points found; a reading of the points can keep fewer (a .trk point that is
  // not finite).
  std::size_t curveCount() const { return count_.size(); }
  std::uint64_t pointCount() const { return points_; }
  const std::vector<std::uint32_t>& pointCounts() const { return count_; }
  // Memory the compact store of the first `curves` curves takes: 12 bytes a curve for where
  // it lies, its chunk's bounds, its points where they are not the file's own (a .tck that is
  // borrowed takes none), and the file's mapped pages as far as those curves reach.
  std::uint64_t storeBytes(std::size_t curves) const;
  // The most leading curves whose compact store takes at most `budget` bytes.
  std::size_t curvesInStoreBudget(std::uint64_t budget) const;
  // What the first `curves` curves take on the model's path besides their model: the store of
  // the model's points (doubles, 24 bytes a point and 12 a curve, and their chunks' bounds) and
  // the file's mapped pages as far as those curves reach, held while they are read.
  std::uint64_t besidesModelBytes(std::size_t curves) const;
  // The address space the file's mapping holds now (0 when nothing is mapped), and the part of
  // it from the file's start through the end of the first `curves` curves, which reading them
  // keeps; keepLeadingCurves gives back the rest.
  std::uint64_t mappedBytes() const;
  std::uint64_t mappedBytesThrough(std::size_t curves) const;
  // Keeps only the first `curves` curves, and the file mapped only as far as they reach; a
  // message of a file mapped in part then counts those curves.
  void keepLeadingCurves(std::size_t curves);
  // The file's bytes while the source holds them (a streamline file, until its points are
  // read); empty otherwise.
  std::string_view fileBytes() const { return file_ != nullptr ? file_->bytes() : std::string_view(); }
  // Every count a curve file's reading echoes, in order (curve files only; empty otherwise).
  const std::vector<std::uint64_t>& echoCounts() const { return echo_; }
  // A TRX file's arrays (its values and groups as well as its points); null for the other
  // formats. Kept after the points are read.
  const std::shared_ptr<const TrxFile>& trx() const { return trx_; }

  // The first `curves` curves (at most all) as polylines of doubles. Once: the file is let go.
  std::vector<Polyline> polylines(std::size_t curves);
  // The first `curves` curves in a compact store: a .tck's own mapped triplets where they can
  // be borrowed, owned triplets otherwise (float for .tck and .trk, doubles as read for the
  // other formats). Once: the source keeps nothing of it. A null store when the memory for
  // its points was refused.
  ReadStore store(std::size_t curves);

 private:
  void takeTrx(TrxFile trx);
  void walkTrk();
  bool parseText(const std::string& path);
  void cutToBackedBytes();
  // Whether the scan of a file mapped in part stopped only because that part ends.
  bool scanEndedAtLeadingPart() const;
  void scanTckInRoom();
  std::string partMappedMessage() const;
  std::uint64_t storeBytesPerPoint() const;
  std::uint64_t endOfCurve(std::size_t curve) const;

  bool opened_ = false;
  CurveFormat format_ = CurveFormat::cve;
  std::string error_;
  std::shared_ptr<MappedFile> file_;
  TckScan tck_;
  TrkScan trk_;
  std::shared_ptr<const TrxFile> trx_;
  std::vector<Polyline> parsed_;  // the other formats
  std::vector<std::uint32_t> count_;
  std::size_t scanned_ = 0;  // curves the scan found, before any was lost to a cut
  bool partMapped_ = false;  // error_ says the file is mapped in part
  std::size_t wholly_ = 0;   // the curves wholly in that part
  std::uint64_t partBytes_ = 0;  // and the part's bytes
  std::uint64_t points_ = 0;
  std::vector<std::uint64_t> echo_;
};
