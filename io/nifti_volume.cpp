/*
 * Reads one 3D volume out of a NIfTI file and serves its voxels as scaled doubles, together with
 * the mapping between voxel indices and millimetres. NiftiVolume::open maps the file, tells gzip
 * from plain by the first bytes, and has parseNiftiHeader fill a NiftiHeader. A plain file is then
 * read in place, while a gzip stream is run through GzipStream front to back and only the wanted
 * volume is kept. Parsing checks dimensions, then data layout, then placement, because later steps
 * use what earlier ones stored. The accessors rely on those checks and do none of their own.
 */
#include "nifti_volume.h"

#include <nifti2_io.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "mapped_file.h"
#include "printable_path.h"

// The return after the switch serves VoxelSizes and also any value outside the enumerators, so the
// result is never null.
const char* volumePlacementName(VolumePlacement placement) {
  switch (placement) {
    case VolumePlacement::Sform:
      return "sform";
    case VolumePlacement::Qform:
      return "qform";
    case VolumePlacement::VoxelSizes:
      break;
  }
  return "voxel sizes";
}

// The products cannot overflow for a header that readDimensions accepted, since it bounds the
// bytes of all volumes together by the int64 maximum. For 64 x 64 x 30 voxels of 2 bytes this
// gives 245760.
std::uint64_t NiftiHeader::volumeBytes() const {
  return static_cast<std::uint64_t>(size[0] * size[1] * size[2]) * static_cast<std::uint64_t>(bytesPerVoxel);
}

namespace {

using Affine = std::array<double, 16>;

// The matrix is row-major with its translation in elements 3, 7 and 11. The bottom row is taken to
// be 0 0 0 1 and is not read.
Vec3d transformPoint(const Affine& m, const Vec3d& p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

// The length of column c is the distance in mm between neighbouring voxels along index axis c,
// whatever the rotation.
double columnNorm(const Affine& m, int c) { return std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]); }

