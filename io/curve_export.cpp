/*
 * Exports the shown curves of a store as .cve, .tck or .trx. exportShownCurves protects the source
 * file and words the outcome, while exportCurves makes the checks, takes the writer from the
 * format table and commits. The writers put their bytes into an AtomicFile and report in an
 * ExportResult; commit() comes last, so a return before it leaves the target path as it was. The
 * state of a mapped source is taken before the first point is read and compared after the last
 * one.
 */
#include "curve_export.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "atomic_file.h"
#include "curve_format_table.h"
#include "curve_writers.h"
#include "trx_writer.h"

namespace {

// Availability is asked anew on each call, so a curve counted in a first pass can be gone in the
// second. A `shown` list shorter than the store hides the curves past its end.
bool exported(const CurveStore& store, const std::vector<std::uint8_t>& shown, std::size_t c) {
  return c < shown.size() && shown[c] != 0 && store.curveAvailable(c);
}

// The count at the file's start holds only when every curve counted was written (a curve
// lost on the way, to a mapped file cut short, would leave it wrong).
ExportResult finished(ExportResult result, std::size_t counted) {
  result.ok = result.written == counted;
  if (!result.ok) result.error = "curves were lost from the curve file while they were written; nothing is written";
  return result;
}

// Without a precision, to_chars gives the shortest text that reads back as the same double,
// whatever the locale: 0.1 becomes "0.1" and 2.0 becomes "2".
void appendNumber(std::string& out, double v) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

ExportResult writeCve(const CurveStore& store, const std::vector<std::uint8_t>& shown, AtomicFile& file) {
  ExportResult result;
  std::size_t curves = 0;
  // The count heads the file, so it needs a pass of its own before any curve is written.
  for (std::size_t c = 0; c < store.curveCount(); ++c) curves += exported(store, shown, c) ? 1 : 0;
  std::string text = std::to_string(curves) + "\n";
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    if (!exported(store, shown, c)) continue;
    text += std::to_string(store.pointCount(c));
    text += '\n';
    for (std::uint32_t i = 0; i < store.pointCount(c); ++i) {
      const Vec3d p = store.point(c, i);
      appendNumber(text, p.x);
      text += ' ';
      appendNumber(text, p.y);
      text += ' ';
      appendNumber(text, p.z);
      text += '\n';
    }
    // Flushed past 1 MiB and only between curves, so the buffer never holds more than that plus
    // one curve's text.
    if (text.size() > (1u << 20)) {
      file.write(text);
      text.clear();
    }
    ++result.written;
  }
  file.write(text);
  return finished(result, curves);
}

// Little-endian float bytes, whatever the machine's order.
void appendFloat(std::string& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Shifting takes the bytes by value, lowest first: 1.0f has the bits 0x3f800000 and gives 00 00
  // 80 3f.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// True when narrowing to float loses nothing in the shown curves; a store that gives no doubles
// passes at once. Each value goes to float and back: 0.5 returns unchanged, 0.1 does not and ends
// the scan. NaN differs even from itself, so it is let through explicitly.
bool exactlyFloats(const CurveStore& store, const std::vector<std::uint8_t>& shown) {
  const UnalignedScalars<double> xyz = store.doubles();
  if (!xyz) return true;
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    if (!exported(store, shown, c)) continue;
    const UnalignedScalars<double> p = xyz + 3 * store.firstTriplet(c);
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(store.pointCount(c)); ++i) {
      const double v = p[i];
      if (static_cast<double>(static_cast<float>(v)) != v && !std::isnan(v)) return false;
    }
  }
  return true;
}

ExportResult writeTck(const CurveStore& store, const std::vector<std::uint8_t>& shown, AtomicFile& file) {
  ExportResult result;
  std::size_t curves = 0;
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    // Must be the same test as in the writing loop below: if empty curves were counted here but
    // skipped there, finished() would reject the export.
    curves += exported(store, shown, c) && store.pointCount(c) > 0 ? 1 : 0;
  }
  // The offset is written into the header it ends: grow it until it holds itself.
  std::string header;
  std::size_t offset = 0;
  // Only the digits of the offset change the length, so this settles quickly. With a one-digit
  // count the header sizes are 57, 58 and 58: the third pass writes 58 into a header of 58 bytes,
  // where the data then starts.
  for (;;) {
    header = "mrtrix tracks\ndatatype: Float32LE\ncount: " + std::to_string(curves) + "\nfile: . " +
             std::to_string(offset) + "\nEND\n";
    if (header.size() == offset) break;
    offset = header.size();
  }
  file.write(header);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::string data;
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    if (!exported(store, shown, c) || store.pointCount(c) == 0) continue;
    for (std::uint32_t i = 0; i < store.pointCount(c); ++i) {
      const Vec3d p = store.point(c, i);
      appendFloat(data, static_cast<float>(p.x));
      appendFloat(data, static_cast<float>(p.y));
      appendFloat(data, static_cast<float>(p.z));
    }
    for (int k = 0; k < 3; ++k) appendFloat(data, nan);
    if (data.size() > (1u << 20)) {
      file.write(data);
      data.clear();
    }
    ++result.written;
  }
  for (int k = 0; k < 3; ++k) appendFloat(data, inf);
  file.write(data);
  return finished(result, curves);
}

