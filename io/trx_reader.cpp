/*
 * Reads a tractogram kept as named arrays in a zip archive or a folder. Both routes first make a
 * list of entries, each a name with its bytes: borrowed from a mapping where possible, otherwise
 * inflated into memory the entry holds. readEntries then hands the list to sortEntries, which
 * places the arrays by their paths, reads header.json, derives the streamlines from the offsets
 * and only then checks the other arrays against the point and streamline counts. Faults gather in
 * one message that keeps the first; those that leave no streamlines to read empty the result,
 * lesser ones drop a single array.
 */
#include "trx_reader.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

#include "printable_path.h"
#include "format_support.h"
#include "fresh_memory.h"
#include "json_value.h"

namespace {

using format_support::ByteOrder;
using format_support::load;

struct DtypeName {
  TrxDtype dtype;
  const char* name;
  std::size_t bytes;
};

// Sizes and names for every lookup below. A bit value takes a whole byte here, which trxValue
// relies on when it steps through an array.
constexpr DtypeName kDtypes[] = {
    {TrxDtype::int8, "int8", 1},       {TrxDtype::int16, "int16", 2},     {TrxDtype::int32, "int32", 4},
    {TrxDtype::int64, "int64", 8},     {TrxDtype::uint8, "uint8", 1},     {TrxDtype::uint16, "uint16", 2},
    {TrxDtype::uint32, "uint32", 4},   {TrxDtype::uint64, "uint64", 8},   {TrxDtype::float16, "float16", 2},
    {TrxDtype::float32, "float32", 4}, {TrxDtype::float64, "float64", 8}, {TrxDtype::bit, "bit", 1},
};

// Whatever is not a float counts as an integer, bit included, so a caller that cannot use bit
// arrays has to exclude them itself, as checkGroups does.
bool isInteger(TrxDtype dtype) {
  return dtype != TrxDtype::float16 && dtype != TrxDtype::float32 && dtype != TrxDtype::float64;
}

template <typename T>
T little(const char* p) {
  return load<T, ByteOrder::little>(p);
}

// ---- the files found, before their arrays are checked

// A file of the archive or folder: its name there and its bytes.
struct Entry {
  std::string name;
  TrxArray bytes;  // data, bytes and where they lie; name and type not yet known
};

// The first fault is the file's message: one line and bounded, whatever bytes the archive's
// entry names hold (they are part of most messages).
void firstFault(TrxFile& trx, const std::string& message) {
  // Later faults are dropped once a message is set, so the order of the checks decides which one
  // the user sees.
  if (trx.error.empty()) trx.error = printableText(message, 2 * kMostShownBytes);
}

// What a file's name says: NAME[.COLUMNS].DTYPE. False for a file that is no array (a .json
// beside the values); `bad` set for an array whose type or columns cannot be read.
bool arrayName(const Entry& entry, std::string_view file, TrxArray& array, std::string& bad) {
  // The name is read from its end. "color.3.uint8" gives dtype uint8, then 3 columns, then the
  // name "color"; "fa.float32" has no column part and gets 1 column.
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && file.substr(dot + 1) == "json") return false;
  if (dot == std::string_view::npos || dot == 0) {
    bad = entry.name + ": no dtype in the name";
    return true;
  }
  // Takes over the data pointer, size and holders of the entry first; the fields that the name
  // decides are filled in afterwards.
  array = entry.bytes;
  array.entry = entry.name;
  if (!trxDtypeFromName(file.substr(dot + 1), array.dtype)) {
    bad = entry.name + ": unknown dtype " + format_support::quoted(file.substr(dot + 1));
    return true;
  }
  std::string_view name = file.substr(0, dot);
  array.columns = 1;
  const std::size_t columnDot = name.rfind('.');
  // The size test keeps an empty part out: all_of accepts an empty range, and std::stoul would
  // throw on it. A part that is not all digits stays in the name, so "a.b.float32" is the array
  // "a.b" with 1 column.
  if (columnDot != std::string_view::npos && columnDot + 1 < name.size()) {
    const std::string_view digits = name.substr(columnDot + 1);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // Six digits at most are tested before the conversion, so std::stoul cannot overflow. Zero
      // is refused because the row size computed from the columns is a divisor below.
      if (digits.size() > 6 || std::stoul(std::string(digits)) == 0) {
        bad = entry.name + ": " + format_support::quoted(digits) + " is not a column count";
        return true;
      }
      array.columns = std::stoul(std::string(digits));
      name = name.substr(0, columnDot);
    }
  }
  array.name = std::string(name);
  // For "positions.3.float32" a row is 4 * 3 = 12 bytes: 120 bytes are 10 rows, while 125 leave 5
  // over and are reported.
  if (array.bytes % (trxDtypeBytes(array.dtype) * array.columns) != 0) {
    bad = entry.name + ": " + std::to_string(array.bytes) + " bytes are not whole rows of " +
          std::to_string(array.columns) + " " + trxDtypeName(array.dtype);
  }
  return true;
}

