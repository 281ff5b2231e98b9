// Fuzzes one reader on arbitrary bytes, chosen at build time: FUZZ_DISSECTION (dissection
// files), FUZZ_VIEW (view files), FUZZ_TSF (.tsf), FUZZ_OBJ (.obj) or FUZZ_TCK_SCAN (the .tck
// scan on threads against the plain parser). Beyond "no crash" every input must satisfy the
// properties in file_reader_properties.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "file_reader_properties.h"

namespace {

#if defined(FUZZ_DISSECTION)
constexpr auto kViolation = file_properties::dissectionViolation;
#elif defined(FUZZ_VIEW)
constexpr auto kViolation = file_properties::viewViolation;
#elif defined(FUZZ_TSF)
constexpr auto kViolation = file_properties::tsfViolation;
#elif defined(FUZZ_OBJ)
constexpr auto kViolation = file_properties::objViolation;
#elif defined(FUZZ_TCK_SCAN)
constexpr auto kViolation = file_properties::tckScanViolation;
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const char* what = kViolation(bytes)) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
  return 0;
}
