#include "mapped_file_watch.h"

#include "load_summary.h"
#include "sub_viewer.h"

namespace {

constexpr int kRecheckMs = 2000;

}  // namespace

MappedFileWatch::MappedFileWatch(QObject* parent) : QObject(parent) {
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
    for (Watched& w : watched_) {
      if (w.path == path) recheck(w);
    }
  });
  timer_.setInterval(kRecheckMs);
  connect(&timer_, &QTimer::timeout, this, &MappedFileWatch::recheckAll);
}

void MappedFileWatch::watch(SubViewer* viewer, const QString& path, const QString& name,
                            std::shared_ptr<MappedFile> file) {
  if (file == nullptr) return;
  watched_.push_back({viewer, path, name, std::move(file)});
  if (!watcher_.files().contains(path)) watcher_.addPath(path);
  timer_.start();
}

void MappedFileWatch::clear() {
  watched_.clear();
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  timer_.stop();
}

void MappedFileWatch::recheckAll() {
  for (Watched& w : watched_) recheck(w);
}

void MappedFileWatch::recheck(Watched& watched) {
  if (watched.viewer == nullptr || watched.told || !watched.file->recheck()) return;
  watched.told = true;
  // The store already stops at the curves still backed; the viewer draws it anew.
  watched.viewer->update();
  const CurveStore& store = *watched.viewer->store();
  const std::size_t shown = store.availableCurves();
  const std::size_t all = store.curveCount();
  emit shrank(QStringLiteral("%1: the file was cut to %2 bytes on disk; the first %3 of %4 curves are shown")
                  .arg(watched.name, QString::fromStdString(groupedCount(watched.file->backedBytes())),
                       QString::fromStdString(groupedCount(shown)), QString::fromStdString(groupedCount(all))));
}