// Covers the upper-left 3 x 3 part only; the translation has no influence on whether the affine
// can be inverted.
double determinant3(const Affine& m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Finite, and no axis without a size or along the others: the voxels have a place each.
bool regular(const Affine& m) {
  for (const double v : m) {
    if (!std::isfinite(v)) return false;
  }
  const double n0 = columnNorm(m, 0), n1 = columnNorm(m, 1), n2 = columnNorm(m, 2);
  if (n0 == 0 || n1 == 0 || n2 == 0) return false;
  // Dividing the determinant by the three lengths would give 1 for perpendicular axes and 0 for
  // axes in one plane, so the test does not depend on voxel size. Axes of 0.001 mm at right angles
  // have determinant 1e-9 and lengths' product 1e-9, and pass.
  return std::fabs(determinant3(m)) > 1e-6 * n0 * n1 * n2;
}

// The adjugate of the 3 x 3 part over its determinant. The matrix must have passed regular(), or
// the divisions have no finite result.
Affine inverseOf(const Affine& m) {
  const double det = determinant3(m);
  Affine r{};
  r[0] = (m[5] * m[10] - m[6] * m[9]) / det;
  r[1] = (m[2] * m[9] - m[1] * m[10]) / det;
  r[2] = (m[1] * m[6] - m[2] * m[5]) / det;
  r[4] = (m[6] * m[8] - m[4] * m[10]) / det;
  r[5] = (m[0] * m[10] - m[2] * m[8]) / det;
  r[6] = (m[2] * m[4] - m[0] * m[6]) / det;
  r[8] = (m[4] * m[9] - m[5] * m[8]) / det;
  r[9] = (m[1] * m[8] - m[0] * m[9]) / det;
  r[10] = (m[0] * m[5] - m[1] * m[4]) / det;
  for (int row = 0; row < 3; ++row) {
    // The inverse translation is the inverse 3 x 3 part applied to the negated translation. With x
    // scaled by -2 and shifted by 100, r[0] is -0.5 and r[3] is 50, so world x 100 returns to
    // voxel 0.
    r[4 * row + 3] = -(r[4 * row] * m[3] + r[4 * row + 1] * m[7] + r[4 * row + 2] * m[11]);
  }
  r[15] = 1;
  return r;
}

// Keep this list in step with voxelReaderOf: a type accepted here without a case there would be
// read as a 64-bit float.
bool supportedType(int datatype) {
  switch (datatype) {
    case NIFTI_TYPE_UINT8:
    case NIFTI_TYPE_INT8:
    case NIFTI_TYPE_INT16:
    case NIFTI_TYPE_UINT16:
    case NIFTI_TYPE_INT32:
    case NIFTI_TYPE_UINT32:
    case NIFTI_TYPE_INT64:
    case NIFTI_TYPE_UINT64:
    case NIFTI_TYPE_FLOAT32:
    case NIFTI_TYPE_FLOAT64:
      return true;
    default:
      return false;
  }
}

// Copies the bytes out before use because the data offset need not be a multiple of the type's
// size. 64-bit integers beyond 2^53 in magnitude may be rounded by the conversion to double.
template <typename T, bool Swap>
double readVoxel(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if (Swap) nifti_swap_Nbytes(1, static_cast<int>(sizeof v), &v);
  return static_cast<double>(v);
}

// Picks the reader once per volume, so that the type and the byte order need no test at each
// voxel. The default case stands for FLOAT64 and relies on supportedType having refused everything
// else.
template <bool Swap>
double (*voxelReaderOf(int datatype))(const char*) {
  switch (datatype) {
    case NIFTI_TYPE_UINT8:
      return readVoxel<std::uint8_t, Swap>;
    case NIFTI_TYPE_INT8:
      return readVoxel<std::int8_t, Swap>;
    case NIFTI_TYPE_INT16:
      return readVoxel<std::int16_t, Swap>;
    case NIFTI_TYPE_UINT16:
      return readVoxel<std::uint16_t, Swap>;
    case NIFTI_TYPE_INT32:
      return readVoxel<std::int32_t, Swap>;
    case NIFTI_TYPE_UINT32:
      return readVoxel<std::uint32_t, Swap>;
    case NIFTI_TYPE_INT64:
      return readVoxel<std::int64_t, Swap>;
    case NIFTI_TYPE_UINT64:
      return readVoxel<std::uint64_t, Swap>;
    case NIFTI_TYPE_FLOAT32:
      return readVoxel<float, Swap>;
    default:
      return readVoxel<double, Swap>;
  }
}

// Six significant digits at most, so 1.23456789 reads 1.23457; for messages only, not for values
// that are computed with.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string millimetres(double v) { return number(v) + " mm"; }

// The voxel sizes along the first `last` axes are finite and positive; false with `error`
// naming the first that is not.
template <typename Hdr>
bool voxelSizesValid(const Hdr& h, int last, std::string& error) {
  // Counts from 1 because pixdim[0] holds the handedness sign of the qform, not a size.
  for (int a = 1; a <= last; ++a) {
    const double d = static_cast<double>(h.pixdim[a]);
    if (!std::isfinite(d) || d <= 0) {
      error = "voxel size " + std::to_string(a) + " (pixdim[" + std::to_string(a) + "]) is " + number(d);
      return false;
    }
  }
  return true;
}

// The qform's affine, by the NIfTI library's own reading of the quaternion.
template <typename Hdr>
Affine qformAffine(const Hdr& h) {
  // Just -1 flips the third axis; any other value, 0 included, counts as 1.
  const double qfac = static_cast<double>(h.pixdim[0]) == -1 ? -1.0 : 1.0;
  const nifti_dmat44 q = nifti_quatern_to_dmat44(
      static_cast<double>(h.quatern_b), static_cast<double>(h.quatern_c), static_cast<double>(h.quatern_d),
      static_cast<double>(h.qoffset_x), static_cast<double>(h.qoffset_y), static_cast<double>(h.qoffset_z),
      static_cast<double>(h.pixdim[1]), static_cast<double>(h.pixdim[2]), static_cast<double>(h.pixdim[3]), qfac);
  // The library's matrix has rows and columns, so its top three rows are laid out flat here and
  // the last row is set by hand.
  Affine m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) m[4 * r + c] = q.m[r][c];
  }
  m[15] = 1;
  return m;
}

