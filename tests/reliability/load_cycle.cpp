/*
 * Drives a real main window through group loads, single loads and cancelled dialogs, and reports
 * the first thing that is wrong as text. The constructor writes the input files and, in the same
 * pass, builds the output one cycle should print. runCycle then calls step four times; step
 * remembers its viewers in previous_, and the next step, even one in the next cycle, demands that
 * they are gone. The object counts of the first complete cycle become the baseline for later ones,
 * so one LoadCycles object has to stay with one window.
 */
#include "load_cycle.h"

#include "loaded_modules.h"
#include "modal_driver.h"
#include "write_file.h"

#include <QApplication>
#include <QByteArray>
#include <QGridLayout>
#include <QMetaObject>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "group_viewer.h"
#include "sub_viewer.h"

namespace {

using testing_support::writeFile;

// `curves` curves of a few points each; `echo` gets the count lines the reader will print.
QByteArray curveText(int curves, int seed, std::string& echo) {
  // Curves get 4 to 6 points, and the seed shifts the pattern: curveText(2, 9, echo) makes curves
  // of 4 and 5 points and appends "2\n4\n5\n" to echo.
  QByteArray text = QByteArray::number(curves) + "\n";
  echo += std::to_string(curves) + "\n";
  for (int c = 0; c < curves; ++c) {
    const int points = 4 + (c + seed) % 3;
    text += QByteArray::number(points) + "\n";
    echo += std::to_string(points) + "\n";
    for (int i = 0; i < points; ++i) {
      text += QByteArray::number(0.1 * i + 0.01 * seed) + " " + QByteArray::number(0.05 * i * i) + " " +
              QByteArray::number(0.2 * c - 0.03 * i) + "\n";
    }
  }
  return text;
}

// Number of connections on the viewer's camera signal; the SIGNAL text has to match the declared
// signature, as it is looked up as a string.
int receiverCount(const SubViewer* viewer) {
  // QObject::receivers is protected; named through a derived class its address is not.
  struct Peek : QObject {
    static int of(const QObject* sender, const char* signal) { return (sender->*(&Peek::receivers))(signal); }
  };
  return Peek::of(viewer, SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)));
}

}  // namespace

LoadCycles::LoadCycles(const QString& directory) {
  groupPath_ = directory + QStringLiteral("/eight.grp");
  wirePath_ = directory + QStringLiteral("/single.cve");
  QByteArray group;
  output_ = "png_file : " + (directory + QStringLiteral("/eight.png")).toStdString() + "\n";
  filesWritten_ = true;
  for (int i = 0; i < kGroupSize; ++i) {
    const QString name = QStringLiteral("wire%1.cve").arg(i);
    output_ += name.toStdString() + "\npng file : wire" + std::to_string(i) + ".png\n";
    // Once a write fails, && also skips curveText, so output_ stays incomplete; runCycle returns
    // an error in that case before using any file.
    filesWritten_ = filesWritten_ && writeFile(directory + QLatin1Char('/') + name, curveText(1 + i % 3, i, output_));
    // A tab after even members and a newline after odd ones puts two names on a line, so both
    // separators are exercised.
    group += name.toUtf8() + (i % 2 ? "\n" : "\t");
  }
  filesWritten_ = filesWritten_ && writeFile(groupPath_, group) && writeFile(wirePath_, curveText(2, 9, output_));
}

// The second field of statm is the resident page count; if the file can't be opened or parsed the
// result is 0.
std::size_t LoadCycles::residentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