// ---- header.json

bool jsonCount(const JsonValue& header, const char* key, double limit, std::uint64_t& out, std::string& problem) {
  const JsonValue* v = header.member(key);
  if (v == nullptr) {
    problem = std::string("no ") + key;
    return false;
  }
  // Written as !(x >= 0) so that NaN fails too. The limit is tested before the casts, which keeps
  // the value within what std::uint64_t holds; the round trip through the integer then refuses
  // fractions such as 2.5.
  if (v->type != JsonValue::Type::number || !(v->number >= 0) || v->number > limit || v->number != static_cast<double>(static_cast<std::uint64_t>(v->number))) {
    problem = std::string(key) + " is not a count";
    return false;
  }
  out = static_cast<std::uint64_t>(v->number);
  return true;
}

struct HeaderCounts {
  std::uint64_t streamlines = 0;
  std::uint64_t vertices = 0;
};

bool readHeader(std::string_view text, TrxFile& trx, HeaderCounts& counts, std::string& problem) {
  JsonValue header;
  if (!parseJson(text, header, problem)) return false;
  if (header.type != JsonValue::Type::object) {
    problem = "not a JSON object";
    return false;
  }
  const JsonValue* affine = header.member("VOXEL_TO_RASMM");
  // affineRead doubles as the loop condition, so the first row or value of the wrong kind ends
  // both loops. By then the earlier cells are already in trx; readEntries clears them when the
  // header is refused.
  bool affineRead = affine != nullptr && affine->type == JsonValue::Type::array && affine->items.size() == 4;
  for (std::size_t r = 0; affineRead && r < 4; ++r) {
    const JsonValue& row = affine->items[r];
    affineRead = row.type == JsonValue::Type::array && row.items.size() == 4;
    for (std::size_t c = 0; affineRead && c < 4; ++c) {
      affineRead = row.items[c].type == JsonValue::Type::number;
      if (affineRead) trx.voxelToRasmm[r][c] = row.items[c].number;
    }
  }
  if (!affineRead) {
    problem = "VOXEL_TO_RASMM is not 4 rows of 4 numbers";
    return false;
  }
  const JsonValue* dims = header.member("DIMENSIONS");
  bool dimsRead = dims != nullptr && dims->type == JsonValue::Type::array && dims->items.size() == 3;
  for (std::size_t k = 0; dimsRead && k < 3; ++k) {
    // A value that is not a number becomes -1 and fails the range test. That test comes before the
    // cast to int, so only values from 0 to 65535 are ever cast.
    const double d = dims->items[k].type == JsonValue::Type::number ? dims->items[k].number : -1;
    dimsRead = d >= 0 && d <= 65535 && d == static_cast<double>(static_cast<int>(d));
    if (dimsRead) trx.dimensions[k] = static_cast<std::uint16_t>(d);
  }
  if (!dimsRead) {
    problem = "DIMENSIONS is not 3 whole numbers from 0 to 65535";
    return false;
  }
  // The limits are 2^32 - 1 streamlines and 2^53 vertices; up to 2^53 a double holds every whole
  // number exactly, so the count read from JSON is the one written there.
  return jsonCount(header, "NB_STREAMLINES", 4294967295.0, counts.streamlines, problem) &&
         jsonCount(header, "NB_VERTICES", 9007199254740992.0, counts.vertices, problem);
}

// ---- the arrays checked and the streamlines found

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Fills `out` with offsets that start at 0, never fall and stay within `points`. findStreamlines
// depends on all three when it subtracts neighbouring offsets as unsigned numbers.
bool readOffsets(const TrxArray& offsets, std::uint64_t points, std::vector<std::uint64_t>& out, TrxFile& trx) {
  // Signed offsets are accepted as well; a negative value is refused below, before it is cast to
  // an unsigned one.
  if (offsets.dtype != TrxDtype::uint32 && offsets.dtype != TrxDtype::uint64 && offsets.dtype != TrxDtype::int32 &&
      offsets.dtype != TrxDtype::int64) {
    firstFault(trx, offsets.entry + ": offsets must be uint32 or uint64");
    return false;
  }
  const std::uint64_t n = offsets.values();
  out.resize(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    // Every accepted type goes through double, so one comparison serves signed and unsigned
    // offsets alike.
    const double v = trxValue(offsets, i);
    if (v < 0 || v > static_cast<double>(points)) {
      firstFault(trx, offsets.entry + ": offset " + std::to_string(i) + " lies past the " + plural(points, "point", "points"));
      return false;
    }
    out[i] = static_cast<std::uint64_t>(v);
    if (i == 0 && out[0] != 0) {
      firstFault(trx, offsets.entry + ": the first offset is " + std::to_string(out[0]) + ", not 0");
      return false;
    }
    if (i > 0 && out[i] < out[i - 1]) {
      firstFault(trx, offsets.entry + ": offsets fall from " + std::to_string(out[i - 1]) + " to " +
                          std::to_string(out[i]) + " at streamline " + std::to_string(i));
      return false;
    }
  }
  return true;
}

