#pragma once

// Helpers of the curve format tests: files in a scratch directory, the output of a reference
// program run as a process, and float bits.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "curve_formats.h"
#include "curve_source.h"
#include "wire_loading.h"

namespace format_test {

// Debian's interpreter, which sees python3-nibabel and python3-vtk9.
constexpr const char* kPython = "/usr/bin/python3";

inline std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The seed inputs of a fuzz target, fuzz/corpus/<target>/, sorted. An input that finds a
// fault joins them.
inline std::vector<std::string> corpusInputs(const std::string& target) {
  const std::string dir = std::string(WIREVIEWER_SOURCE_DIR) + "/fuzz/corpus/" + target;
  std::vector<std::string> files;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    }
    ::closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Standard output of a shell command; false when it could not run or exited non-zero.
inline bool commandOutput(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return ::pclose(pipe) == 0;
}

// Whether Debian's python3 imports `module`.
inline bool pythonHas(const std::string& module) {
  std::string out;
  return commandOutput(std::string(kPython) + " -c 'import " + module + "' 2>/dev/null", out);
}

#ifdef WIREVIEWER_SOURCE_DIR
// What nibabel reads from a .tck or .trk file, as tests/io/reference/nibabel_streamlines.py
// prints it: the streamline count, then per streamline its point count and float bits.
inline std::string nibabelDump(const std::string& path) {
  std::string out;
  EXPECT_TRUE(commandOutput(std::string(kPython) + " '" + WIREVIEWER_SOURCE_DIR +
                                "/tests/io/reference/nibabel_streamlines.py' '" + path + "'",
                            out));
  return out;
}
#endif

inline std::uint32_t floatBits(double value) {
  const auto f = static_cast<float>(value);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

inline CurveFileContent parseFile(const std::string& path) {
  const std::string bytes = contentOf(path);
  return parseCurveBytes(detectCurveFormat(path, bytes), bytes);
}

// A file read the two ways the load path reads it once it knows the sizes: the leading
// curves as polylines (for a model), or into a compact store (its curves as polylines here).
struct SourceReading {
  std::vector<Polyline> polylines;
  std::string error;
  bool mapped = false;
  bool stored = false;  // the store was made
};

inline SourceReading readThroughSource(const std::string& path, bool intoStore) {
  SourceReading reading;
  CurveSource source = CurveSource::open(path);
  if (intoStore) {
    const ReadStore read = source.store(source.curveCount());
    reading.stored = read.store != nullptr;
    reading.mapped = read.mapped;
    if (read.store != nullptr) {
      for (std::size_t c = 0; c < read.store->curveCount(); ++c) reading.polylines.push_back(read.store->polyline(c));
    }
  } else {
    reading.polylines = source.polylines(source.curveCount());
  }
  reading.error = source.error();
  return reading;
}

// A scratch directory per test.
class ScratchDir : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "curve_formats_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

 public:
  // The bytes as the file `name` of the directory; its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string path = dir_ + "/" + name;
    writeFile(path, bytes);
    return path;
  }

 protected:
  std::string dir_;
};

// loadWire of files in a scratch directory, without tubes, standard output and standard error
// kept in out_ and err_.
class LoadingDir : public ScratchDir {
 protected:
  LoadedWire load(const std::string& path, LoadOptions options = {}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    options.buildTubes = false;
    LoadedWire loaded = loadWire(path, options);
    err_ = testing::internal::GetCapturedStderr();
    out_ = testing::internal::GetCapturedStdout();
    return loaded;
  }
  std::string out_;
  std::string err_;
};

}  // namespace format_test