// The dimensions, the number of volumes, the data type and its size.
template <typename Hdr>
bool readDimensions(const Hdr& h, NiftiHeader& out, std::string& error) {
  // Checked before the loop, since dim has eight entries and a larger count would read past its
  // end.
  const std::int64_t ndim = static_cast<std::int64_t>(h.dim[0]);
  if (ndim < 1 || ndim > 7) {
    error = "dim[0] is " + std::to_string(ndim) + ", not 1 to 7";
    return false;
  }
  // Counts the voxels of every volume together, so that one overflow check covers the whole file.
  std::uint64_t voxels = 1;
  out.volumes = 1;
  for (int a = 1; a <= ndim; ++a) {
    const std::int64_t n = static_cast<std::int64_t>(h.dim[a]);
    if (n < 1) {
      error = "dimension " + std::to_string(a) + " has " + std::to_string(n) + " voxels";
      return false;
    }
    if (__builtin_mul_overflow(voxels, static_cast<std::uint64_t>(n), &voxels)) {
      error = "its dimensions hold more voxels than can be counted";
      return false;
    }
    // Dimensions beyond the third are folded into one volume count: dim {5, 64, 64, 30, 10, 2}
    // gives size 64 x 64 x 30 and 20 volumes. Axes the file lacks keep the size 1 that NiftiHeader
    // starts with.
    if (a <= 3) out.size[a - 1] = n;
    else out.volumes *= n;
  }
  out.datatype = static_cast<int>(h.datatype);
  if (!supportedType(out.datatype)) {
    error = std::string("its data type ") + nifti_datatype_string(out.datatype) + " (" + std::to_string(out.datatype) +
            ") is not an integer or real type";
    return false;
  }
  int swapsize = 0;
  nifti_datatype_sizes(out.datatype, &out.bytesPerVoxel, &swapsize);
  // Stays within int64 as well as uint64, because voxel offsets are computed in signed arithmetic
  // later.
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(voxels, static_cast<std::uint64_t>(out.bytesPerVoxel), &bytes) ||
      bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    error = "its dimensions need more bytes than can be counted";
    return false;
  }
  return true;
}

// Where the data begins and how its values are scaled.
template <typename Hdr>
bool readDataLayout(const Hdr& h, int version, NiftiHeader& out, std::string& error) {
  // As nibabel reads it: an offset inside a single file's header (and its extension flags)
  // means right after them.
  const double offset = static_cast<double>(h.vox_offset);
  // The upper bound keeps the cast to an integer defined. It also leaves room in 64 unsigned bits
  // for the offset plus the largest data size readDimensions allows, a sum open forms.
  if (!std::isfinite(offset) || offset < 0 || offset >= 9.2e18) {
    error = "vox_offset " + number(offset) + " is not a byte offset";
    return false;
  }
  // The 348- or 540-byte header plus four bytes of extension flags. A version 1 file with
  // vox_offset 0 therefore has its data read from byte 352.
  const std::uint64_t least = version == 1 ? 352 : 544;
  out.dataOffset = std::max<std::uint64_t>(static_cast<std::uint64_t>(offset), least);
  out.slope = static_cast<double>(h.scl_slope);
  out.inter = static_cast<double>(h.scl_inter);
  // A slope of 0 means no scaling, and then the intercept is dropped too, even a finite one. The
  // intercept is tested only when the slope is used.
  if (out.slope == 0 || !std::isfinite(out.slope)) {
    out.slope = 1;
    out.inter = 0;
  } else if (!std::isfinite(out.inter)) {
    error = "scl_slope is given but scl_inter is not finite";
    return false;
  }
  return true;
}

