#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "mapped_file.h"

class SubViewer;

// Watches the files whose mapped pages the compact stores of a window's viewers show. When
// one changes on disk (another program cuts, grows or rewrites it), its store keeps only the
// curves still in the file as they were read (mapped_file.h); this notices each change at
// once, however many come, redraws the viewers that show it and emits the status line that
// says so. Files are asked when the file system says they changed, and every few seconds
// besides (some file systems say nothing).
class MappedFileWatch : public QObject {
  Q_OBJECT

 public:
  explicit MappedFileWatch(QObject* parent = nullptr);

  // Watches `file`, which `viewer` shows under the name `name`, as long as the viewer lives.
  void watch(SubViewer* viewer, const QString& path, const QString& name, std::shared_ptr<MappedFile> file);
  // Watches nothing any more (a new load replaces the viewers).
  void clear();
  // Asks every watched file now.
  void recheckAll();
  // The mapped file whose pages the viewer shows; null when it shows none.
  std::shared_ptr<MappedFile> fileShownBy(const SubViewer* viewer) const;

 signals:
  // "big.tck: the file was cut to 1,000 bytes on disk; the first 3 of 10 curves are shown"
  void changed(const QString& status);

 private:
  struct Watched {
    QPointer<SubViewer> viewer;
    QString path;
    QString name;
    std::shared_ptr<MappedFile> file;
    MappedFile::State told;  // what the last status line told of it
  };
  void recheck(Watched& watched);

  QFileSystemWatcher watcher_;
  QTimer timer_;
  std::vector<Watched> watched_;
};
