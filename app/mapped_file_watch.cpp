/*
 * Turns changes of mapped files on disk into redraws and status lines. watch() records a file with
 * its state at that moment; a signal from the file system or a tick of the timer then leads to
 * recheck(), which compares the file's new state with the one last told. Only a difference that
 * alters the message redraws the viewer and emits changed(). clear() drops the entries, the
 * watched paths and the timer together.
 */
#include "mapped_file_watch.h"

#include "load_summary.h"
#include "sub_viewer.h"

namespace {

constexpr int kRecheckMs = 2000;

QString grouped(std::uint64_t n) { return QString::fromStdString(groupedCount(n)); }

// What a change leaves shown, after the file's name.
QString changeText(const MappedFile::State& state, std::size_t shown, std::size_t all) {
  switch (state.change) {
    case MappedFile::Change::cut:
      return QStringLiteral("the file was cut to %1 bytes on disk; the first %2 of %3 curves are shown")
          .arg(grouped(state.backed), grouped(shown), grouped(all));
    case MappedFile::Change::grew:
      return QStringLiteral("the file grew to %1 bytes on disk; the %2 curves read are shown, not what was added")
          .arg(grouped(state.size), grouped(shown));
    case MappedFile::Change::rewritten:
      return QStringLiteral("the file was rewritten on disk; none of its %1 curves are shown (load it again)")
          .arg(grouped(all));
    case MappedFile::Change::none: break;
  }
  return QString();
}

// Whether the status line would tell something new: the time alone moving on after a cut
// changes nothing shown.
bool sameStory(const MappedFile::State& a, const MappedFile::State& b) {
  // The size counts only after growth, where the message quotes it: growing on from 500 to 600
  // bytes is told again, while a cut file is told again only when its backed bytes differ.
  return a.change == b.change && a.backed == b.backed && (a.change != MappedFile::Change::grew || a.size == b.size);
}

}  // namespace

MappedFileWatch::MappedFileWatch(QObject* parent) : QObject(parent) {
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
    // The loop runs on after a match, since several viewers can show the same path, each with its
    // own entry.
    for (Watched& w : watched_) {
      if (w.path == path) recheck(w);
    }
    // An editor's save replaces the file: the path is watched anew.
    if (!watcher_.files().contains(path)) watcher_.addPath(path);
  });
  timer_.setInterval(kRecheckMs);
  connect(&timer_, &QTimer::timeout, this, &MappedFileWatch::recheckAll);
}

void MappedFileWatch::watch(SubViewer* viewer, const QString& path, const QString& name,
                            std::shared_ptr<MappedFile> file) {
  if (file == nullptr) return;
  Watched watched{viewer, path, name, std::move(file), {}};
  // The state at this moment is the baseline: a recheck that finds the same state emits nothing.
  watched.told = watched.file->state();
  watched_.push_back(std::move(watched));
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

std::shared_ptr<MappedFile> MappedFileWatch::fileShownBy(const SubViewer* viewer) const {
  for (const Watched& w : watched_) {
    if (w.viewer == viewer) return w.file;
  }
  return nullptr;
}

void MappedFileWatch::recheck(Watched& watched) {
  // The QPointer turns null when the viewer is destroyed; its entry stays in the list, idle, until
  // clear().
  if (watched.viewer == nullptr) return;
  watched.file->recheck();
  const MappedFile::State now = watched.file->state();
  if (now.change == MappedFile::Change::none || sameStory(now, watched.told)) return;
  watched.told = now;
  // The store already stops at the curves still backed; the viewer draws it anew.
  watched.viewer->update();
  // Read after the file's recheck, so the count of available curves in the message belongs to the
  // change being told.
  const CurveStore& store = *watched.viewer->store();
  emit changed(watched.name + QStringLiteral(": ") + changeText(now, store.availableCurves(), store.curveCount()));
}
