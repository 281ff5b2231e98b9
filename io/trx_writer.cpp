/*
 * Builds a TRX archive in memory for a chosen subset of curves. trxArchive first settles whether
 * the source can be used, then makes each entry as a byte string: header, positions, offsets and,
 * with a source, its per-point, per-streamline, group and per-group arrays. Each source array is
 * checked against its file before it is copied; positions then fall back to the store, while other
 * arrays are left out and named. Last, zipped packs the entries, which must stay unchanged until
 * the archive is closed because libzip reads them only then.
 */
#include "trx_writer.h"

#include <zip.h>

#include <charconv>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Reverses the bytes on a machine that stores the high byte first, so the output is the same
// everywhere: a uint32 of 258 becomes 02 01 00 00.
template <typename T>
void appendLittle(std::string& out, T value) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &value, sizeof(T));
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  if (first != 1) {
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  }
  out.append(reinterpret_cast<const char*>(b), sizeof(T));
}

// Writes the shortest form that reads back as the same double, with a point as decimal mark
// whatever the locale. Nothing is appended if the conversion fails.
void appendNumber(std::string& out, double v) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

std::string headerJson(const double (&affine)[4][4], const std::uint16_t (&dimensions)[3], std::size_t streamlines,
                       std::uint64_t vertices) {
  std::string json = "{\"VOXEL_TO_RASMM\": [";
  for (int r = 0; r < 4; ++r) {
    json += r == 0 ? "[" : ", [";
    for (int c = 0; c < 4; ++c) {
      if (c > 0) json += ", ";
      appendNumber(json, affine[r][c]);
    }
    json += "]";
  }
  json += "], \"DIMENSIONS\": [" + std::to_string(dimensions[0]) + ", " + std::to_string(dimensions[1]) + ", " +
          std::to_string(dimensions[2]) + "], \"NB_STREAMLINES\": " + std::to_string(streamlines) +
          ", \"NB_VERTICES\": " + std::to_string(vertices) + "}\n";
  return json;
}

// The column count appears only above one: three float32 columns of positions give
// positions.3.float32, a single column of fa gives fa.float32.
std::string arrayName(const std::string& name, std::size_t columns, TrxDtype dtype) {
  return name + (columns > 1 ? "." + std::to_string(columns) : std::string()) + "." + trxDtypeName(dtype);
}

// Whether the store's curves are the source's leading streamlines, point for point.
bool follows(const CurveStore& store, const TrxFile& source) {
  // The store may hold fewer curves than the source, not more. Only point counts are compared, not
  // coordinates.
  if (store.curveCount() > source.curveCount()) return false;
  for (std::size_t c = 0; c < store.curveCount(); ++c)
    if (store.pointCount(c) != source.count[c]) return false;
  return true;
}

// The rows of the kept streamlines' points (per point) or of the kept streamlines.
std::string keptRows(const TrxArray& a, const TrxFile& source, const std::vector<std::size_t>& kept, bool perPoint) {
  const std::size_t row = trxDtypeBytes(a.dtype) * a.columns;
  std::string out;
  for (const std::size_t c : kept) {
    // Per point, a curve owns a run of rows; otherwise exactly the row of its own index. For one
    // float32 column, a curve with first 10 and count 4 gives 16 bytes from byte 40.
    const std::uint64_t from = perPoint ? source.first[c] : c;
    const std::uint64_t rows = perPoint ? source.count[c] : 1;
    out.append(a.data + from * row, static_cast<std::size_t>(rows * row));
  }
  return out;
}

// The end of the rows of the kept streamlines' points (per point) or of the kept streamlines,
// in bytes from the array's start: what of it an export reads.
std::uint64_t keptEnd(const TrxArray& a, const TrxFile& source, const std::vector<std::size_t>& kept, bool perPoint) {
  if (kept.empty()) return 0;
  // Relies on `kept` being ascending: only then does the last curve end farthest into the array.
  const std::size_t c = kept.back();
  const std::uint64_t rows = perPoint ? source.first[c] + source.count[c] : c + 1;
  return rows * trxDtypeBytes(a.dtype) * a.columns;
}

