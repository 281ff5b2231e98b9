#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "dissection.h"
#include "standard_views.h"
#include "volume_drawing.h"
#include "view_file.h"
#include "view_style.h"

// What the command line of wire-snapshot asks for.
struct SnapshotOptions {
  QSize size{400, 300};  // pixels per viewer
  QColor wireColor;      // invalid: the viewer's own default (black)
  QColor backColor;      // invalid: the viewer's own default (white)
  bool fit = false;      // frame the camera on the wires' bounding box
  bool oriented = false;  // --orientation: look from `orientation`'s side, framed as --fit frames
  StandardView orientation = StandardView::superior;
  ViewStyle style;       // --tubes, --control-points, --depth-cue, --color-by, --labels,
                         // --colormap, --range, --colorbar
  // File names keep the bytes the command line gave them (a name need not be UTF-8).
  std::string output;               // -o: the image of the single input; empty for the derived name
  std::vector<std::string> inputs;  // curve files and group files, in command-line order

  // The dissection applied to every input: the file's (--dissection) with what the command
  // line adds to it (its regions after the file's; a length bound or a slab given here
  // replaces the file's).
  std::string dissectionFile;
  std::vector<Region> regions;  // --include-sphere, --exclude-sphere, --include-box, --exclude-box
  bool lengthMinGiven = false;
  bool lengthMaxGiven = false;
  bool lengthMeasureGiven = false;
  LengthWindow length;  // --length-min, --length-max, --length-measure
  bool slabGiven = false;
  Slab slab;               // --slab
  std::string exportPath;  // --export: the shown curves of the single input, .tck, .cve or .trx
  std::vector<std::string> groups;  // --group: only the curves of these named groups

  // `fromFile` with the command line's parts applied over it.
  Dissection dissectionOver(Dissection fromFile) const;
  std::string view;      // --view: a view file, applied before the options given beside it
  QStringList given;     // the options given, by their long names ("size", "color-by", ...)
  int scale = 1;         // --scale: the picture at this many times its size, 1 to 8
  int tileSize = 0;      // --tile-size: the largest tile drawn at once; 0 for the GL maximum
  ViewFile viewFile;     // the view file read, once it is
  // --volume: a NIfTI volume under every input (given once) or under each (given once per
  // input, in their order); --volume-index picks a volume of a 4D file.
  std::vector<std::string> volumes;
  std::int64_t volumeIndex = 0;
  SliceSettings slices;  // --slice (only the planes named; else the three through the centre),
                         // --volume-range, --volume-opacity
};

enum class ParseOutcome { run, help, version, error };

// Parses the arguments after the program name: `arguments` as text, `raw` the same as the
// bytes they were (the file names are taken from these). On `error`, `message` says what was
// wrong (one line, without the program name).
ParseOutcome parseSnapshotArguments(const QStringList& arguments, const std::vector<std::string>& raw,
                                    SnapshotOptions& options, QString& message);

// The --help text, ending in a line feed.
QString snapshotUsage();

// "wire-snapshot <version>", ending in a line feed.
QString snapshotVersion();