// False when no streamline can be read.
bool findStreamlines(TrxFile& trx, const TrxArray* offsets, const HeaderCounts& header) {
  const TrxArray& positions = trx.positions;
  if (offsets == nullptr) {
    firstFault(trx, "no offsets array");
    return false;
  }
  if (positions.columns != 3) {
    firstFault(trx, positions.entry + ": positions must have 3 columns, not " + std::to_string(positions.columns));
    return false;
  }
  if (isInteger(positions.dtype)) {
    firstFault(trx, positions.entry + ": positions must be float16, float32 or float64");
    return false;
  }
  const std::uint64_t points = positions.rows();
  trx.offsetsDtype = offsets->dtype;
  std::vector<std::uint64_t> at;
  if (!readOffsets(*offsets, points, at, trx)) return false;
  std::size_t curves = at.size();
  // A last offset equal to the point count closes the list, unless the header counts it as
  // a streamline of its own without points.
  if (!at.empty() && at.back() == points && header.streamlines != at.size()) --curves;
  // The first offset is 0, so with points present this happens only when the offsets array is
  // empty. A file with neither points nor streamlines passes.
  if (curves == 0 && points > 0) {
    firstFault(trx, offsets->entry + ": no streamline holds the " + plural(points, "point", "points"));
    return false;
  }
  // With 5 points and offsets 0, 3, 5, a header that says 2 streamlines gives starts 0 and 3 with
  // counts 3 and 2. A header that says 3 keeps the last offset as a third streamline, with count
  // 0.
  trx.first.assign(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(curves));
  trx.count.resize(curves);
  for (std::size_t c = 0; c < curves; ++c) {
    // The last streamline runs to the next offset if there is one, else to the end of the points.
    // Offsets 0 and 3 over 5 points, without a closing offset, therefore also give counts 3 and 2.
    const std::uint64_t end = c + 1 < at.size() ? at[c + 1] : points;
    if (end - at[c] > std::numeric_limits<std::uint32_t>::max()) {
      firstFault(trx, offsets->entry + ": streamline " + std::to_string(c) + " has more points than a streamline may");
      trx.first.clear();
      trx.count.clear();
      return false;
    }
    trx.count[c] = static_cast<std::uint32_t>(end - at[c]);
  }
  // A header that disagrees is reported but does not stop the reading: the counts come from the
  // arrays, and true is returned.
  if (header.streamlines != curves || header.vertices != points) {
    firstFault(trx, "header.json says " + plural(header.streamlines, "streamline", "streamlines") + " and " +
                        plural(header.vertices, "vertex", "vertices") + ", the arrays hold " + std::to_string(curves) +
                        " and " + std::to_string(points) + "; the arrays are used");
  }
  return true;
}

// Keeps the arrays of `list` whose rows match `rows`.
void keepRows(std::vector<TrxArray>& list, std::uint64_t rows, const char* what, TrxFile& trx) {
  std::vector<TrxArray> kept;
  for (TrxArray& a : list) {
    // Arrays that fit are moved to `kept` and the others dropped, so the order of the rest is
    // unchanged. Since firstFault keeps one message, only the first array left out may be named.
    if (a.rows() != rows) {
      firstFault(trx, a.entry + ": " + plural(a.rows(), "row", "rows") + " for " + std::to_string(rows) + " " + what +
                          "; it is left out");
    } else {
      kept.push_back(std::move(a));
    }
  }
  list = std::move(kept);
}