// Whether the array's first `end` bytes are still those read: inflated memory and a copy of a
// file always are; a mapped file's pages while the file holds them, not cut before `end` and
// not rewritten (asked now).
bool stillInFile(const TrxArray& a, std::uint64_t end) {
  if (a.file == nullptr || !a.file->mapped()) return true;
  // Must come before state(), so that the answer is about the file as it is now.
  a.file->recheck();
  const MappedFile::State state = a.file->state();
  // `end` counts from the array's start and `backed` is compared as a file position, hence the
  // added offset. A rewritten file fails even when it is long enough.
  return state.change != MappedFile::Change::rewritten && a.fileOffset + end <= state.backed;
}

// The source's arrays no longer in their file, by entry, for the export's line.
struct LeftOut {
  std::string names;
  // Also records the entry when it answers false, so ask once per array or its name is listed
  // twice.
  bool keep(const TrxArray& a, std::uint64_t end) {
    if (stillInFile(a, end)) return true;
    names += (names.empty() ? "" : ", ") + a.entry;
    return false;
  }
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// 2000-01-01 00:00 UTC.
constexpr time_t kEntryTime = 946684800;

bool zipped(const Entries& entries, std::string& bytes, std::string& error) {
  zip_error_t problem;
  zip_error_init(&problem);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &problem);
  if (buffer == nullptr) {
    error = std::string("cannot make the archive: ") + zip_error_strerror(&problem);
    zip_error_fini(&problem);
    return false;
  }
  // Closing the archive gives up its reference to the buffer; this extra one keeps the finished
  // bytes readable afterwards.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &problem);
  bool ok = archive != nullptr;
  if (!ok) error = std::string("cannot make the archive: ") + zip_error_strerror(&problem);
  for (std::size_t i = 0; ok && i < entries.size(); ++i) {
    // The last argument 0 tells libzip not to free the data. It keeps only the pointer, so
    // `entries` must outlive zip_close.
    zip_source_t* data = zip_source_buffer(archive, entries[i].second.data(), entries[i].second.size(), 0);
    const zip_int64_t index = data != nullptr ? zip_file_add(archive, entries[i].first.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it is still ours
      // to free.
      if (data != nullptr) zip_source_free(data);
      ok = false;
    } else {
      // A fixed time: the same curves give the same bytes, whenever they are written.
      ok = zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0 &&
           zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kEntryTime, 0) == 0;
    }
    if (!ok) error = std::string("cannot make the archive: ") + zip_strerror(archive);
  }
  // The entries are read and the archive is written here. A failed close leaves the archive open,
  // so it is discarded below.
  if (ok && zip_close(archive) != 0) {
    error = std::string("cannot make the archive: ") + zip_strerror(archive);
    ok = false;
  }
  if (!ok && archive != nullptr) zip_discard(archive);
  // The buffer is read back from its start in chunks of 64 KiB and appended to `bytes`.
  if (ok && zip_source_open(buffer) == 0) {
    char chunk[1 << 16];
    for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    zip_source_close(buffer);
  } else if (ok) {
    error = "cannot read the archive made";
    ok = false;
  }
  zip_source_free(buffer);
  zip_error_fini(&problem);
  return ok;
}

}  // namespace

