// Replays the seed corpus of the curve format fuzz targets (fuzz/corpus/<target>/) through the
// properties the targets assert, so that they hold in the normal suite too, with the plain
// compiler and without libFuzzer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_reader_properties.h"
#include "format_reader_properties.h"
#include "format_test_support.h"

namespace {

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
    const std::vector<std::string> inputs = format_test::corpusInputs(t.target);
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs) {
      const char* what = format_properties::violation(t.properties, format_test::contentOf(path));
      EXPECT_EQ(what, nullptr) << path << ": " << what;
    }
  }
}

TEST(FileFuzzCorpus, InputsKeepTheirProperties) {
  const struct {
    const char* target;
    const char* (*violation)(std::string_view);
  } targets[] = {
      {"dissection_file", file_properties::dissectionViolation}, {"view_file", file_properties::viewViolation},
      {"tsf_reader", file_properties::tsfViolation},             {"obj_reader", file_properties::objViolation},
      {"tck_scan", file_properties::tckScanViolation},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(t.target);
    const std::vector<std::string> inputs = format_test::corpusInputs(t.target);
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs) {
      const char* what = t.violation(format_test::contentOf(path));
      EXPECT_EQ(what, nullptr) << path << ": " << what;
    }
  }
}

}  // namespace
