#pragma once

#include <dlfcn.h>
#include <link.h>

// Closing the display unloads Mesa's driver (and the libraries it brought) before a leak
// checker looks: the driver's own allocations then carry no module name for the suppressions
// to match, and the thread-local storage those modules leave behind can crash the checker's
// scan. Keeping every loaded module loaded avoids both. Call it once drawing is done, while
// the application still exists.
inline void keepLoadedModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
