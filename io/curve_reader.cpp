#include "curve_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <utility>

#include "wire_model.h"

namespace {

// White space of the classic locale.
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The smallest text a point can take is "0 0 0" plus a separator, a count "0" plus one.
constexpr std::size_t kMinPointBytes = 6;
constexpr std::size_t kMinCountBytes = 2;

enum class TokenStatus { ok, end, malformed, outOfRange };

// A token for a message: quoted, cut short, every byte outside printable ASCII escaped so
// the message stays one line.
std::string quoted(std::string_view token) {
  constexpr std::size_t kShown = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < token.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (token.size() > kShown) out += "...";
  out += '"';
  return out;
}

// Decides for a coordinate that from_chars found out of range whether it is too large
// (overflow) or too small (it then rounds to zero). The token has passed the grammar, so it
// is [sign] digits [. digits] [e [sign] digits] with at least one mantissa digit; its
// decimal magnitude is the place of the first non-zero digit plus the exponent.
bool underflows(const char* first, const char* last) {
  const char* p = first;
  if (p != last && (*p == '+' || *p == '-')) ++p;
  std::int64_t magnitude = 0;
  bool seenNonZero = false;
  bool inFraction = false;
  for (; p != last && (isDigit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      inFraction = true;
    } else if (!seenNonZero) {
      if (*p != '0') {
        seenNonZero = true;
        if (inFraction) --magnitude;
      } else if (inFraction) {
        --magnitude;
      }
    } else if (!inFraction) {
      ++magnitude;
    }
  }
  std::int64_t exponent = 0;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p != last && isDigit(*p); ++p) {
      exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), std::int64_t{1} << 40);
    }
    if (negative) exponent = -exponent;
  }
  // The magnitude is bounded by the token length, far below 2^62.
  return magnitude + exponent < 0;
}

