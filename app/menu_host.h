#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class MappedFile;
class QMainWindow;
class SubViewer;

// What a menu of the window reaches of it: the window (the parent of the menu's dialogs and
// the holder of its key shortcuts), the viewers in grid order, and the status line. A menu
// class takes one in its constructor and keeps it; the window outlives its menus.
struct MenuHost {
  QMainWindow* window = nullptr;
  const std::vector<SubViewer*>* viewers = nullptr;
  std::function<void(const QString&)> showStatus;
  // The mapped file whose pages a viewer's store shows (null for none), asked again by an
  // export of its curves.
  std::function<std::shared_ptr<MappedFile>(const SubViewer*)> mappedFileOf;

  // A failed file operation: on standard error and in the status line, one line.
  void reportProblem(const QString& text) const;
};

// A name (of a file, of values) as messages show it: one line, a long one cut short
// (printable_path.h).
QString printableName(const QString& name);