// The affine that places the voxels, as nibabel chooses it: the sform, else the qform, else
// the voxel sizes about the volume's centre with x flipped.
template <typename Hdr>
bool readPlacement(const Hdr& h, NiftiHeader& out, std::string& error) {
  const std::int64_t ndim = static_cast<std::int64_t>(h.dim[0]);
  Affine& m = out.affine;
  // The first code above 0 decides for good: an sform that turns out singular is an error, with no
  // fallback to the qform.
  if (static_cast<int>(h.sform_code) > 0) {
    out.placement = VolumePlacement::Sform;
    for (int c = 0; c < 4; ++c) {
      m[c] = static_cast<double>(h.srow_x[c]);
      m[4 + c] = static_cast<double>(h.srow_y[c]);
      m[8 + c] = static_cast<double>(h.srow_z[c]);
    }
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
  } else if (static_cast<int>(h.qform_code) > 0) {
    out.placement = VolumePlacement::Qform;
    if (!voxelSizesValid(h, 3, error)) return false;
    m = qformAffine(h);
  } else {
    out.placement = VolumePlacement::VoxelSizes;
    // Only the axes the file has need a valid size; the others get 1 mm below.
    if (!voxelSizesValid(h, static_cast<int>(std::min<std::int64_t>(ndim, 3)), error)) return false;
    m = Affine{};
    // Element 5 * a is the diagonal and 4 * a + 3 the translation, chosen so that the middle of
    // the volume lands on 0. With 101 voxels of 2 mm along x, the scale is -2 and the shift 100:
    // voxel 0 lies at 100, voxel 50 at 0 and voxel 100 at -100.
    for (int a = 0; a < 3; ++a) {
      const double zoom = a < ndim ? static_cast<double>(h.pixdim[a + 1]) : 1.0;
      const double scale = a == 0 ? -zoom : zoom;
      m[5 * a] = scale;
      m[4 * a + 3] = -scale * (static_cast<double>(out.size[a]) - 1) / 2;
    }
    m[15] = 1;
  }
  // Guards every placement, since open inverts this affine without a further test.
  if (!regular(m)) {
    error = std::string("its ") + volumePlacementName(out.placement) + " affine is singular or not finite";
    return false;
  }
  return true;
}

// Where the file has both, how far apart the qform and the sform place the corner voxels,
// and a warning when that is more than a voxel.
template <typename Hdr>
void compareQformAndSform(const Hdr& h, NiftiHeader& out) {
  out.qformSformGap = -1;
  out.warning.clear();
  std::string ignored;
  // The qform is only compared here, not used, so bad voxel sizes skip the comparison and their
  // message is discarded instead of failing the load.
  if (!(static_cast<int>(h.sform_code) > 0 && static_cast<int>(h.qform_code) > 0) || !voxelSizesValid(h, 3, ignored))
    return;
  const Affine& m = out.affine;
  const Affine q = qformAffine(h);
  double gap = 0;
  // Each bit of `corner` chooses the first or last voxel on one axis, so 5 is last i, first j,
  // last k. Corners are enough: the distance between two affine placements is convex over the box
  // and is largest at one of them.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3d p{(corner & 1) ? static_cast<double>(out.size[0] - 1) : 0.0,
                  (corner & 2) ? static_cast<double>(out.size[1] - 1) : 0.0,
                  (corner & 4) ? static_cast<double>(out.size[2] - 1) : 0.0};
    const Vec3d a = transformPoint(m, p), b = transformPoint(q, p);
    gap = std::max(gap, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)));
  }
  out.qformSformGap = gap;
  // The smallest of the three spacings sets the limit, so 2 x 2 x 3 mm voxels warn beyond 2 mm.
  const double voxel = std::min({columnNorm(m, 0), columnNorm(m, 1), columnNorm(m, 2)});
  if (!(gap <= voxel)) {
    out.warning = "the qform and the sform place voxels up to " + millimetres(gap) + " apart, more than a voxel (" +
                  millimetres(voxel) + "); the sform is used";
  }
}

// The fields both header versions share, read from either into the reader's terms.
template <typename Hdr>
bool readFields(const Hdr& h, int version, NiftiHeader& out, std::string& error) {
  out.version = version;
  // The order matters: readPlacement centres the volume with the sizes readDimensions stored. The
  // comparison afterwards takes out.affine as the sform, which holds because the sform wins
  // whenever both codes are set.
  if (!readDimensions(h, out, error) || !readDataLayout(h, version, out, error) || !readPlacement(h, out, error))
    return false;
  compareQformAndSform(h, out);
  return true;
}