QString LoadCycles::step(groupViewer& window, const char* slot, const QString& chooseFile, int viewers,
                         int connectionsEach) {
  const QString where = QStringLiteral("%1 (%2)").arg(QLatin1String(slot), chooseFile.isEmpty() ? "cancelled" : chooseFile);
  bool invoked = false;
  bool dialogSeen = false;
  {
    using namespace testing_support;
    // The driver has to exist before the slot is invoked, because the modal dialog holds up that
    // call until it is answered.
    ModalDriver driver(chooseFile.isEmpty() ? cancel() : testing_support::chooseFile(chooseFile));
    invoked = QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection);
    dialogSeen = driver.seen().seen && driver.seen().className == QLatin1String("QFileDialog");
  }
  if (!invoked) return where + ": the slot could not be invoked";
  if (!dialogSeen) return where + ": no file dialog came up";
  // Let the new viewers initialise and paint before they are checked and replaced.
  QApplication::processEvents();
  QApplication::processEvents();

  // A QPointer turns null when its object is destroyed, so a non-null one is a viewer that
  // outlived its load.
  for (std::size_t i = 0; i < previous_.size(); ++i) {
    if (!previous_[i].isNull()) return where + QStringLiteral(": viewer %1 of the load before still exists").arg(i);
  }
  if (int(window.viewers.size()) != viewers)
    return where + QStringLiteral(": %1 viewers, not %2").arg(window.viewers.size()).arg(viewers);
  if (window.grid->count() != viewers)
    return where + QStringLiteral(": the grid holds %1 items, not %2").arg(window.grid->count()).arg(viewers);
  previous_.clear();
  for (std::size_t i = 0; i < window.viewers.size(); ++i) {
    SubViewer* viewer = window.viewers[i];
    // Two viewers to a row, filled in order: viewer 5 belongs at row 2, column 1.
    if (window.grid->itemAtPosition(int(i) / 2, int(i) % 2) == nullptr ||
        window.grid->itemAtPosition(int(i) / 2, int(i) % 2)->widget() != viewer)
      return where + QStringLiteral(": viewer %1 is not at its grid place").arg(i);
    if (receiverCount(viewer) != connectionsEach)
      return where + QStringLiteral(": viewer %1 has %2 camera connections, not %3")
                         .arg(i)
                         .arg(receiverCount(viewer))
                         .arg(connectionsEach);
    if (viewer->wire.polylines.empty() || viewer->wire.samples.size() != viewer->wire.polylines.size())
      return where + QStringLiteral(": viewer %1 holds no complete wire").arg(i);
    previous_.emplace_back(viewer);
  }
  return QString();
}

QString LoadCycles::runCycle(groupViewer& window) {
  if (!filesWritten_) return QStringLiteral("the curve files could not be written");
  // A cancelled dialog still expects 0 viewers, so it must clear what the step before loaded. Each
  // of the eight group viewers expects 7 connections, a single one none.
  const struct {
    const char* slot;
    QString file;
    int viewers;
    int connections;
  } steps[] = {
      {"callLoadGroups", groupPath_, kGroupSize, kGroupSize - 1},
      {"callLoadWire", QString(), 0, 0},
      {"callLoadWire", wirePath_, 1, 0},
      {"callLoadGroups", QString(), 0, 0},
  };
  for (const auto& s : steps) {
    const QString failure = step(window, s.slot, s.file, s.viewers, s.connections);
    if (!failure.isEmpty()) return failure;
    // The baseline stays negative until the end of the first cycle, so this runs after each step
    // of that cycle only.
    if (objectBaseline_ < 0) keepLoadedModules();
  }
  // Nothing may pile up: no child object of the window, no top-level widget.
  const int objects = window.findChildren<QObject*>().size();
  const int widgets = QApplication::topLevelWidgets().size();
  // The last step leaves no viewers, so these counts compare an empty window with an empty window.
  if (objectBaseline_ < 0) {
    objectBaseline_ = objects;
    widgetBaseline_ = widgets;
  } else if (objects != objectBaseline_ || widgets != widgetBaseline_) {
    return QStringLiteral("after the cycle: %1 child objects (%2 after the first cycle), %3 top-level widgets (%4)")
        .arg(objects)
        .arg(objectBaseline_)
        .arg(widgets)
        .arg(widgetBaseline_);
  }
  return QString();
}