void checkGroups(TrxFile& trx) {
  std::vector<TrxArray> kept;
  for (TrxArray& g : trx.groups) {
    // bit passes isInteger, so it needs its own test here.
    if (!isInteger(g.dtype) || g.dtype == TrxDtype::bit) {
      firstFault(trx, g.entry + ": group indices must be integers; it is left out");
      continue;
    }
    bool fits = true;
    for (std::uint64_t i = 0; fits && i < g.values(); ++i) {
      const double v = trxValue(g, i);
      // Every index must name a streamline that exists: with 10 streamlines 0 to 9 are accepted
      // and 10 drops the whole group. This needs the curve count that findStreamlines has set.
      if (v < 0 || v >= static_cast<double>(trx.curveCount())) {
        firstFault(trx, g.entry + ": index " + std::to_string(static_cast<long long>(v)) + " is past the " +
                            plural(trx.curveCount(), "streamline", "streamlines") + "; the group is left out");
        fits = false;
      }
    }
    if (fits) kept.push_back(std::move(g));
  }
  trx.groups = std::move(kept);
}

// Keeps the values of groups the file has, one row each.
void checkGroupValues(TrxFile& trx) {
  std::vector<TrxGroupValues> kept;
  for (TrxGroupValues& g : trx.dpg) {
    // Looks among the groups that are left after checkGroups, so values of a group that was
    // dropped there are dropped as well. Running the two checks the other way round would keep
    // them.
    const bool known = std::any_of(trx.groups.begin(), trx.groups.end(), [&](const TrxArray& a) { return a.name == g.group; });
    TrxGroupValues values{g.group, {}};
    for (TrxArray& a : g.arrays) {
      if (!known) {
        firstFault(trx, a.entry + ": no group named " + format_support::quoted(g.group) + "; it is left out");
      } else if (a.rows() != 1) {
        firstFault(trx, a.entry + ": " + plural(a.rows(), "row", "rows") + " for a group's 1; it is left out");
      } else {
        values.arrays.push_back(std::move(a));
      }
    }
    // A group whose arrays were all refused leaves no empty record behind.
    if (!values.arrays.empty()) kept.push_back(std::move(values));
  }
  trx.dpg = std::move(kept);
}

// The folder that every entry of an archive lies in, where the archive holds one (a zip of
// the folder itself), with its slash; empty otherwise.
std::string archiveFolder(const std::vector<Entry>& entries) {
  const auto header = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.name == "header.json"; });
  // A header.json at the top wins over one in a folder, and the entries are then taken as they are
  // named.
  if (header != entries.end()) return std::string();
  for (const Entry& e : entries) {
    const std::size_t slash = e.name.find('/');
    // Only the first slash is looked at, so the header must lie exactly one folder deep:
    // "sub/header.json" gives "sub/", while "a/b/header.json" does not match.
    if (slash != std::string::npos && e.name.compare(slash + 1, std::string::npos, "header.json") == 0)
      return e.name.substr(0, slash + 1);
  }
  return std::string();
}

