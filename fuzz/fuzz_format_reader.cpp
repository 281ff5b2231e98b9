// Fuzzes one reader of a curve format on arbitrary bytes, chosen at build time: FUZZ_TCK,
// FUZZ_TRK or FUZZ_VTK. Beyond "no crash" every input must satisfy the properties in
// format_reader_properties.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "format_reader_properties.h"
#include "tck_reader.h"
#include "trk_reader.h"
#include "vtk_reader.h"

namespace {

#if defined(FUZZ_TCK)
constexpr format_properties::Target kTarget = format_properties::kTck;
#elif defined(FUZZ_TRK)
constexpr format_properties::Target kTarget = format_properties::kTrk;
#elif defined(FUZZ_VTK)
constexpr format_properties::Target kTarget = format_properties::kVtk;
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const char* what = format_properties::violation(kTarget, bytes)) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
  return 0;
}
