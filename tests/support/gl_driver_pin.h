#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Mesa's *_dri.so is unloaded when the display closes, before the leak check runs; its own
// leaks then carry no module name and tests/lsan.supp cannot match them. Pinning the loaded
// driver keeps its name. Call once the tests have drawn, while the application still exists.
inline void pinLoadedGlDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name != nullptr && std::strstr(name, "_dri.so") != nullptr) {
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}