// What an entry at `relative` (split at its slashes into `parts`) holds: "positions",
// "offsets", "dpv", "dps", "groups" or "dpg/GROUP"; empty for a file the format does not place.
std::string entryKind(const std::string& relative, std::vector<std::string>& parts) {
  // The parts are left for the caller, which reads the array's name from the last one.
  // "dpg/left/fa.float32" splits into three parts and gives the kind "dpg/left".
  parts.clear();
  for (std::size_t from = 0;;) {
    const std::size_t slash = relative.find('/', from);
    parts.push_back(relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  // rfind from position 0 tests for a prefix only. The dot belongs to the prefix, so a file called
  // "positions_old.float32" is not taken for the positions.
  if (parts.size() == 1 && (parts[0].rfind("positions.", 0) == 0 || parts[0].rfind("offsets.", 0) == 0))
    return parts[0].substr(0, parts[0].find('.'));
  if (parts.size() == 2 && (parts[0] == "dpv" || parts[0] == "dps" || parts[0] == "groups")) return parts[0];
  if (parts.size() == 3 && parts[0] == "dpg") return "dpg/" + parts[1];
  return std::string();
}

// The arrays of the entries inside `folder`, each with its kind, and the header's entry; false
// when a positions or offsets array is named so that it cannot be read.
bool collectArrays(std::vector<Entry>& entries, const std::string& folder, TrxFile& trx, std::vector<TrxArray>& all,
                   std::vector<std::string>& kinds, const Entry*& headerEntry) {
  all.reserve(entries.size());
  std::vector<std::string> parts;
  for (Entry& e : entries) {
    // An empty folder name matches every entry; otherwise entries outside the folder are passed
    // over without a message.
    if (e.name.compare(0, folder.size(), folder) != 0) continue;
    const std::string relative = e.name.substr(folder.size());
    if (relative.empty() || relative.back() == '/') continue;
    if (relative == "header.json") {
      // Points into `entries`, so that vector must not grow or be sorted while the header is still
      // to be read.
      headerEntry = &e;
      continue;
    }
    const std::string kind = entryKind(relative, parts);
    if (kind.empty()) continue;  // not part of the format: left alone
    TrxArray array;
    std::string bad;
    if (!arrayName(e, parts.back(), array, bad)) continue;
    if (!bad.empty()) {
      // Without positions or offsets there are no streamlines, so a bad name ends the reading
      // here. Any other array is only left out, with the fault noted.
      if (kind == "positions" || kind == "offsets") {
        firstFault(trx, bad);
        return false;
      }
      firstFault(trx, bad + "; it is left out");
      continue;
    }
    all.push_back(std::move(array));
    // Pushed together with the array, so kinds[i] describes all[i]; placeArrays walks the two side
    // by side.
    kinds.push_back(kind);
  }
  return true;
}

// Gives each array its place in `trx` (the offsets to `offsets`); false for a second positions
// or offsets array.
bool placeArrays(const std::vector<TrxArray>& all, const std::vector<std::string>& kinds, TrxFile& trx,
                 const TrxArray*& offsets, bool& positionsFound) {
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& kind = kinds[i];
    if (kind == "positions" || kind == "offsets") {
      // A second array of either kind is refused rather than chosen between, for instance
      // "positions.3.float16" beside "positions.3.float32".
      if ((kind == "positions" && positionsFound) || (kind == "offsets" && offsets != nullptr)) {
        firstFault(trx, "more than one " + kind + " array");
        return false;
      }
      if (kind == "positions") {
        trx.positions = all[i];
        positionsFound = true;
      } else {
        // Points into `all` instead of copying, so `all` must stay alive and unchanged until
        // findStreamlines has read the offsets. sortEntries holds it for that long.
        offsets = &all[i];
      }
    } else if (kind == "dpv") {
      trx.dpv.push_back(all[i]);
    } else if (kind == "dps") {
      trx.dps.push_back(all[i]);
    } else if (kind == "groups") {
      trx.groups.push_back(all[i]);
    } else {
      // Skips the four characters of "dpg/", the only kind that gets this far. The arrays of one
      // group are gathered under one record, made when its first array turns up.
      const std::string group = kind.substr(4);
      auto it = std::find_if(trx.dpg.begin(), trx.dpg.end(), [&](const TrxGroupValues& g) { return g.group == group; });
      if (it == trx.dpg.end()) it = trx.dpg.insert(trx.dpg.end(), TrxGroupValues{group, {}});
      it->arrays.push_back(all[i]);
    }
  }
  return true;
}

// Sorts the entries into arrays and checks them against each other; false when no streamline
// can be read.
bool sortEntries(std::vector<Entry>& entries, TrxFile& trx) {
  const Entry* headerEntry = nullptr;
  const TrxArray* offsets = nullptr;
  std::vector<TrxArray> all;
  std::vector<std::string> kinds;
  bool positionsFound = false;
  if (!collectArrays(entries, archiveFolder(entries), trx, all, kinds, headerEntry)) return false;
  if (!placeArrays(all, kinds, trx, offsets, positionsFound)) return false;
  HeaderCounts counts;
  if (headerEntry == nullptr) {
    firstFault(trx, "no header.json");
    return false;
  }
  std::string problem;
  const std::string_view text(headerEntry->bytes.data, static_cast<std::size_t>(headerEntry->bytes.bytes));
  if (!readHeader(text, trx, counts, problem)) {
    firstFault(trx, "header.json: " + problem);
    return false;
  }
  if (!positionsFound) {
    firstFault(trx, "no positions array");
    return false;
  }
  // Has to come before the checks below: they compare rows and indices with the point and
  // streamline counts, which are known only once the streamlines are found.
  if (!findStreamlines(trx, offsets, counts)) return false;
  keepRows(trx.dpv, trx.pointCount(), "points", trx);
  keepRows(trx.dps, trx.curveCount(), "streamlines", trx);
  checkGroups(trx);
  checkGroupValues(trx);
  return true;
}

void readEntries(std::vector<Entry>& entries, TrxFile& trx) {
  if (sortEntries(entries, trx)) return;
  // The message is saved before the reset, so a failed reading returns an otherwise empty TrxFile
  // with the reason in it and no half-placed arrays.
  const std::string error = trx.error;
  trx = TrxFile();
  trx.error = error;
}

// ---- zip archives through libzip, over the bytes of a mapping

// libzip's view of the archive: a seekable source over bytes in memory that remembers where
// its last read began, which tells where a stored entry's data lies.
struct ZipBytes {
  std::string_view bytes;
  // Stays within 0 and bytes.size(): a read advances by no more than what is left, and libzip's
  // seek helper refuses a target outside the source. The subtraction in the read command relies on
  // it.
  std::uint64_t at = 0;
  std::uint64_t lastRead = 0;
  zip_error_t error{};
};

zip_int64_t zipBytesCallback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  ZipBytes& z = *static_cast<ZipBytes*>(user);
  switch (command) {
    case ZIP_SOURCE_OPEN: z.at = 0; return 0;
    case ZIP_SOURCE_READ: {
      // A read at the end copies nothing and returns 0, which libzip takes as the end of the
      // source.
      const std::uint64_t n = std::min<std::uint64_t>(length, z.bytes.size() - z.at);
      z.lastRead = z.at;
      std::memcpy(data, z.bytes.data() + z.at, static_cast<std::size_t>(n));
      z.at += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) return -1;
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = z.bytes.size();
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&z.error, data, length);
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SEEK: {
      // libzip works out the target from the seek arguments, the current position and the size,
      // and fills z.error when it fails.
      const zip_int64_t to = zip_source_seek_compute_offset(z.at, z.bytes.size(), data, length, &z.error);
      if (to < 0) return -1;
      z.at = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(z.at);
    case ZIP_SOURCE_SUPPORTS:
      // Lists what the callback can do; the closing -1 ends the variable argument list. No write
      // command is in it, so the source can only be read. A new case in the switch has to be added
      // here too.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&z.error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

struct ZipCloser {
  // zip_discard closes the archive without writing anything back, unlike zip_close.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Where the data of a stored entry lies in the archive's bytes, found from where libzip's
// first read of it begins and checked against the entry's local header and its first bytes.
bool storedDataOffset(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, ZipBytes& z, std::uint64_t& offset) {
  const ZipFile file(zip_fopen_index(archive, index, 0));
  if (file == nullptr) return false;
  if (st.size == 0) return false;
  char first[64];
  // A value that no real read can leave behind: if the entry is read without the callback being
  // asked, the range test below fails instead of using an old position.
  z.lastRead = std::numeric_limits<std::uint64_t>::max();
  if (zip_fread(file.get(), first, 1) != 1) return false;
  offset = z.lastRead;
  if (offset > z.bytes.size() || st.size > z.bytes.size() - offset) return false;
  // Up to 64 bytes are compared, or the whole entry when it is shorter; one of them has been read
  // already, hence the 1 taken off.
  const std::size_t more = static_cast<std::size_t>(std::min<zip_uint64_t>(sizeof first, st.size)) - 1;
  if (more > 0 && zip_fread(file.get(), first + 1, more) != static_cast<zip_int64_t>(more)) return false;
  if (std::memcmp(first, z.bytes.data() + offset, more + 1) != 0) return false;
  // The local header: its signature, the entry's name, and lengths that end at the data.
  const std::size_t nameLength = std::strlen(st.name);
  // zip_stat_t does not give the length of the local extra field, so each length that 16 bits can
  // hold is tried. The header is 30 fixed bytes, the name, then the extra field: for "header.json"
  // (11 bytes) without extra data it starts 41 bytes before the data.
  for (std::uint64_t extra = 0; extra <= 65535; ++extra) {
    if (offset < 30 + nameLength + extra) return false;
    const char* h = z.bytes.data() + offset - 30 - nameLength - extra;
    if (std::memcmp(h, "PK\x03\x04", 4) == 0 && little<std::uint16_t>(h + 26) == nameLength &&
        little<std::uint16_t>(h + 28) == extra && std::memcmp(h + 30, st.name, nameLength) == 0) {
      return true;
    }
  }
  return false;
}

std::string zipProblem(zip_error_t& error) {
  // Copied into a string before zip_error_fini, which may free the text. The caller's error is
  // finished afterwards and must not be finished again.
  std::string what = zip_error_strerror(&error);
  zip_error_fini(&error);
  return what;
}

}  // namespace

std::size_t trxDtypeBytes(TrxDtype dtype) {
  for (const DtypeName& d : kDtypes)
    if (d.dtype == dtype) return d.bytes;
  // A type missing from the table counts as one byte, never zero, since callers divide by this
  // size.
  return 1;
}

const char* trxDtypeName(TrxDtype dtype) {
  for (const DtypeName& d : kDtypes)
    if (d.dtype == dtype) return d.name;
  return "?";
}

bool trxDtypeFromName(std::string_view name, TrxDtype& dtype) {
  for (const DtypeName& d : kDtypes) {
    if (name == d.name) {
      dtype = d.dtype;
      return true;
    }
  }
  return false;
}

float halfToFloat(std::uint16_t half) {
  const std::uint32_t sign = std::uint32_t{half & 0x8000u} << 16;
  // 5 bits of exponent with bias 15 become 8 bits with bias 127, hence the 112 added below; the
  // 10-bit mantissa moves up by 13 to fill 23. 0x3c00 has exponent 15, becomes 127 and gives 1.0.
  const std::uint32_t exponent = (half >> 10) & 0x1fu;
  std::uint32_t mantissa = half & 0x3ffu;
  std::uint32_t bits = 0;
  if (exponent == 0x1f) {
    bits = sign | 0x7f800000u | (mantissa << 13);  // infinity, or NaN with its payload
  } else if (exponent != 0) {
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // A subnormal half is a normal float: shift its leading one into the implicit place.
    std::uint32_t e = 113;
    // Each shift halves the scale to make up for the doubled mantissa. The smallest half, 0x0001,
    // takes 10 shifts, so e falls from 113 to 103 and the result is 2^-24.
    while ((mantissa & 0x400u) == 0) {
      mantissa <<= 1;
      --e;
    }
    bits = sign | (e << 23) | ((mantissa & 0x3ffu) << 13);
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// `i` counts single values, not rows, and is not checked against the array, so callers must stay
// below values(). 64-bit integers above 2^53 are rounded to the nearest double.
double trxValue(const TrxArray& array, std::uint64_t i) {
  const char* p = array.data + i * trxDtypeBytes(array.dtype);
  switch (array.dtype) {
    // The cast to int8_t comes first because plain char may be unsigned, which would turn -1 into
    // 255.
    case TrxDtype::int8: return static_cast<double>(static_cast<std::int8_t>(*p));
    case TrxDtype::int16: return little<std::int16_t>(p);
    case TrxDtype::int32: return little<std::int32_t>(p);
    case TrxDtype::int64: return static_cast<double>(little<std::int64_t>(p));
    case TrxDtype::uint8:
    case TrxDtype::bit: return static_cast<unsigned char>(*p);
    case TrxDtype::uint16: return little<std::uint16_t>(p);
    case TrxDtype::uint32: return little<std::uint32_t>(p);
    case TrxDtype::uint64: return static_cast<double>(little<std::uint64_t>(p));
    case TrxDtype::float16: return halfToFloat(little<std::uint16_t>(p));
    case TrxDtype::float32: return little<float>(p);
    case TrxDtype::float64: return little<double>(p);
  }
  return 0;
}

// `from` and `count` are in values, so a row of a 3-column array takes three. The two common float
// types have loops of their own; the rest go through trxValue and are narrowed to float.
void trxFloats(const TrxArray& array, std::uint64_t from, std::uint64_t count, float* out) {
  const char* p = array.data + from * trxDtypeBytes(array.dtype);
  switch (array.dtype) {
    case TrxDtype::float16:
      for (std::uint64_t i = 0; i < count; ++i) out[i] = halfToFloat(little<std::uint16_t>(p + 2 * i));
      return;
    case TrxDtype::float32:
      for (std::uint64_t i = 0; i < count; ++i) out[i] = little<float>(p + 4 * i);
      return;
    default:
      for (std::uint64_t i = 0; i < count; ++i) out[i] = static_cast<float>(trxValue(array, from + i));
      return;
  }
}

bool looksLikeZip(std::string_view head) {
  // The second signature is the end record of the zip directory, with which an archive without
  // entries begins. Fewer than 4 bytes give a shorter view that matches neither.
  return head.substr(0, 4) == std::string_view("PK\x03\x04", 4) || head.substr(0, 4) == std::string_view("PK\x05\x06", 4);
}

TrxFile readTrxArchive(std::string_view bytes, const std::shared_ptr<MappedFile>& file) {
  TrxFile trx;
  // Declared before the archive so that it is destroyed after it: the callback still uses this
  // object while the archive is being discarded.
  ZipBytes z;
  z.bytes = bytes;
  zip_error_init(&z.error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(zipBytesCallback, &z, &error);
  if (source == nullptr) {
    trx.error = "cannot read the archive: " + zipProblem(error);
    zip_error_fini(&z.error);
    return trx;
  }
  const ZipArchive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (archive == nullptr) {
    // libzip takes over the source only when the opening succeeds, so it is freed here on failure
    // alone.
    zip_source_free(source);
    trx.error = "not a whole zip archive (cut short or damaged): " + zipProblem(error);
    zip_error_fini(&z.error);
    return trx;
  }
  zip_error_fini(&error);
  const zip_int64_t n = zip_get_num_entries(archive.get(), 0);
  std::vector<Entry> entries;
  for (zip_int64_t i = 0; i < n; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(archive.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) continue;
    Entry e;
    e.name = st.name;
    if (e.name.empty() || e.name.back() == '/') continue;
    const std::string where = e.name + ": ";
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
      firstFault(trx, where + "encrypted entries cannot be read");
      return trx;
    }
    e.bytes.bytes = st.size;
    if (st.size == 0) {
      e.bytes.data = bytes.data();
    } else if (st.comp_method == ZIP_CM_STORE && st.comp_size == st.size &&
               storedDataOffset(archive.get(), index, st, z, e.bytes.fileOffset)) {
      // An uncompressed entry is used where it lies, without a copy, and takes `file` along with
      // the pointer. If its place cannot be confirmed, the entry goes through the reading branch
      // below instead.
      e.bytes.data = bytes.data() + e.bytes.fileOffset;
      e.bytes.file = file;
    } else {
      // Inflated once; what the entry claims is bounded by what its compressed bytes can give.
      if (st.size > bytes.size() * std::uint64_t{1100} + 4096 || st.size > std::numeric_limits<std::size_t>::max() / 2) {
        // Tested before any memory is asked for. An archive of 1,000 bytes allows an entry of at
        // most 1,100 * 1,000 + 4,096 = 1,104,096 bytes.
        firstFault(trx, where + "its size, " + std::to_string(st.size) + " bytes, is more than the archive can hold");
        return trx;
      }
      std::shared_ptr<FreshMemory> memory = FreshMemory::allocate(static_cast<std::size_t>(st.size));
      if (memory == nullptr) {
        firstFault(trx, where + "not enough memory to inflate its " + std::to_string(st.size) + " bytes");
        return trx;
      }
      const ZipFile entry(zip_fopen_index(archive.get(), index, 0));
      zip_uint64_t got = 0;
      // Reads in pieces of at most 1 GiB. An error or an early end leaves the loop with `got`
      // short of the size, which the check after it reports.
      while (entry != nullptr && got < st.size) {
        const zip_int64_t r = zip_fread(entry.get(), static_cast<char*>(memory->data()) + got,
                                        std::min<zip_uint64_t>(st.size - got, zip_uint64_t{1} << 30));
        if (r <= 0) break;
        got += static_cast<zip_uint64_t>(r);
      }
      char extra = 0;
      // Reading to the end lets libzip check the entry's CRC.
      if (entry == nullptr || got != st.size || zip_fread(entry.get(), &extra, 1) != 0) {
        // When the entry could not even be opened there is no zip_file_t to ask, so the reason is
        // taken from the archive.
        const char* why = entry != nullptr ? zip_file_strerror(entry.get()) : zip_strerror(archive.get());
        firstFault(trx, where + "cannot be read whole (the archive is cut short or damaged): " + why);
        return trx;
      }
      e.bytes.data = static_cast<const char*>(memory->data());
      e.bytes.owner = std::move(memory);
    }
    entries.push_back(std::move(e));
  }
  zip_error_fini(&z.error);
  readEntries(entries, trx);
  return trx;
}

TrxFile readTrx(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code code;
  // With an error code the test does not throw; a path that does not exist counts as no folder,
  // and opening it as a file then gives the message.
  if (!fs::is_directory(path, code)) {
    TrxFile trx;
    std::shared_ptr<MappedFile> file = MappedFile::open(path, trx.error);
    if (file == nullptr) return trx;
    return readTrxArchive(file->bytes(), file);
  }
  TrxFile trx;
  std::vector<Entry> entries;
  const fs::path root(path);
  for (fs::recursive_directory_iterator it(root, code), end; !code && it != end; it.increment(code)) {
    // Files directly in the folder have depth 0 and "dpg/GROUP/NAME" has depth 2, the deepest
    // place the format uses. Anything below is skipped and not descended into.
    if (it.depth() > 2) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    Entry e;
    // Relative to the folder and with forward slashes on every platform, so the names look like
    // those in an archive and the same sorting code serves both.
    e.name = it->path().lexically_relative(root).generic_string();
    std::string problem;
    std::shared_ptr<MappedFile> mapped = MappedFile::open(it->path().string(), problem);
    if (mapped == nullptr) {
      // A file that cannot be opened is noted and passed over; whether the rest is enough is
      // decided in readEntries.
      firstFault(trx, e.name + ": " + problem);
      continue;
    }
    e.bytes.data = mapped->bytes().data();
    e.bytes.bytes = mapped->bytes().size();
    // Moved last, after the pointer and the size have been taken from the mapping.
    e.bytes.file = std::move(mapped);
    entries.push_back(std::move(e));
  }
  // A listing that breaks off is reported, yet the files found up to then are still read.
  if (code) firstFault(trx, "cannot list the folder: " + code.message());
  // In name order, as the folder lists them in no particular one.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  readEntries(entries, trx);
  return trx;
}
