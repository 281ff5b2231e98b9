#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapped_file.h"

// TRX tractograms: a zip archive (entries stored or deflated, zip64 included) or a plain
// folder of the same files. Every array is a file named NAME[.COLUMNS].DTYPE, little-endian,
// row after row:
//   header.json                    VOXEL_TO_RASMM, DIMENSIONS, NB_STREAMLINES, NB_VERTICES
//   positions.3.{float16,32,64}    the points in RAS+ millimetres
//   offsets.{uint32,uint64}        each streamline's first point, with or without a closing
//                                  entry that equals the point count
//   dpv/NAME...  one row per point       dps/NAME...  one row per streamline
//   groups/NAME.uint32  streamline indices     dpg/GROUP/NAME...  one row of values of a group
//
// Stored entries and the files of a folder are borrowed where they lie in their mapping
// (MappedFile), so an array's bytes are rarely aligned for their type: they are read through
// loads that copy (trxValue, trxFloats). Deflated entries are inflated once into memory of
// their own.
//
// Where the header and the arrays disagree on the counts, the arrays decide and `error`
// says so. A fault that leaves no curves (no positions or offsets, offsets that fall or run
// past the points, a broken header or archive) empties the curves; one in a value or a group
// leaves that value or group out. `error` names the first fault, one line.

enum class TrxDtype : std::uint8_t { int8, int16, int32, int64, uint8, uint16, uint32, uint64, float16, float32, float64, bit };

// Bytes of one value; the name as a file's extension spells it ("float16").
std::size_t trxDtypeBytes(TrxDtype dtype);
const char* trxDtypeName(TrxDtype dtype);
bool trxDtypeFromName(std::string_view name, TrxDtype& dtype);

// The float a float16 holds, exactly (NaN payloads kept).
float halfToFloat(std::uint16_t half);

// One array of the file.
struct TrxArray {
  std::string name;   // "positions", a value's or a group's name
  std::string entry;  // its path in the archive or folder ("dpv/fa.float16"), for messages
  TrxDtype dtype = TrxDtype::float32;
  std::size_t columns = 1;
  const char* data = nullptr;  // little-endian values, possibly unaligned
  std::uint64_t bytes = 0;
  // Where the bytes lie: in `file`'s mapping at `fileOffset` (stored entries, folder files),
  // or in inflated memory that `owner` keeps.
  std::shared_ptr<MappedFile> file;
  std::uint64_t fileOffset = 0;
  std::shared_ptr<const void> owner;

  std::uint64_t values() const { return bytes / trxDtypeBytes(dtype); }
  std::uint64_t rows() const { return values() / columns; }
};

// Value i of the array (row * columns + column) as a double, exactly.
double trxValue(const TrxArray& array, std::uint64_t i);
// Values [from, from + count) as floats (a float16 or float32 exactly, others rounded).
void trxFloats(const TrxArray& array, std::uint64_t from, std::uint64_t count, float* out);

struct TrxGroupValues {
  std::string group;
  std::vector<TrxArray> arrays;
};

struct TrxFile {
  std::string error;
  double voxelToRasmm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  std::uint16_t dimensions[3] = {1, 1, 1};
  TrxArray positions;  // columns 3
  TrxDtype offsetsDtype = TrxDtype::uint64;
  // Streamline c has count[c] points from point first[c] on.
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> count;
  std::vector<TrxArray> dpv, dps, groups;
  std::vector<TrxGroupValues> dpg;

  std::size_t curveCount() const { return count.size(); }
  std::uint64_t pointCount() const { return positions.rows(); }
};

// Whether the first bytes of a file are those of a zip archive.
bool looksLikeZip(std::string_view head);

// Reads the zip archive or the folder at `path`.
TrxFile readTrx(const std::string& path);
// Reads a zip archive from bytes in memory; the arrays borrow them (`file` may be null, or
// the mapping the bytes are).
TrxFile readTrxArchive(std::string_view bytes, const std::shared_ptr<MappedFile>& file);