// The header of `version` from its bytes, in this machine's byte order, its magic checked
// (the single-file one, `magicBytes` long; "ni" in place of "n+" is a pair's).
template <typename Hdr>
bool readHeader(std::string_view bytes, int version, const char* magic, std::size_t magicBytes, NiftiHeader& header,
                std::string& error) {
  // Copied into a struct because the bytes may be unaligned and the mapped file must not be
  // swapped in place. The caller has checked that enough bytes are there.
  Hdr h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (header.swapped) swap_nifti_header(&h, version);
  // The third magic character is the version digit, giving "ni1" or "ni2". Four bytes are compared
  // so that the terminating zero counts, and this comes first so that a pair gets its own message.
  const std::string pair = std::string("ni") + magic[2];
  if (std::memcmp(h.magic, pair.c_str(), 4) == 0) {
    error = "it is the header of a .hdr/.img pair, not a single .nii file";
    return false;
  }
  if (std::memcmp(h.magic, magic, magicBytes) != 0) {
    error = "it has no NIfTI-" + std::to_string(version) + " magic (\"" + std::string(magic, 3) + "\")";
    return false;
  }
  return readFields(h, version, header, error);
}

// The caller makes sure of at least four bytes; the value is in the file's byte order, which is
// not known yet.
std::int32_t sizeField(std::string_view bytes) {
  std::int32_t v = 0;
  std::memcpy(&v, bytes.data(), 4);
  return v;
}

std::int32_t swapped32(std::int32_t v) {
  nifti_swap_4bytes(1, &v);
  return v;
}

// Streams the decompressed bytes of a gzip file held in memory.
class GzipStream {
 public:
  // The view must outlive the stream, as the input is not copied. The const_cast only satisfies
  // zlib's field type; inflate does not write to its input.
  explicit GzipStream(std::string_view bytes) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = 0;
    left_ = bytes.size();
    // 15 is the largest window, and adding 32 makes zlib detect a gzip or zlib header by itself.
    // If this fails, read gives 0 bytes.
    started_ = inflateInit2(&stream_, 15 + 32) == Z_OK;
    ok_ = started_;
  }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  // A stream that failed part way still holds zlib's state.
  ~GzipStream() {
    if (started_) inflateEnd(&stream_);
  }

  // Fills `out` with up to `n` bytes (null: skips them); the number it gave.
  std::uint64_t read(char* out, std::uint64_t n) {
    // Returns less than `n` only when the stream ended or failed, which lets callers compare the
    // count with what they asked for.
    std::uint64_t done = 0;
    char scratch[1 << 16];
    while (ok_ && !ended_ && done < n) {
      // zlib counts in 32 bits, so output and input are both handed over in pieces of at most 1
      // GiB. Skipped bytes still have to be decompressed, into the scratch buffer.
      const std::uint64_t want = std::min<std::uint64_t>(n - done, out ? (1u << 30) : sizeof scratch);
      stream_.next_out = reinterpret_cast<Bytef*>(out ? out + done : scratch);
      stream_.avail_out = static_cast<uInt>(want);
      // Only the count is refilled; zlib has already moved next_in to the start of the next piece.
      if (stream_.avail_in == 0 && left_ > 0) {
        const std::uint64_t chunk = std::min<std::uint64_t>(left_, 1u << 30);
        stream_.avail_in = static_cast<uInt>(chunk);
        left_ -= chunk;
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      done += want - stream_.avail_out;
      if (status == Z_STREAM_END) ended_ = true;
      else if (status != Z_OK) {
        // Z_BUF_ERROR means no progress was possible, as with a cut-off file, so it stops reading
        // without counting as corruption. The caller then reports how much data there was.
        ok_ = false;
        corrupt_ = status != Z_BUF_ERROR;
      }
      // With no input left and room still in the output, zlib has nothing more to give. A full
      // output buffer is different, since decompressed bytes may still be waiting inside zlib.
      if (!ended_ && stream_.avail_in == 0 && left_ == 0 && stream_.avail_out != 0) ok_ = false;
    }
    return done;
  }
  // Reads on to the end of the stream, so that its check sum is tested; false when the stream
  // is corrupt.
  bool finish() {
    while (ok_ && !ended_ && read(nullptr, 1 << 16) > 0) {
    }
    return !corrupt_;
  }
  bool corrupt() const { return corrupt_; }

 private:
  // Zeroed, because zlib reads the allocator fields during initialisation and takes null as its
  // default allocator.
  z_stream stream_{};
  std::uint64_t left_ = 0;
  bool started_ = false;
  bool ok_ = false;
  bool ended_ = false;
  bool corrupt_ = false;
};

}  // namespace