bool trxArchive(const CurveStore& store, const std::vector<std::size_t>& kept, const TrxFile* source,
                std::string& bytes, std::string& error, std::string* leftOut) {
  // Clearing the pointer here switches off every use of the source below, so the archive is then
  // made from the store alone.
  if (source != nullptr && !follows(store, *source)) source = nullptr;
  LeftOut gone;
  // Positions no longer in the file are written as the store holds them, not left out.
  const bool ownPositions = source != nullptr && stillInFile(source->positions, keptEnd(source->positions, *source, kept, true));
  std::uint64_t vertices = 0;
  for (const std::size_t c : kept) vertices += store.pointCount(c);
  Entries entries;
  // Supplies the header's default affine and dimensions when there is no source. It is a named
  // object because `header` refers to it to the end.
  const TrxFile plain;
  const TrxFile& header = source != nullptr ? *source : plain;
  entries.emplace_back("header.json", headerJson(header.voxelToRasmm, header.dimensions, kept.size(), vertices));
  std::string positions;
  if (ownPositions) {
    positions = keptRows(source->positions, *source, kept, true);
    entries.emplace_back(arrayName("positions", 3, source->positions.dtype), std::move(positions));
  } else {
    const bool doubles = store.scalar() == CurveStore::Scalar::f64;
    for (const std::size_t c : kept) {
      for (std::uint32_t i = 0; i < store.pointCount(c); ++i) {
        const Vec3d p = store.point(c, i);
        for (const double v : {p.x, p.y, p.z}) {
          if (doubles) {
            appendLittle(positions, v);
          } else {
            appendLittle(positions, static_cast<float>(v));
          }
        }
      }
    }
    entries.emplace_back(arrayName("positions", 3, doubles ? TrxDtype::float64 : TrxDtype::float32), std::move(positions));
  }
  // The closing offset equals `vertices` and is the largest, so this one comparison covers all
  // offsets.
  const bool narrow = source != nullptr && source->offsetsDtype == TrxDtype::uint32 &&
                      vertices <= std::numeric_limits<std::uint32_t>::max();
  std::string offsets;
  std::uint64_t at = 0;
  // Runs once more than there are curves, to write the closing offset: point counts 5 and 3 give
  // 0, 5, 8.
  for (std::size_t i = 0; i <= kept.size(); ++i) {
    if (narrow) {
      appendLittle(offsets, static_cast<std::uint32_t>(at));
    } else {
      appendLittle(offsets, at);
    }
    if (i < kept.size()) at += store.pointCount(kept[i]);
  }
  entries.emplace_back(narrow ? "offsets.uint32" : "offsets.uint64", std::move(offsets));
  if (source != nullptr) {
    for (const TrxArray& a : source->dpv) {
      if (gone.keep(a, keptEnd(a, *source, kept, true)))
        entries.emplace_back("dpv/" + arrayName(a.name, a.columns, a.dtype), keptRows(a, *source, kept, true));
    }
    for (const TrxArray& a : source->dps) {
      if (gone.keep(a, keptEnd(a, *source, kept, false)))
        entries.emplace_back("dps/" + arrayName(a.name, a.columns, a.dtype), keptRows(a, *source, kept, false));
    }
    // Maps old curve indices to new ones, with the largest uint32 meaning not kept. With curves 2
    // and 5 kept, a group of 1, 2 and 5 is written as 0 and 1.
    std::vector<std::uint32_t> renumbered(source->curveCount(), std::numeric_limits<std::uint32_t>::max());
    for (std::size_t i = 0; i < kept.size(); ++i) renumbered[kept[i]] = static_cast<std::uint32_t>(i);
    for (const TrxArray& g : source->groups) {
      // Checked to its full length, since every member is read whichever curves are kept. A group
      // left with no members is still written, as an empty entry.
      if (!gone.keep(g, g.bytes)) continue;
      std::string members;
      for (std::uint64_t i = 0; i < g.values(); ++i) {
        const std::uint32_t to = renumbered[static_cast<std::size_t>(trxValue(g, i))];
        if (to != std::numeric_limits<std::uint32_t>::max()) appendLittle(members, to);
      }
      entries.emplace_back("groups/" + g.name + ".uint32", std::move(members));
    }
    for (const TrxGroupValues& values : source->dpg) {
      for (const TrxArray& a : values.arrays) {
        // These values belong to the group and not to its curves, so they are copied whole
        // whatever `kept` holds.
        if (!gone.keep(a, a.bytes)) continue;
        entries.emplace_back("dpg/" + values.group + "/" + arrayName(a.name, a.columns, a.dtype),
                             std::string(a.data, static_cast<std::size_t>(a.bytes)));
      }
    }
  }
  // Set before packing, so the caller has the names even when the archive then fails.
  if (leftOut != nullptr) *leftOut = gone.names;
  return zipped(entries, bytes, error);
}
