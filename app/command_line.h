#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "volume_drawing.h"

// What the command line of wire-viewer asks for.
struct ViewerArguments {
  enum class Outcome { run, help, version, error };
  Outcome outcome = Outcome::run;
  QStringList files;  // in command-line order
  QList<int> fileArguments;  // where each of `files` stands among the arguments (0-based)
  QString message;    // for `error`: one line, without the program name
  // --volume FILE (or --volume=FILE): a NIfTI volume under every viewer, given once, or under
  // each viewer in grid order, given once per viewer; where each stands among the arguments.
  QList<int> volumeArguments;
  // --slice, --volume-range, --volume-opacity, --volume-colormap (as wire-snapshot takes them; also as
  // --NAME=VALUE): what the volumes opened start with.
  SliceSettings slices;
  // --volume-index N: the volume of a 4D file the volumes show (the first by default).
  std::int64_t volumeIndex = 0;
  bool volumeIndexGiven = false;
};

// Parses the arguments after the program name: --help, --version, --volume, --volume-index, the slices'
// options, "--" (every later argument is a file), and file names. "-" alone is a file name.
ViewerArguments parseViewerArguments(const QStringList& arguments);

// The --help text, ending in a line feed.
QString viewerUsage();

// "wire-viewer <version>", ending in a line feed.
QString viewerVersion();
