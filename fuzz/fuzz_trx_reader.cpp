// Fuzzes the TRX reader on arbitrary bytes read as a zip archive. Beyond "no crash" every input
// must satisfy the properties in trx_reader_properties.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "trx_reader_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const char* what = trx_properties::violation(bytes)) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
  return 0;
}