bool parseNiftiHeader(std::string_view bytes, NiftiHeader& header, std::string& error) {
  if (bytes.size() < 4) {
    error = "it is not a NIfTI-1 or NIfTI-2 file (it ends before its header's size field)";
    return false;
  }
  // The size field identifies both version and byte order: 348 or 540 as it stands, or one of them
  // after swapping. A stored 348 in the other order reads as 1543569408 here.
  const std::int32_t size = sizeField(bytes);
  const int version = size == 348 || swapped32(size) == 348 ? 1 : size == 540 || swapped32(size) == 540 ? 2 : 0;
  if (version == 0) {
    error = "it is not a NIfTI-1 or NIfTI-2 file (its first field is not a header size)";
    return false;
  }
  const std::size_t headerBytes = version == 1 ? sizeof(nifti_1_header) : sizeof(nifti_2_header);
  if (bytes.size() < headerBytes) {
    error = "it ends inside its " + std::to_string(headerBytes) + "-byte NIfTI-" + std::to_string(version) + " header";
    return false;
  }
  // Starts from the defaults, so nothing of an earlier parse remains. A fault found after this
  // leaves the header partly filled, so use it only when the result is true.
  header = NiftiHeader{};
  header.swapped = size != static_cast<std::int32_t>(headerBytes);
  // The version 2 magic has a zero byte in its middle, so its length is passed along instead of
  // being measured as a C string.
  return version == 1 ? readHeader<nifti_1_header>(bytes, 1, "n+1", 4, header, error)
                      : readHeader<nifti_2_header>(bytes, 2, "n+2\0\r\n\032\n", 8, header, error);
}

std::shared_ptr<NiftiVolume> NiftiVolume::open(const std::string& path, std::string& error, std::int64_t index) {
  const std::string name = printablePath(path) + ": ";
  std::string problem;
  std::shared_ptr<MappedFile> file = MappedFile::open(path, problem);
  if (!file) {
    error = name + problem;
    return nullptr;
  }
  const std::string_view bytes = file->bytes();
  // The constructor is private, which rules out make_shared. The volume leaves this function only
  // when complete; a failure drops it.
  auto volume = std::shared_ptr<NiftiVolume>(new NiftiVolume);
  volume->path_ = path;
  NiftiHeader& header = volume->header_;
  const bool gzip = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
                    static_cast<unsigned char>(bytes[1]) == 0x8b;
  const auto fail = [&](const std::string& what) {
    error = name + what;
    return nullptr;
  };
  // Empty when the index exists. It reads the header by reference, so it may be called only after
  // the parse.
  const auto indexFault = [&]() -> std::string {
    if (index >= 0 && index < header.volumes) return {};
    return "it has " + std::to_string(header.volumes) + (header.volumes == 1 ? " volume" : " volumes") +
           ", so there is no volume " + std::to_string(index);
  };
  if (!gzip) {
    if (!parseNiftiHeader(bytes, header, problem)) return fail(problem);
    if (!indexFault().empty()) return fail(indexFault());
    // Every volume has to be present, not just the one shown, so a truncated file is refused even
    // for index 0.
    const std::uint64_t need = header.dataOffset + header.volumeBytes() * static_cast<std::uint64_t>(header.volumes);
    // Tested before the length, so that this message takes precedence over the one about missing
    // data.
    if (file->leadingPart()) return fail("it does not fit into the address space left");
    if (bytes.size() < need) {
      return fail("its data ends after " + std::to_string(bytes.size() > header.dataOffset ? bytes.size() - header.dataOffset : 0) +
                  " of the " + std::to_string(need - header.dataOffset) + " bytes its dimensions need");
    }
    // voxels_ points into the mapping, so the volume must hold the file for as long as it lives.
    // The view `bytes` stays valid because only the pointer's ownership moves.
    volume->file_ = std::move(file);
    volume->voxels_ = bytes.data() + header.dataOffset + header.volumeBytes() * static_cast<std::uint64_t>(index);
  } else {
    GzipStream stream(bytes);
    // The size field tells the header's length; the data starts after it (dataOffset is at
    // least 4 bytes beyond).
    char first[sizeof(nifti_2_header)];
    // The stream cannot go back, so the header is taken in two steps and no more than its own
    // length is consumed. An unknown size reads as version 1 and is refused by the parse.
    std::uint64_t got = stream.read(first, 4);
    if (got == 4) {
      const std::int32_t size = sizeField({first, 4});
      const std::uint64_t headerBytes =
          size == 540 || swapped32(size) == 540 ? sizeof(nifti_2_header) : sizeof(nifti_1_header);
      got += stream.read(first + 4, headerBytes - 4);
    }
    if (!parseNiftiHeader({first, static_cast<std::size_t>(got)}, header, problem)) {
      return fail(stream.corrupt() ? "its gzip data is corrupt" : problem);
    }
    if (!indexFault().empty()) return fail(indexFault());
    const std::uint64_t one = header.volumeBytes();
    const std::uint64_t total = one * static_cast<std::uint64_t>(header.volumes);
    // What lies between the header already read and the wanted volume. With offset 352, 348 bytes
    // read, volumes of 1000 bytes and index 1, it is 4 + 1000 = 1004.
    const std::uint64_t before = header.dataOffset - got + one * static_cast<std::uint64_t>(index);
    try {
      volume->copy_.resize(one);
    } catch (const std::bad_alloc&) {
      return fail("its volume of " + std::to_string(one) + " bytes does not fit into memory");
    }
    // Skip, keep, skip the rest: each step runs only if the one before was complete, so `read` is
    // the exact count of bytes after the header. In the example of 3 volumes it reaches 1004 +
    // 1000 + 1000 = 3004, and 348 more make 352 + 3000.
    std::uint64_t read = stream.read(nullptr, before);
    if (read == before) read += stream.read(volume->copy_.data(), one);
    if (read == before + one) read += stream.read(nullptr, total - one * static_cast<std::uint64_t>(index + 1));
    if (got + read < header.dataOffset + total) {
      if (stream.corrupt()) return fail("its gzip data is corrupt");
      const std::uint64_t data = got + read > header.dataOffset ? got + read - header.dataOffset : 0;
      return fail("its data ends after " + std::to_string(data) + " of the " + std::to_string(total) +
                  " bytes its dimensions need");
    }
    // The checksum follows the last data byte, so damage can show up only after all the voxels
    // were delivered.
    if (!stream.finish()) return fail("its gzip data is corrupt");
    volume->voxels_ = volume->copy_.data();
  }
  volume->index_ = index;
  // Computed once here, since the affine is already known to be invertible and does not change
  // afterwards.
  volume->inverse_ = inverseOf(header.affine);
  volume->read_ = header.swapped ? voxelReaderOf<true>(header.datatype) : voxelReaderOf<false>(header.datatype);
  return volume;
}

