// Replays the seeds of the curve format fuzz targets and every input that ever found a fault
// in them (tests/io/regressions/<target>/) through the properties the targets assert, so that
// they hold in the normal suite too, with the plain compiler and without libFuzzer.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format_reader_properties.h"
#include "format_test_support.h"

namespace {

std::vector<std::string> inputsOf(const std::string& target) {
  std::vector<std::string> files;
  for (const std::string& dir : {std::string(WIREVIEWER_SOURCE_DIR) + "/fuzz/corpus/" + target,
                                std::string(WIREVIEWER_SOURCE_DIR) + "/tests/io/regressions/" + target}) {
    if (DIR* d = ::opendir(dir.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
      }
      ::closedir(d);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FormatFuzzCorpus, InputsKeepTheirProperties) {
  const struct {
    const char* target;
    format_properties::Target properties;
  } targets[] = {
      {"tck_reader", format_properties::kTck},
      {"trk_reader", format_properties::kTrk},
      {"vtk_reader", format_properties::kVtk},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(t.target);
    const std::vector<std::string> inputs = inputsOf(t.target);
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs) {
      const char* what = format_properties::violation(t.properties, format_test::contentOf(path));
      EXPECT_EQ(what, nullptr) << path << ": " << what;
    }
  }
}

}  // namespace