class CurveTextParser {
 public:
  explicit CurveTextParser(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  CurveFileContent run() {
    CurveFileContent content;
    std::uint64_t curveCount = 0;
    if (!count(curveCount, content, 0, 0)) return content;
    content.polylines.reserve(capFromSize(curveCount, kMinCountBytes));
    content.counts.reserve(capFromSize(curveCount, kMinCountBytes) + 1);
    content.counts.push_back(curveCount);

    for (std::uint64_t curve = 1; curve <= curveCount; ++curve) {
      std::uint64_t pointCount = 0;
      if (!count(pointCount, content, curve, curveCount)) return content;
      content.counts.push_back(pointCount);
      content.polylines.emplace_back();
      Polyline& polyline = content.polylines.back();
      polyline.reserve(capFromSize(pointCount, kMinPointBytes));
      for (std::uint64_t point = 1; point <= pointCount; ++point) {
        Vec3d v;
        if (!coordinate(v.x, content, 'x', point, curve, pointCount) ||
            !coordinate(v.y, content, 'y', point, curve, pointCount) ||
            !coordinate(v.z, content, 'z', point, curve, pointCount))
          return content;
        polyline.push_back(v);
      }
    }
    return content;
  }

 private:
  // How many items of at least `minBytes` bytes each the rest of the text could hold.
  std::size_t capFromSize(std::uint64_t declared, std::size_t minBytes) const {
    const std::size_t fit = static_cast<std::size_t>(end_ - p_) / minBytes + 1;
    return declared < fit ? static_cast<std::size_t>(declared) : fit;
  }

  void skipSpace() {
    while (p_ != end_ && isSpace(static_cast<unsigned char>(*p_))) ++p_;
  }

  bool atTokenEnd(const char* q) const { return q == end_ || isSpace(static_cast<unsigned char>(*q)); }

  TokenStatus readCount(std::uint64_t& value) {
    skipSpace();
    if (p_ == end_) return TokenStatus::end;
    const char* digits = p_;
    if (*digits == '+') ++digits;
    if (digits == end_ || !isDigit(static_cast<unsigned char>(*digits))) return TokenStatus::malformed;
    const auto [ptr, ec] = std::from_chars(digits, end_, value, 10);
    if (!atTokenEnd(ptr)) return TokenStatus::malformed;
    if (ec == std::errc::result_out_of_range) return TokenStatus::outOfRange;
    p_ = ptr;
    return TokenStatus::ok;
  }

  TokenStatus readCoordinate(double& value) {
    skipSpace();
    if (p_ == end_) return TokenStatus::end;
    const char* first = p_;
    // from_chars takes "inf", "nan" and no leading "+"; stream extraction takes a "+" and
    // wants a digit or a full stop right after the sign.
    const char* mantissa = (*first == '+' || *first == '-') ? first + 1 : first;
    if (mantissa == end_ || !(isDigit(static_cast<unsigned char>(*mantissa)) || *mantissa == '.'))
      return TokenStatus::malformed;
    const char* from = *first == '+' ? mantissa : first;
    const auto [ptr, ec] = std::from_chars(from, end_, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument || !atTokenEnd(ptr)) return TokenStatus::malformed;
    if (ec == std::errc::result_out_of_range) {
      if (!underflows(first, ptr)) return TokenStatus::outOfRange;
      value = *first == '-' ? -0.0 : 0.0;
    }
    p_ = ptr;
    return TokenStatus::ok;
  }

  std::string_view tokenAtCursor() const {
    const char* q = p_;
    while (!atTokenEnd(q)) ++q;
    return {p_, static_cast<std::size_t>(q - p_)};
  }

  // Line of the cursor; at the end of the text, the line of the last token.
  std::uint64_t lineAtCursor() const {
    const char* at = p_;
    if (at == end_) {
      while (at != begin_ && isSpace(static_cast<unsigned char>(at[-1]))) --at;
    }
    return 1 + static_cast<std::uint64_t>(std::count(begin_, at, '\n'));
  }

  void fail(CurveFileContent& content, TokenStatus status, const std::string& what,
            const std::string& declared, const char* expected, const char* range) const {
    std::string message = "line " + std::to_string(lineAtCursor()) + ": ";
    if (status == TokenStatus::end) {
      message += "file ends before the " + what + declared;
    } else {
      message += what + " is " + quoted(tokenAtCursor()) + ", ";
      message += status == TokenStatus::outOfRange ? std::string("out of range of ") + range
                                                   : std::string("not ") + expected;
    }
    content.error = std::move(message);
  }

  // Curve 0 is the curve count itself.
  bool count(std::uint64_t& value, CurveFileContent& content, std::uint64_t curve,
             std::uint64_t curveCount) {
    const TokenStatus status = readCount(value);
    if (status == TokenStatus::ok) return true;
    if (curve == 0) {
      fail(content, status, "curve count", "", "an unsigned decimal integer", "a 64-bit count");
    } else {
      fail(content, status, "point count of curve " + std::to_string(curve),
           " (" + std::to_string(curveCount) + " curves declared)", "an unsigned decimal integer",
           "a 64-bit count");
    }
    return false;
  }

  bool coordinate(double& value, CurveFileContent& content, char axis, std::uint64_t point,
                  std::uint64_t curve, std::uint64_t pointCount) {
    const TokenStatus status = readCoordinate(value);
    if (status == TokenStatus::ok) return true;
    fail(content, status,
         std::string(1, axis) + " of point " + std::to_string(point) + " of curve " + std::to_string(curve),
         " (" + std::to_string(pointCount) + " points declared)", "a number", "a double");
    return false;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
};

std::string systemError(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::uint64_t physicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Samples of a curve of m points with 20 samples per segment.
std::uint64_t samplesOf(std::size_t points) { return points == 0 ? 0 : (std::uint64_t{points} - 1) * 19 + 1; }

// Per sample: the Vec3d sample, the Vec3f path point, and one ring and one normal list,
// each a list header (24 bytes) and a block of 49 Vec3f (588 bytes, 608 with the
// allocator's header and rounding).
constexpr std::uint64_t kBytesPerSample = 24 + 12 + 2 * (24 + 608);
// Per curve: the four lists of its tube, its sample list, the 49-point contour.
constexpr std::uint64_t kBytesPerCurve = 5 * 24 + 608 + 64;

std::uint64_t curveModelBytes(const Polyline& polyline) {
  return kBytesPerCurve + samplesOf(polyline.size()) * kBytesPerSample;
}

// A number from a "Key:   123 kB" line of /proc/meminfo, in bytes.
bool meminfoField(const std::string& text, const char* key, std::uint64_t& bytes) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return false;
  const char* p = text.data() + at + std::strlen(key);
  const char* const end = text.data() + text.size();
  while (p != end && isSpace(static_cast<unsigned char>(*p))) ++p;
  std::uint64_t kilobytes = 0;
  if (std::from_chars(p, end, kilobytes).ec != std::errc()) return false;
  bytes = kilobytes * 1024;
  return true;
}

bool fileNumber(const char* path, std::uint64_t& value) {
  std::string text;
  std::string error;
  if (!readWholeFile(path, text, error)) return false;
  const char* p = text.data();
  return std::from_chars(p, p + text.size(), value).ec == std::errc();
}

// What a cgroup's memory limit leaves; the maximum value without a readable limit.
std::uint64_t cgroupRoom(const std::string& limitPath, const std::string& usagePath) {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  if (!fileNumber(limitPath.c_str(), limit) || !fileNumber(usagePath.c_str(), used))
    return std::numeric_limits<std::uint64_t>::max();
  return limit > used ? limit - used : 0;
}

}  // namespace

std::string printablePath(const std::string& path) {
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::uint64_t estimatedModelBytes(const std::vector<Polyline>& polylines) {
  std::uint64_t total = 0;
  for (const Polyline& p : polylines) total += curveModelBytes(p);
  return total;
}

std::size_t polylinesThatFit(const std::vector<Polyline>& polylines, std::uint64_t budgetBytes) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < polylines.size(); ++i) {
    total += curveModelBytes(polylines[i]);
    if (total > budgetBytes) return i;
  }
  return polylines.size();
}

