// wire-viewer's command line as a table of cases, and its usage text's entries.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <vector>

#include "command_line.h"
#include "option_usage.h"

namespace {

// One command line with the whole result expected of it. `files` and `fileArguments` run in
// parallel: entry i of the second is the position in `arguments` of file i.
struct ArgumentsCase {
  QStringList arguments;
  ViewerArguments::Outcome outcome;
  QStringList files;
  // Positions count from 0 over all arguments, options and `--` included: for `a.cve -- --` the
  // files sit at 0 and 2, because the `--` at 1 only ends the options.
  QList<int> fileArguments;
  // Compared in full, so rewording an error in the parser means changing its row here too.
  QString message;
};

TEST(ViewerArguments, OptionsFilesAndTheEndOfOptions) {
  using Outcome = ViewerArguments::Outcome;
  // Order decides several rows. Of `--version --help` the first wins, and files met before `-h` or
  // an unknown option stay in the result, while `fusion` after the unknown `-style` is not
  // collected. A lone `-` counts as a file name, and after the first `--` so does everything else,
  // even `--help` or a second `--`.
  const std::vector<ArgumentsCase> cases{
      {{}, Outcome::run, {}, {}, ""},
      {{"a.cve", "b.grp"}, Outcome::run, {"a.cve", "b.grp"}, {0, 1}, ""},
      {{"-"}, Outcome::run, {"-"}, {0}, ""},
      {{"--help"}, Outcome::help, {}, {}, ""},
      {{"a.cve", "-h"}, Outcome::help, {"a.cve"}, {0}, ""},
      {{"--version", "--help"}, Outcome::version, {}, {}, ""},
      {{"--", "--help", "-x"}, Outcome::run, {"--help", "-x"}, {1, 2}, ""},
      {{"a.cve", "--", "--"}, Outcome::run, {"a.cve", "--"}, {0, 2}, ""},
      {{"-style", "fusion"}, Outcome::error, {}, {}, "unknown option '-style'; try 'wire-viewer --help'"},
      {{"a.cve", "--helpme"}, Outcome::error, {"a.cve"}, {0}, "unknown option '--helpme'; try 'wire-viewer --help'"},
  };
  for (const ArgumentsCase& c : cases) {
    const ViewerArguments parsed = parseViewerArguments(c.arguments);
    // Names the failing row in the output; the checks are EXPECT, so the remaining rows still run.
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(parsed.outcome, c.outcome) << shown;
    EXPECT_EQ(parsed.files, c.files) << shown;
    EXPECT_EQ(parsed.fileArguments, c.fileArguments) << shown;
    EXPECT_EQ(parsed.message.toStdString(), c.message.toStdString()) << shown;
  }
}

// One command line with the slice settings expected of it. The numbers count only in rows that
// run; rows with a message carry 0, 1, 1 as filler.
struct SliceCase {
  QStringList arguments;
  std::vector<std::pair<SlicePlane, double>> planes;
  bool windowGiven;
  // `low` and `high` are compared only where `windowGiven` is true.
  double low, high, opacity;
  QString message;  // empty: the command line runs
  // Last and with a default, so that only the rows about the colormap need to name one.
  Colormap map = Colormap::grey;
};

// The slices' options, as wire-snapshot takes them: spelled apart or with "=", --slice
// repeated, the others once; a bad value named in one line.
TEST(ViewerArguments, SliceOptions) {
  // The rows that run also fix the number syntax: `1e1` reads as 10, and a range may start with a
  // minus sign and have a space after its comma. `inf` is refused as a position and `5,5` as a
  // range, since LOW must lie strictly below HIGH. Planes are expected in command-line order.
  const std::vector<SliceCase> cases{
      {{"a.tck"}, {}, false, 0, 1, 1, ""},
      {{"--slice", "axial:5", "--slice=sagittal:-2.5", "a.tck"},
       {{SlicePlane::axial, 5.0}, {SlicePlane::sagittal, -2.5}}, false, 0, 1, 1, ""},
      {{"--volume-range", "10,250", "--volume-opacity=0.25", "a.tck"}, {}, true, 10, 250, 0.25, ""},
      {{"--slice", "coronal:1e1", "--volume-range=-3.5, 7"}, {{SlicePlane::coronal, 10.0}}, true, -3.5, 7, 1, ""},
      {{"--slice", "up:3"}, {}, false, 0, 1, 1,
       "--slice wants PLANE:MM, PLANE axial, coronal or sagittal and MM a number, not 'up:3'; try 'wire-viewer --help'"},
      {{"--slice", "axial:inf"}, {}, false, 0, 1, 1,
       "--slice wants PLANE:MM, PLANE axial, coronal or sagittal and MM a number, not 'axial:inf'; try 'wire-viewer "
       "--help'"},
      {{"--volume-range", "5,5"}, {}, false, 0, 1, 1,
       "--volume-range wants LOW,HIGH, two numbers with LOW below HIGH, not '5,5'; try 'wire-viewer --help'"},
      {{"--volume-opacity", "1.5"}, {}, false, 0, 1, 1,
       "--volume-opacity wants a number from 0 to 1, not '1.5'; try 'wire-viewer --help'"},
      {{"--volume-opacity", "1", "--volume-opacity", "0"}, {}, false, 0, 1, 1,
       "--volume-opacity given more than once; try 'wire-viewer --help'"},
      {{"a.tck", "--slice"}, {}, false, 0, 1, 1, "--slice wants PLANE:MM; try 'wire-viewer --help'"},
      {{"--slices", "axial:1"}, {}, false, 0, 1, 1, "unknown option '--slices'; try 'wire-viewer --help'"},
      {{"--volume-colormap", "viridis"}, {}, false, 0, 1, 1, "", Colormap::viridis},
      {{"--volume-colormap=diverging", "a.tck"}, {}, false, 0, 1, 1, "", Colormap::diverging},
      {{"--volume-colormap", "jet"}, {}, false, 0, 1, 1,
       "--volume-colormap wants grey, viridis or diverging, not 'jet'; try 'wire-viewer --help'"},
  };
  for (const SliceCase& c : cases) {
    const ViewerArguments parsed = parseViewerArguments(c.arguments);
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(parsed.message.toStdString(), c.message.toStdString()) << shown;
    EXPECT_EQ(parsed.outcome, c.message.isEmpty() ? ViewerArguments::Outcome::run : ViewerArguments::Outcome::error)
        << shown;
    // After an error only the message and the outcome are checked, not what had been parsed by
    // then.
    if (!c.message.isEmpty()) continue;
    // ASSERT, not EXPECT: the loop below indexes both lists with the same `p`, and a shorter
    // parsed list would be read past its end.
    ASSERT_EQ(parsed.slices.planes.size(), c.planes.size()) << shown;
    for (std::size_t p = 0; p < c.planes.size(); ++p) {
      EXPECT_EQ(parsed.slices.planes[p].plane, c.planes[p].first) << shown;
      // Exact comparison of doubles works here because 5, -2.5 and 10 have exact binary forms; a
      // row with 0.1 would depend on how the parser rounds.
      EXPECT_EQ(parsed.slices.planes[p].position, c.planes[p].second) << shown;
      EXPECT_TRUE(parsed.slices.planes[p].shown) << shown;
    }
    EXPECT_EQ(parsed.slices.windowGiven, c.windowGiven) << shown;
    if (c.windowGiven) {
      EXPECT_EQ(parsed.slices.low, c.low) << shown;
      EXPECT_EQ(parsed.slices.high, c.high) << shown;
    }
    // Checked in rows without these options too, which pins the defaults: opacity 1 and the grey
    // colormap.
    EXPECT_EQ(parsed.slices.opacity, c.opacity) << shown;
    EXPECT_EQ(parsed.slices.map, c.map) << shown;
  }
}

// --volume-index N, spelled apart or with "=", once, a whole number from 0.
TEST(ViewerArguments, VolumeIndex) {
  // The argument after `--volume-index` is taken as its value even when it starts with a dash, so
  // `-1` is reported as a bad number and not as an unknown option.
  const struct {
    QStringList arguments;
    // Compared only in rows that run; `a.tck` alone pins the default of 0.
    std::int64_t index;
    QString message;  // empty: the command line runs
  } cases[] = {
      {{"a.tck"}, 0, ""},
      {{"--volume-index", "2", "a.tck"}, 2, ""},
      {{"--volume-index=0"}, 0, ""},
      {{"a.tck", "--volume-index"}, 0, "--volume-index wants N; try 'wire-viewer --help'"},
      {{"--volume-index", "-1"}, 0, "--volume-index wants a whole number from 0, not '-1'; try 'wire-viewer --help'"},
      {{"--volume-index=1.5"}, 0, "--volume-index wants a whole number from 0, not '1.5'; try 'wire-viewer --help'"},
      {{"--volume-index", "1", "--volume-index", "1"}, 1, "--volume-index given more than once; try 'wire-viewer --help'"},
  };
  for (const auto& c : cases) {
    const ViewerArguments parsed = parseViewerArguments(c.arguments);
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(parsed.message.toStdString(), c.message.toStdString()) << shown;
    EXPECT_EQ(parsed.outcome, c.message.isEmpty() ? ViewerArguments::Outcome::run : ViewerArguments::Outcome::error)
        << shown;
    if (c.message.isEmpty()) {
      EXPECT_EQ(parsed.volumeIndex, c.index) << shown;
    }
  }
}

TEST(ViewerUsage, EveryOptionWithItsHelp) {
  const QString usage = viewerUsage();
  // Entries ending in a line feed must match to the end of their line; the others fix only the
  // start, leaving the rest of the help free to change. Help starts at column 19, but `--slice
  // PLANE:MM` already ends at 18, so its help follows two spaces later, at 20.
  for (const char* line : {"  -h, --help       show this text and exit\n", "  --version        show the version and exit\n",
                           "  --               every later argument is a file name\n",
                           "  --slice PLANE:MM  draw the PLANE (axial, coronal or sagittal) at MM millimetres",
                           "  --volume-range LOW,HIGH  the intensities at the two ends of the colormap",
                           "  --volume-opacity A  the slices' opacity, 0 to 1 (default 1)\n",
                           "  --volume-colormap MAP  the slices' colormap from LOW to HIGH",
                           "  --volume-index N  the volume of a 4D file to show (default 0, the first)\n"})
    EXPECT_TRUE(usage.contains(QString::fromLatin1(line))) << line;
  EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: wire-viewer [OPTIONS] [FILE...]\n")));
}

// One call of `usageEntry` and the exact text it returns, line feeds included.
struct EntryCase {
  const char* left;
  const char* help;
  // Counted from 0 and including the two-space indent: `--fit` ends at 7, so three spaces bring
  // its help to column 10.
  int column;
  // The limit for a whole line, indent included. With column 8 and width 24, `one two three` ends
  // at 21; adding ` four` would reach 26, so `four` starts the next line.
  int width;
  const char* expected;
};

// An entry's help starts at its column (two spaces after a longer left side) and wraps at
// word ends, its further lines under its start.
TEST(UsageEntry, HelpBesideItsOptionWrappedAtWordEnds) {
  // The last row has no help: its line ends right after the option, without padding up to the
  // column.
  const std::vector<EntryCase> cases{
      {"--fit", "frame the wires", 10, 40, "  --fit   frame the wires\n"},
      {"--a-long-option X", "its help", 10, 40, "  --a-long-option X  its help\n"},
      {"-o", "one two three four five six", 8, 24, "  -o    one two three\n        four five six\n"},
      {"--x", "", 8, 40, "  --x\n"},
  };
  for (const EntryCase& c : cases)
    EXPECT_EQ(usageEntry(QString::fromLatin1(c.left), QString::fromLatin1(c.help), c.column, c.width).toStdString(),
              c.expected);
}

}  // namespace
