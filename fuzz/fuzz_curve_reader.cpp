// Fuzzes parseCurveText on arbitrary bytes; beyond "no crash" every input must satisfy the
// properties in curve_reader_properties.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "curve_reader_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const char* what = curve_properties::violation(text)) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
  return 0;
}
