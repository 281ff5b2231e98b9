// 200 load cycles (or the number given) on a shown main window, with the resident set after
// every 20 cycles. Fails when a cycle's checks fail or, in a build without sanitizers, when
// the resident set grows by more than 16 MiB from cycle 20 to the end (the first cycles warm
// up fonts, GL and the dialogs). Under AddressSanitizer its quarantine makes the resident set
// meaningless; LeakSanitizer's report at exit is the check there.
//
// What the resident set holds besides the program's own memory, and how it is measured:
// - Qt's pixmap cache: every file dialog draws its icons anew, under new keys, and the cache
//   keeps them up to its limit (QPixmapCache::cacheLimit(), 10 MiB by default), which 200
//   cycles reach. It is emptied before each measurement.
// - Memory freed to the allocator but not to the system: viewers, GL contexts and dialogs
//   leave their arenas fragmented by tens of MiB, which glibc keeps. malloc_trim hands what
//   it can back before each measurement.
// - Qt's own file dialog keeps about 3 KB a dialog for good (measured over 800 cycles of a
//   cancelled dialog alone, with the cache emptied), so 4 dialogs a cycle add about 2 MiB over
//   180 cycles. The viewers, loads and group files add nothing that grows.
// Measured so, the set grows by 2 to 5 MiB from cycle 20 to 200; before, the cache and the
// allocator's free memory made it 10 to 17 MiB, which crossed the bound in some runs.
//   load_cycles [cycles]          under Xvfb: xvfb-run -a load_cycles
#include <QApplication>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "fd_capture.h"
#include "group_viewer.h"
#include "load_cycle.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

int main(int argc, char* argv[]) {
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 200;
  QTemporaryDir dir;
  LoadCycles cycles(dir.path());
  if (!dir.isValid() || !cycles.filesWritten()) {
    std::fprintf(stderr, "load_cycles: cannot write the curve files\n");
    return 1;
  }
  std::size_t warm = 0;
  std::size_t last = 0;
  int status = 0;
  {
    groupViewer window;
    window.show();
    QApplication::processEvents();
    for (int cycle = 1; cycle <= total; ++cycle) {
      QString failure;
      {
        testing_support::FdCapture quiet(1);
        failure = cycles.runCycle(window);
      }
      if (!failure.isEmpty()) {
        std::fprintf(stderr, "load_cycles: cycle %d: %s\n", cycle, qPrintable(failure));
        status = 1;
        break;
      }
      QPixmapCache::clear();
      ::malloc_trim(0);
      last = LoadCycles::residentBytes();
      if (cycle == std::min(20, total)) warm = last;
      if (cycle % 20 == 0 || cycle == total) {
        std::printf("cycle %4d  resident %8.1f MiB\n", cycle, static_cast<double>(last) / (1 << 20));
        std::fflush(stdout);
      }
    }
  }
  if (status == 0) {
    const double growth = (static_cast<double>(last) - static_cast<double>(warm)) / (1 << 20);
    std::printf("resident growth from cycle %d to %d: %.1f MiB\n", std::min(20, total), total, growth);
    if (kSanitized) {
      std::printf("(sanitized build: the resident set is not judged)\n");
    } else if (growth > 16.0) {
      std::fprintf(stderr, "load_cycles: resident memory grows across cycles\n");
      status = 1;
    }
  }
  return status;
}
