#pragma once

// Load cycles on a real main window: each cycle loads a group of eight curve files, cancels
// the "load wire" dialog, loads one curve file and cancels the "load curve group" dialog,
// through the window's slots and the real (non-native) file dialogs filled in from a timer.
// After every step it checks that every viewer of the step before is destroyed, that the
// grid and the viewer list hold exactly the new viewers, that the new viewers carry exactly
// their own camera connections, and that no widget or child object is left over.

#include <QPointer>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

class groupViewer;
class SubViewer;

class LoadCycles {
 public:
  static constexpr int kGroupSize = 8;

  // Writes the curve files and the group file into `directory` (which must exist).
  explicit LoadCycles(const QString& directory);
  bool filesWritten() const { return filesWritten_; }

  // Runs one cycle on `window`; an empty result means every check held, otherwise it says
  // which check failed and where.
  QString runCycle(groupViewer& window);

  // What one cycle writes to standard output: the group load's lines and the counts of
  // its eight files, then the single file's counts; a cancelled dialog writes nothing.
  const std::string& expectedOutputPerCycle() const { return output_; }

  // Resident set of the process, in bytes.
  static std::size_t residentBytes();

 private:
  QString step(groupViewer& window, const char* slot, const QString& chooseFile, int viewers, int connectionsEach);

  QString groupPath_;
  QString wirePath_;
  bool filesWritten_ = false;
  std::string output_;
  std::vector<QPointer<SubViewer>> previous_;
  int objectBaseline_ = -1;
  int widgetBaseline_ = -1;
};
