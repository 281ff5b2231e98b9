/*
 * Reads the polylines of a legacy VTK POLYDATA file, text or binary, in the classic cell layout or
 * in the one with OFFSETS and CONNECTIVITY arrays. `VtkParser` makes one forward pass: the header
 * settles the two format flags, then each section is handled by its keyword, and the methods all
 * move the same scanner. POINTS has to come before the cells that index it. A fault is thrown from
 * wherever it is found and caught in `run`, which stores its message and leaves the polylines
 * completed so far in the result.
 */
#include "vtk_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "format_support.h"

using format_support::ByteOrder;
using format_support::load;
using format_support::quoted;

namespace {

constexpr std::string_view kMagic = "# vtk DataFile Version";

// Raised inside the parser for a fault; the message is final.
struct Fault {
  std::string message;
};

// One object reads one file: nothing sets the scanner or the format flags back.
class VtkParser {
 public:
  explicit VtkParser(std::string_view bytes) : scan_(bytes) {}

  void run(CurveFileContent& content) {
    try {
      header();
      // A LINES section of 0 cells counts as present; only a file with no such section is refused.
      bool sawLines = false;
      for (;;) {
        const std::string_view keyword = scan_.next();
        // Reading ends at the first attribute or field section, so geometry after it is not looked
        // for.
        if (keyword.empty() || keyword == "POINT_DATA" || keyword == "CELL_DATA" || keyword == "FIELD") break;
        if (keyword == "POINTS") {
          points();
        } else if (keyword == "LINES") {
          // Several LINES sections add to the same list, in file order.
          cells(content.polylines, keyword);
          sawLines = true;
        } else if (keyword == "VERTICES" || keyword == "POLYGONS" || keyword == "TRIANGLE_STRIPS") {
          // The cells are decoded and dropped, since reading through them is what brings the
          // scanner to the next keyword. A fault in them ends the read as one in LINES does.
          std::vector<Polyline> ignored;
          cells(ignored, keyword);
        } else if (keyword == "METADATA") {
          // Key and information lines up to a blank line.
          scan_.skipLine();
          while (!scan_.atEnd() && !scan_.atLineEnd()) scan_.skipLine();
        } else {
          fail("unknown section " + quoted(keyword));
        }
      }
      if (!sawLines) fail("there is no LINES section");
    } catch (const Fault& fault) {
      content.error = fault.message;
    }
  }

 private:
  // Binary data has no meaningful lines, so its faults name a byte offset. Until the header's mode
  // word is read `binary_` is false, and faults name a line.
  [[noreturn]] void fail(const std::string& what) const {
    throw Fault{binary_ ? format_support::atByte(scan_.offset(), what) : format_support::atLine(scan_.line(), what)};
  }
  // For a line the scanner has already passed: the first line is consumed before it is judged, so
  // the scanner's own line number would no longer be right.
  [[noreturn]] static void failAtLine(std::uint64_t line, const std::string& what) {
    throw Fault{format_support::atLine(line, what)};
  }

  // `skipLine` moves past the line end, so the text between the two cursor positions still carries
  // it. Both characters are stripped, which also covers files with CR LF line ends.
  std::string_view line() {
    const char* const first = scan_.cursor();
    scan_.skipLine();
    std::string_view text(first, static_cast<std::size_t>(scan_.cursor() - first));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
  }

  void header() {
    const std::string_view magic = line();
    if (magic.substr(0, kMagic.size()) != kMagic) failAtLine(1, "not a legacy VTK file: no \"# vtk DataFile Version\" line");
    format_support::TextScanner version(magic.substr(kMagic.size()));
    const std::string_view number = version.next();
    // "5.1" and "5" select the offsets layout, "4.2" the classic one; a missing version number
    // also means classic.
    newLayout_ = !number.empty() && number[0] >= '5' && number[0] <= '9' && (number.size() == 1 || number[1] == '.');
    // Taken as a whole line because it is free text; its words would otherwise be read as the
    // mode.
    line();  // the title
    const std::string_view mode = scan_.next();
    if (mode == "BINARY") {
      binary_ = true;
    } else if (mode != "ASCII") {
      fail("file type " + quoted(mode) + " is not ASCII or BINARY");
    }
    if (scan_.next() != "DATASET") fail("no DATASET line");
    const std::string_view type = scan_.next();
    if (type != "POLYDATA") fail("dataset " + quoted(type) + " is not POLYDATA");
  }

  // `what` opens the message. Negative numbers are refused here, so the cast to unsigned keeps the
  // value.
  std::uint64_t count(const char* what) {
    const std::string_view token = scan_.next();
    std::int64_t value = 0;
    if (!format_support::parseInteger(token, value) || value < 0) {
      fail(std::string(what) + " is " + quoted(token) + ", not a count");
    }
    return static_cast<std::uint64_t>(value);
  }

  // Checks that `n` items of at least `bytesEach` bytes fit in the rest of the file.
  void mustFit(std::uint64_t n, std::size_t bytesEach, const std::string& what) {
    // A text value's last separator may be missing.
    if (n > (scan_.remaining() + (binary_ ? 0 : 1)) / bytesEach) fail(what + ": " + std::to_string(n) + " values, more than the file holds");
  }

