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
// one is cut short on disk (another program truncates or rewrites it), its store stops at the
// curves still in the file (mapped_file.h); this notices it at once, redraws the viewers that
// show it and emits the status line that says so. Files are asked when the file system says
// they changed, and every few seconds besides (some file systems say nothing).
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

 signals:
  // "big.tck: the file was cut to 1,000 bytes on disk; the first 3 of 10 curves are shown"
  void shrank(const QString& status);

 private:
  struct Watched {
    QPointer<SubViewer> viewer;
    QString path;
    QString name;
    std::shared_ptr<MappedFile> file;
    bool told = false;  // its cut was told already
  };
  void recheck(Watched& watched);

  QFileSystemWatcher watcher_;
  QTimer timer_;
  std::vector<Watched> watched_;
};