// False for gzip input, where file_ stays null and the voxels live in copy_.
bool NiftiVolume::mapped() const { return file_ && file_->mapped(); }

double NiftiVolume::value(std::int64_t i, std::int64_t j, std::int64_t k) const {
  // i runs fastest, then j, then k: in a 4 x 3 x 2 volume, voxel (1, 2, 1) is number 1 + 4 * (2 +
  // 3 * 1) = 21. Indices are not checked.
  const std::int64_t at = i + header_.size[0] * (j + header_.size[1] * k);
  return read_(voxels_ + at * header_.bytesPerVoxel) * header_.slope + header_.inter;
}

// Walks the voxels in storage order, so entry `at` matches the index computed in value(). Scaling
// is done in double and narrowed to float last.
std::vector<float> NiftiVolume::values() const {
  const std::int64_t n = header_.size[0] * header_.size[1] * header_.size[2];
  std::vector<float> out(static_cast<std::size_t>(n));
  for (std::int64_t at = 0; at < n; ++at) {
    out[static_cast<std::size_t>(at)] =
        static_cast<float>(read_(voxels_ + at * header_.bytesPerVoxel) * header_.slope + header_.inter);
  }
  return out;
}

// Takes fractional indices too; whole numbers are voxel centres.
Vec3d NiftiVolume::voxelToWorld(const Vec3d& ijk) const { return transformPoint(header_.affine, ijk); }

// The result is neither rounded nor limited to the volume, so a caller must check it against
// size() before passing indices to value().
Vec3d NiftiVolume::worldToVoxel(const Vec3d& ras) const { return transformPoint(inverse_, ras); }