  // How many values of at least `bytesEach` bytes the rest of the file could hold.
  std::size_t fitting(std::size_t bytesEach) const { return scan_.remaining() / bytesEach + 1; }

  // Binary data starts after the line end of its keyword line.
  void toBinaryData() {
    if (!scan_.atLineEnd()) fail("unexpected text before binary data: " + quoted(scan_.next()));
    // Just one line end may be passed: the first data byte can itself have the value of a space or
    // a line feed.
    scan_.skipLine();
  }

  void points() {
    const std::uint64_t n = count("the number of points");
    const std::string_view type = scan_.next();
    std::size_t size = 0;
    if (type == "float") {
      size = 4;
    } else if (type == "double") {
      size = 8;
    } else {
      fail("POINTS of type " + quoted(type) + "; only float and double are read");
    }
    if (binary_) toBinaryData();
    // Checked before the reserve, so a count far beyond the file's size cannot ask for that much
    // memory. A binary point takes 12 or 24 bytes; in text each coordinate needs a digit and a
    // separator, 6 bytes a point.
    mustFit(n, binary_ ? 3 * size : 6, "POINTS");
    // A second POINTS section replaces the first for the cells after it. Polylines already built
    // hold copies of their points and do not change.
    points_.clear();
    points_.reserve(static_cast<std::size_t>(n));
    if (binary_) {
      // `mustFit` has shown that all `n` points lie within the file, so the loop loads them
      // without further checks. The scanner stays at the start of the data until the loop ends.
      const char* p = scan_.cursor();
      for (std::uint64_t i = 0; i < n; ++i, p += 3 * size) {
        const Vec3d v = size == 4 ? Vec3d{load<float>(p, ByteOrder::big), load<float>(p + 4, ByteOrder::big),
                                          load<float>(p + 8, ByteOrder::big)}
                                  : Vec3d{load<double>(p, ByteOrder::big), load<double>(p + 8, ByteOrder::big),
                                          load<double>(p + 16, ByteOrder::big)};
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
          // Moves the scanner to the bad point, so that the message gives its offset and not that
          // of the section.
          scan_.advance(static_cast<std::size_t>(p - scan_.cursor()));
          fail("point " + std::to_string(i) + " is not finite");
        }
        points_.push_back(v);
      }
      scan_.advance(static_cast<std::size_t>(p - scan_.cursor()));
    } else {
      // Text of float points is rounded to float, as VTK's reader stores it.
      const auto next = [this, size](std::uint64_t i) { return size == 4 ? floatCoordinate(i) : coordinate(i); };
      for (std::uint64_t i = 0; i < n; ++i) {
        Vec3d v;
        v.x = next(i);
        v.y = next(i);
        v.z = next(i);
        points_.push_back(v);
      }
    }
  }

  // With T as float the word becomes a float before it is widened: 0.1 gives about 0.1000000015,
  // the same as a binary float would.
  template <typename T = double>
  double coordinate(std::uint64_t point) {
    const std::string_view token = scan_.next();
    T value = 0;
    if (token.empty()) fail("the file ends within point " + std::to_string(point));
    if (!format_support::parseNumber(token, value)) {
      fail("coordinate of point " + std::to_string(point) + " is " + quoted(token) + ", not a finite number");
    }
    return value;
  }
  double floatCoordinate(std::uint64_t point) { return coordinate<float>(point); }

  // One index of a binary or ASCII integer array.
  std::int64_t integer(std::size_t size, const std::string& what) {
    // `size` matters for binary data alone; a text index is parsed to 64 bits whatever type was
    // declared. The test of the remaining bytes is needed for each value, because the connectivity
    // size is not checked against the file beforehand.
    if (binary_) {
      if (scan_.remaining() < size) fail("the file ends within " + what);
      const char* const p = scan_.cursor();
      const std::int64_t value = size == 4 ? load<std::int32_t>(p, ByteOrder::big) : load<std::int64_t>(p, ByteOrder::big);
      scan_.advance(size);
      return value;
    }
    const std::string_view token = scan_.next();
    std::int64_t value = 0;
    if (token.empty()) fail("the file ends within " + what);
    if (!format_support::parseInteger(token, value)) fail(what + " is " + quoted(token) + ", not an integer");
    return value;
  }

  Vec3d indexed(std::int64_t index, std::size_t cell) {
    // With 10 points, 0 to 9 pass and 10 fails. Before a POINTS section has been read, no index
    // passes.
    if (index < 0 || static_cast<std::uint64_t>(index) >= points_.size()) {
      fail("index " + std::to_string(index) + " of cell " + std::to_string(cell) + " is outside the " +
           std::to_string(points_.size()) + " points");
    }
    return points_[static_cast<std::size_t>(index)];
  }

  std::size_t arrayType() {
    const std::string_view type = scan_.next();
    // The result is the width in bytes; vtkIdType is read as 8. In text files the width goes
    // unused, but the type must still be one of these four.
    if (type == "vtktypeint64" || type == "vtkIdType") return 8;
    if (type == "vtktypeint32" || type == "int") return 4;
    fail("array type " + quoted(type) + " is not vtktypeint64 or vtktypeint32");
  }