std::uint64_t availableMemoryBytes() {
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  std::string meminfo;
  std::string error;
  std::uint64_t memory = 0;
  std::uint64_t swap = 0;
  if (readWholeFile("/proc/meminfo", meminfo, error) && meminfoField(meminfo, "MemAvailable:", memory)) {
    meminfoField(meminfo, "SwapFree:", swap);
    available = memory + swap;
  }
  // A cgroup memory limit, as containers and session slices set it: version 2 at the
  // process's own group ("max" means none), version 1 as a container sees its own group.
  std::string cgroups;
  if (readWholeFile("/proc/self/cgroup", cgroups, error)) {
    const std::size_t at = cgroups.rfind("0::", 0) == 0 ? 0 : cgroups.find("\n0::");
    if (at != std::string::npos) {
      const std::size_t from = cgroups.find("::", at) + 2;
      const std::string dir = "/sys/fs/cgroup" + cgroups.substr(from, cgroups.find('\n', from) - from);
      available = std::min(available, cgroupRoom(dir + "/memory.max", dir + "/memory.current"));
    }
  }
  available = std::min(available, cgroupRoom("/sys/fs/cgroup/memory/memory.limit_in_bytes",
                                              "/sys/fs/cgroup/memory/memory.usage_in_bytes"));
  return available;
}

CurveFileContent parseCurveText(std::string_view text) { return CurveTextParser(text).run(); }

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  if (path.find('\0') != std::string::npos) {
    error = "cannot open: the path holds a NUL byte";
    return false;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    error = systemError("cannot open", errno);
    return false;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    error = systemError("cannot open", errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "cannot read: it is a directory";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "cannot read: it is not a regular file";
    return false;
  }

  const std::uint64_t limit = std::min<std::uint64_t>(physicalMemoryBytes(), text.max_size());
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit) {
    error = "cannot read: " + std::to_string(size) + " bytes, more than the memory of this machine";
    return false;
  }
  try {
    // A regular file of size 0 may still have content (procfs); it is read in blocks.
    std::size_t want = size > 0 ? static_cast<std::size_t>(size) : 65536;
    text.resize(want);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(file.get(), &text[got], want - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int readError = errno;
        text.clear();
        error = systemError(("read failed after " + std::to_string(got) + " bytes").c_str(), readError);
        return false;
      }
      if (n == 0) break;  // the end, earlier than the size said if the file shrank
      got += static_cast<std::size_t>(n);
      if (got == want) {
        if (size > 0) break;  // what the file held when opened; growth after that is not read
        if (want >= limit) {
          text.clear();
          error = "cannot read: more bytes than the memory of this machine";
          return false;
        }
        want = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{want} * 2, limit));
        text.resize(want);
      }
    }
    text.resize(got);
  } catch (const std::bad_alloc&) {
    text.clear();
    text.shrink_to_fit();
    error = "cannot read: not enough memory for " + std::to_string(size) + " bytes";
    return false;
  }
  return true;
}
