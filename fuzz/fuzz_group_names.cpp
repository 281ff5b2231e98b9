// Fuzzes the reading of group-file names and the names derived from them; every input must
// satisfy the properties in group_names_properties.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "group_names_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const char* what = group_name_properties::violation(std::string(reinterpret_cast<const char*>(data), size))) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
  return 0;
}
