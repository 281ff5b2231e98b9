// Replays the fuzz seed corpus (fuzz/corpus/<target>/; an input that finds a fault joins it)
// through the properties the fuzz targets assert, so that they hold in the normal suite too,
// with the plain compiler and without libFuzzer.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "curve_reader_properties.h"
#include "format_test_support.h"
#include "group_names_properties.h"

namespace {

using format_test::contentOf;

std::vector<std::string> filesIn(const std::string& dir) {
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

std::vector<std::string> inputsOf(const std::string& target) {
  return filesIn(std::string(WIREVIEWER_SOURCE_DIR) + "/fuzz/corpus/" + target);
}

TEST(FuzzCorpus, CurveReaderInputsKeepTheirProperties) {
  const std::vector<std::string> inputs = inputsOf("curve_reader");
  ASSERT_FALSE(inputs.empty());
  for (const std::string& path : inputs) {
    const char* what = curve_properties::violation(contentOf(path));
    EXPECT_EQ(what, nullptr) << path << ": " << what;
  }
}

TEST(FuzzCorpus, GroupNameInputsKeepTheirProperties) {
  const std::vector<std::string> inputs = inputsOf("group_names");
  ASSERT_FALSE(inputs.empty());
  for (const std::string& path : inputs) {
    const char* what = group_name_properties::violation(contentOf(path));
    EXPECT_EQ(what, nullptr) << path << ": " << what;
  }
}

}  // namespace