// Collects the kept curve indices in ascending order and has the whole archive built in memory
// before a single write. When trxArchive fails, `ok` is still false and the error it was handed to
// fill goes back as it is.
ExportResult writeTrx(const CurveStore& store, const std::vector<std::uint8_t>& shown, const TrxFile* source,
                      AtomicFile& file) {
  ExportResult result;
  std::vector<std::size_t> kept;
  for (std::size_t c = 0; c < store.curveCount(); ++c)
    if (exported(store, shown, c)) kept.push_back(c);
  std::string bytes;
  if (!trxArchive(store, kept, source, bytes, result.error, &result.leftOut)) return result;
  file.write(bytes);
  result.written = kept.size();
  result.ok = true;
  return result;
}

}  // namespace

ExportResult writeCveCurves(const CurveStore& store, const std::vector<std::uint8_t>& shown, const TrxFile*,
                            AtomicFile& file) {
  return writeCve(store, shown, file);
}

ExportResult writeTckCurves(const CurveStore& store, const std::vector<std::uint8_t>& shown, const TrxFile*,
                            AtomicFile& file) {
  return writeTck(store, shown, file);
}

ExportResult writeTrxCurves(const CurveStore& store, const std::vector<std::uint8_t>& shown, const TrxFile* source,
                            AtomicFile& file) {
  return writeTrx(store, shown, source, file);
}

namespace {

// The format the export writes to `path`, by its extension; null for one it does not write.
const CurveFormatInfo* writtenFormat(const std::string& path) {
  const CurveFormatInfo* row = formatByExtension(path);
  return row != nullptr && row->write != nullptr ? row : nullptr;
}

}  // namespace

bool exportableExtension(const std::string& path) { return writtenFormat(path) != nullptr; }

ShownExport exportShownCurves(const CurveStore& store, const std::vector<std::uint8_t>* shown,
                              const std::string& sourcePath, const std::string& path, const std::string& shownPath,
                              const TrxFile* source, MappedFile* mapped) {
  ShownExport report;
  std::error_code error;
  // Compares the files themselves, not their names, so a link to the source is caught too. When
  // `path` does not exist yet the result is false, and the error code keeps the call from
  // throwing.
  if (!sourcePath.empty() && std::filesystem::equivalent(sourcePath, path, error)) {
    report.line = shownPath + ": the export would replace the curve file itself";
    return report;
  }
  const ExportResult result =
      exportCurves(store, shown != nullptr ? *shown : std::vector<std::uint8_t>(store.curveCount(), 1), path, source, mapped);
  report.ok = result.ok;
  report.line = result.ok ? "exported " + std::to_string(result.written) + " of " + std::to_string(store.curveCount()) +
                                " curves to " + shownPath +
                                (result.leftOut.empty() ? "" : "; left out, no longer in the file: " + result.leftOut)
                          : shownPath + ": " + result.error;
  return report;
}

// The checks that need no output run first, so a refused export never creates a temporary. `shown`
// and the points are only read here; a null `mapped` skips both state checks.
ExportResult exportCurves(const CurveStore& store, const std::vector<std::uint8_t>& shown, const std::string& path,
                          const TrxFile* trx, MappedFile* mapped) {
  ExportResult result;
  MappedFile::State before;
  if (mapped != nullptr) {
    mapped->recheck();
    before = mapped->state();
    // Only a rewritten file is refused here. One that was merely cut can still be exported,
    // because exported() leaves out the curves that are no longer available.
    if (before.change == MappedFile::Change::rewritten) {
      result.error = "the curve file was rewritten on disk since it was read, so its curves are not shown; load it again";
      return result;
    }
  }
  const CurveFormatInfo* format = writtenFormat(path);
  if (format == nullptr) {
    result.error = "cannot tell the format from the name: give it the extension .tck or .cve (or .trx)";
    return result;
  }
  if (format->floatsOnly && !exactlyFloats(store, shown)) {
    result.error =
        "the points are double precision and not all of them are exact in the 32-bit floats a .tck holds; "
        "export to .cve to keep them unchanged";
    return result;
  }
  AtomicFile file(path);
  if (!file.open()) {
    result.error = "cannot write it: " + file.error();
    return result;
  }
  // A true `ok` does not yet mean the bytes reached the disk: writes are buffered, and their
  // failures show at commit() below.
  result = format->write(store, shown, trx, file);
  if (mapped != nullptr) {
    mapped->recheck();
    // Compared with the state at the start rather than with an unchanged file, so a cut that came
    // before the export does not block it. This has to precede commit(), which replaces the old
    // file.
    if (mapped->state() != before) {
      result = ExportResult{};
      result.error = "the curve file changed on disk while its curves were written; nothing is written";
      return result;
    }
  }
  if (!result.ok) return result;
  if (!file.commit()) {
    result = ExportResult{};
    result.error = "cannot write it: " + file.error();
  }
  return result;
}
