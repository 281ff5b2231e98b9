#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include "view_style.h"

// What the command line of wire-snapshot asks for.
struct SnapshotOptions {
  QSize size{400, 300};  // pixels per viewer
  QColor wireColor;      // invalid: the viewer's own default (black)
  QColor backColor;      // invalid: the viewer's own default (white)
  bool fit = false;      // frame the camera on the wires' bounding box
  ViewStyle style;       // --tubes, --control-points, --depth-cue, --color-by, --labels
  QString output;        // -o: the image of the single input; empty for the derived name
  QStringList inputs;    // curve files and group files, in command-line order
};

enum class ParseOutcome { run, help, version, error };

// Parses the arguments after the program name. On `error`, `message` says what was wrong
// (one line, without the program name).
ParseOutcome parseSnapshotArguments(const QStringList& arguments, SnapshotOptions& options, QString& message);

// The --help text, ending in a line feed.
QString snapshotUsage();

// "wire-snapshot <version>", ending in a line feed.
QString snapshotVersion();
