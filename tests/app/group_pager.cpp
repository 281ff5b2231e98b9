// The window of the program as its main makes it, on the files of the command line, turned
// page by page from the first to the last: for each page, once every viewer on it has drawn with its file read,
// one line "page P of N: V viewers drawn, D with curves" (D: viewers whose picture holds a
// pixel that is not the background), the window's own picture taken on the first; then "status: " and the window's status line. Exit 0 once the last page is told, 2 when no OpenGL
// context can be made, 3 when a page's viewers do not draw within the wait.
//
//   group_pager FILE...
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

#include "group_viewer.h"
#include "opengl_check.h"
#include "sub_viewer.h"
#include "thread_reserve.h"

namespace {

std::vector<SubViewer*> shownViewers(const groupViewer& window) {
  std::vector<SubViewer*> shown;
  for (SubViewer* viewer : window.viewers)
    if (!viewer->isHidden()) shown.push_back(viewer);
  return shown;
}

bool holdsCurves(SubViewer* viewer) {
  const QImage picture = viewer->grabFramebuffer();
  const QRgb background = viewer->backColor.rgb();
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if ((picture.pixel(x, y) & 0xffffff) != (background & 0xffffff)) return true;
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  fitMallocArenasToAddressSpace();
  QApplication app(argc, argv);
  std::uint64_t contextBytes = 0;
  QString reason;
  if (!openGlUsable(reason, &contextBytes)) {
    std::fprintf(stderr, "group_pager: %s\n", reason.toUtf8().constData());
    return 2;
  }
  groupViewer window;
  window.viewerReserveBytes = contextBytes + viewFrameBytes(window.width(), window.height());
  window.show();
  if (!QTest::qWaitForWindowExposed(&window, 60000)) return 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  window.loadFilePaths(files);
  for (;;) {
    const std::vector<SubViewer*> shown = shownViewers(window);
    const bool drawn = QTest::qWaitFor(
        [&window, &shown] {
          for (SubViewer* viewer : shown)
            if (!viewer->isVisible() || !viewer->wireColor.isValid() || viewer->context() == nullptr) return false;
          // Read, too: the files of a page turned to are read before the others.
          for (std::size_t i = 0; i < window.viewers.size(); ++i)
            if (!window.viewers[i]->isHidden() && window.memberPending(i)) return false;
          return true;
        },
        60000);
    if (!drawn) {
      std::fprintf(stderr, "group_pager: the viewers of page %d were not drawn\n", window.currentPage() + 1);
      return 3;
    }
    int withCurves = 0;
    for (SubViewer* viewer : shown) withCurves += holdsCurves(viewer) ? 1 : 0;
    std::printf("page %d of %d: %zu viewers drawn, %d with curves\n", window.currentPage() + 1, window.pageCount(),
                shown.size(), withCurves);
    // The window's own picture, as the program takes it for WIREVIEWER_GRAB_WINDOW: it lays
    // out every child, the viewers of the pages not shown too.
    if (window.currentPage() == 0 && window.grab().isNull()) return 3;
    std::fflush(stdout);
    if (!window.nextPageAction->isEnabled()) break;
    window.nextPageAction->trigger();
  }
  // The load's own status line, once every file is read.
  if (!QTest::qWaitFor([&window] { return !window.readingMembers(); }, 60000)) return 3;
  std::printf("status: %s\n", window.statusText().toUtf8().constData());
  return 0;
}
