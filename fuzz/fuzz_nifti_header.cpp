// Fuzzes the NIfTI header parser on arbitrary bytes. Beyond "no crash" every input must
// satisfy the properties in nifti_header_properties.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "nifti_header_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const char* what = nifti_properties::violation(bytes)) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
  return 0;
}