  // A cell section; its cells as polylines, appended to `out` one by one as they complete.
  void cells(std::vector<Polyline>& out, std::string_view keyword) {
    const std::string section(keyword);
    const std::uint64_t first = count("the number of cells");
    const std::uint64_t second = count("the size of the cells");
    if (newLayout_) {
      // `first` offsets (cells + 1, or none), `second` connectivity indices.
      if (scan_.next() != "OFFSETS") fail(section + " has no OFFSETS");
      const std::size_t offsetSize = arrayType();
      if (binary_) toBinaryData();
      mustFit(first, binary_ ? offsetSize : 2, section + " OFFSETS");
      std::vector<std::int64_t> offsets;
      offsets.reserve(static_cast<std::size_t>(first));
      for (std::uint64_t i = 0; i < first; ++i) {
        const std::int64_t offset = integer(offsetSize, "the offsets of " + section);
        const std::int64_t previous = offsets.empty() ? 0 : offsets.back();
        // Offsets start at 0 and do not fall, so the difference of two neighbours is a valid
        // length: 0, 3, 3, 7 gives cells of 3, 0 and 4 points.
        if (offsets.empty() ? offset != 0 : offset < previous) {
          fail("offset " + std::to_string(i) + " of " + section + " is " + std::to_string(offset) +
               (offsets.empty() ? ", not 0" : ", less than the one before"));
        }
        offsets.push_back(offset);
      }
      const std::int64_t total = offsets.empty() ? 0 : offsets.back();
      // Ties the offsets to the declared size: in the example above `second` has to be 7. Without
      // offsets only a size of 0 is accepted.
      if (static_cast<std::uint64_t>(total) != second) {
        fail(section + " offsets end at " + std::to_string(total) + ", not at the connectivity size " +
             std::to_string(second));
      }
      if (scan_.next() != "CONNECTIVITY") fail(section + " has no CONNECTIVITY");
      const std::size_t indexSize = arrayType();
      if (binary_) toBinaryData();
      // The cells are taken one by one, so that a cut file keeps those before the cut.
      for (std::size_t cell = 0; cell + 1 < offsets.size(); ++cell) {
        const auto n = static_cast<std::size_t>(offsets[cell + 1] - offsets[cell]);
        Polyline polyline;
        // `n` comes from the file and may exceed what it holds, so the reserve is capped by the
        // bytes that remain. Too large a length then fails in `integer` when the data runs out.
        polyline.reserve(std::min(n, fitting(binary_ ? indexSize : 2)));
        for (std::size_t k = 0; k < n; ++k) {
          polyline.push_back(indexed(integer(indexSize, "the connectivity of " + section), cell));
        }
        // Appended only when complete, so a fault inside a cell drops that cell alone.
        out.push_back(std::move(polyline));
      }
      return;
    }
    // Classic: `first` cells, `second` integers in all, each cell its count and its indices.
    if (binary_) toBinaryData();
    // The declared integers not yet used. Two cells with 7 values might be a 3 with three indices,
    // then a 2 with two: 4 and 3 values, which leaves 0.
    std::uint64_t left = second;
    for (std::uint64_t cell = 0; cell < first; ++cell) {
      // Tested before the read, since the next integer would lie beyond the size the section
      // declares.
      if (left == 0) fail(section + " declares " + std::to_string(second) + " values, fewer than its cells need");
      const std::int64_t n = integer(4, "the cells of " + section);
      --left;
      // The count itself is already taken off `left`, so `n` is compared with the indices that may
      // follow. This also keeps the subtraction after the cell from wrapping.
      if (n < 0 || static_cast<std::uint64_t>(n) > left) {
        fail("cell " + std::to_string(cell) + " of " + section + " has " + std::to_string(n) +
             " points, not a count within the section's size");
      }
      Polyline polyline;
      polyline.reserve(std::min(static_cast<std::size_t>(n), fitting(binary_ ? 4 : 2)));
      for (std::int64_t k = 0; k < n; ++k) {
        polyline.push_back(indexed(integer(4, "the cells of " + section), static_cast<std::size_t>(cell)));
      }
      left -= static_cast<std::uint64_t>(n);
      out.push_back(std::move(polyline));
    }
    // Unused values would leave the scanner inside the section, where the next integer would be
    // taken for a keyword.
    if (left != 0) {
      fail(section + " declares " + std::to_string(second) + " values, " + std::to_string(left) +
           " more than its cells hold");
    }
  }

  // The single read position; code that loads through the raw cursor has to advance it by the
  // bytes it used.
  format_support::TextScanner scan_;
  bool binary_ = false;
  bool newLayout_ = false;
  // The points of the latest POINTS section in file order; cell indices count into it from 0.
  std::vector<Vec3d> points_;
};

}  // namespace

CurveFileContent parseVtk(std::string_view bytes) {
  CurveFileContent content;
  VtkParser(bytes).run(content);
  // Also reached after a fault, as `run` does not pass it on, and so works on the polylines that
  // were kept.
  format_support::setCounts(content);
  return content;
}
