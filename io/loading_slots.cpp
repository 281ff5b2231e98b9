// The main window's loading slots: one curve file into one viewer, or a curve group into a
// grid of viewers whose cameras follow each other.
#include <QFileDialog>
#include <QGridLayout>
#include <QLayoutItem>
#include <QString>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "curve_reader.h"
#include "group_file.h"
#include "group_viewer.h"
#include "sub_viewer.h"
#include "wire_model.h"

namespace {

void writeLine(const std::string& text) {
  std::cout << text << '\n' << std::flush;
}

// Empties the grid and deletes the viewers of the previous load. Taking an item out of
// the layout leaves its widget alone; the viewers go with the list.
void clearViewers(QGridLayout* grid, std::vector<SubViewer*>& viewers) {
  while (QLayoutItem* item = grid->takeAt(0)) delete item;
  for (SubViewer* viewer : viewers) delete viewer;
  viewers.clear();
}

// Viewer i sits in row i / 2, column i % 2.
void placeViewer(QGridLayout* grid, SubViewer* viewer, std::size_t index) {
  const int i = static_cast<int>(index);
  grid->addWidget(viewer, i / 2, i % 2);
}

}  // namespace

void groupViewer::callLoadWire() {
  clearViewers(grid, viewers);

  const QString path = QFileDialog::getOpenFileName(nullptr, tr("load wire"), "", "*.cve");
  if (path.isEmpty()) return;

  WireModel model;
  readCurveFile(path.toUtf8().toStdString(), model);

  auto* viewer = new SubViewer();
  viewers.push_back(viewer);
  // The slot's model is discarded right after, so it moves on instead of being copied.
  viewer->setWire(std::move(model));
  placeViewer(grid, viewer, viewers.size() - 1);
}

void groupViewer::callLoadGroups() {
  clearViewers(grid, viewers);

  const QString path =
      QFileDialog::getOpenFileName(nullptr, tr("load curve group"), ".//user marker", "*.grp");
  if (path.isEmpty()) return;

  const QString directory = groupDirectory(path);
  // The group is read whole and its names taken from memory: a group file is small, and
  // the whole-file reader refuses what is no regular file (a FIFO would block an open).
  const std::string groupPath = path.toUtf8().toStdString();
  std::string text;
  std::string problem;
  const bool opened = readWholeFile(groupPath, text, problem);
  std::istringstream group(text);

  groupSnapshotName = groupSnapshotNameFor(path);
  writeLine("png_file : " + groupSnapshotName.toUtf8().toStdString());
  if (!opened) {
    std::cerr << printablePath(groupPath) << ": " << problem << " (curve group file; no viewer shown)"
              << '\n' << std::flush;
    return;
  }

  std::string name;
  while (readNextName(group, name)) {
    writeLine(name);
    const std::string snapshot = snapshotNameFor(name);
    writeLine("png file : " + snapshot);

    WireModel model;
    readCurveFile(curvePathFor(directory, name).toUtf8().toStdString(), model);

    auto* viewer = new SubViewer();
    viewers.push_back(viewer);
    viewer->setWire(std::move(model));
    viewer->setSnapshotName(QString::fromStdString(snapshot));
    placeViewer(grid, viewer, viewers.size() - 1);
  }

  for (std::size_t i = 0; i < viewers.size(); ++i) {
    for (std::size_t j = 0; j < viewers.size(); ++j) {
      if (j == i) continue;
      connect(viewers[i], SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)), viewers[j],
              SLOT(updateFrame(qglviewer::ManipulatedCameraFrame*)));
    }
  }
}
