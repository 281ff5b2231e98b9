// Replays the fuzz seed corpus (fuzz/corpus/<target>/; an input that finds a fault joins it)
// through the properties the fuzz targets assert, so that they hold in the normal suite too,
// with the plain compiler and without libFuzzer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curve_reader_properties.h"
#include "format_test_support.h"
#include "group_names_properties.h"

namespace {

using format_test::contentOf;
using format_test::corpusInputs;

TEST(FuzzCorpus, CurveReaderInputsKeepTheirProperties) {
  const std::vector<std::string> inputs = corpusInputs("curve_reader");
  ASSERT_FALSE(inputs.empty());
  for (const std::string& path : inputs) {
    const char* what = curve_properties::violation(contentOf(path));
    EXPECT_EQ(what, nullptr) << path << ": " << what;
  }
}

TEST(FuzzCorpus, GroupNameInputsKeepTheirProperties) {
  const std::vector<std::string> inputs = corpusInputs("group_names");
  ASSERT_FALSE(inputs.empty());
  for (const std::string& path : inputs) {
    const char* what = group_name_properties::violation(contentOf(path));
    EXPECT_EQ(what, nullptr) << path << ": " << what;
  }
}

}  // namespace
