// wire-snapshot's command line, parsed as a table of cases: what each option sets, and the
// one line a wrong one gets.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "snapshot_options.h"

namespace {

// One command line and what parsing it must give. Which of the last two fields counts depends on
// the outcome: message is compared for an error, check is called for a run, and help and version
// rows use neither.
struct Case {
  const char* name;
  // The arguments alone, without the program name in front.
  QStringList arguments;
  ParseOutcome outcome;
  const char* message;  // the whole message of an error
  // Must hold a callable even where there is nothing to check, since calling an empty
  // std::function throws; rows without expectations pass nothing.
  std::function<void(const SnapshotOptions&)> check;
};

// The parser takes the arguments twice, as Qt strings and as raw bytes. This derives the second
// list from the first, one entry for each argument in the same order, encoded as UTF-8 by
// toStdString().
std::vector<std::string> bytes(const QStringList& arguments) {
  std::vector<std::string> raw;
  for (const QString& a : arguments) raw.push_back(a.toStdString());
  return raw;
}

// The check for rows that expect no options: a no-op that is safe to call.
const auto nothing = [](const SnapshotOptions&) {};

// Adding a case means adding a row. Error rows hold the complete message, so a change of wording
// in the parser has to be repeated here.
TEST(SnapshotOptions, EachOptionSetsItsPartOrSaysWhatItWants) {
  const std::vector<Case> cases{
      {"no input", {}, ParseOutcome::error, "no curve file or group file given", nothing},
      {"help", {"--help"}, ParseOutcome::help, "", nothing},
      {"help, short", {"a.cve", "-h"}, ParseOutcome::help, "", nothing},
      {"version", {"--version"}, ParseOutcome::version, "", nothing},
      {"defaults", {"a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         EXPECT_EQ(o.size, QSize(400, 300));
         // An invalid QColor stands for "no colour chosen", which differs from any real colour,
         // black included.
         EXPECT_FALSE(o.wireColor.isValid());
         EXPECT_FALSE(o.fit);
         EXPECT_EQ(o.style.coloring, CurveColoring::wire);
         EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.cve"}));
         // given records options from the command line, so a run with only a file name leaves it
         // empty while the other fields hold their defaults.
         EXPECT_TRUE(o.given.isEmpty());
         EXPECT_EQ(o.scale, 1);
       }},
      {"size", {"--size", "640x480", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) { EXPECT_EQ(o.size, QSize(640, 480)); }},
      {"size too small", {"--size", "0x5", "a.cve"}, ParseOutcome::error,
       "--size wants WIDTHxHEIGHT in pixels, each from 1 to 16384, not '0x5'", nothing},
      {"size twice", {"--size", "1x1", "--size", "2x2", "a.cve"}, ParseOutcome::error, "--size given more than once",
       nothing},
      {"colours", {"--wire-color", "#ff0000", "--background-color", "navy", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         EXPECT_EQ(o.wireColor, QColor(255, 0, 0));
         // A colour can be given as a name as well as in hex: navy is the SVG name for 0, 0, 128.
         EXPECT_EQ(o.backColor, QColor(0, 0, 128));
       }},
      {"not a colour", {"--wire-color", "nocolour", "a.cve"}, ParseOutcome::error,
       "--wire-color: 'nocolour' is not a colour name", nothing},
      {"switches", {"--fit", "--tubes", "--control-points", "--depth-cue", "--labels", "--colorbar", "a.cve"},
       ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // The six switches are checked together, so a failure here does not say which is off; the
         // list compared below helps to tell.
         EXPECT_TRUE(o.fit && o.style.tubes && o.style.controlPoints && o.style.depthCue && o.style.labels &&
                     o.style.scale.colorBar);
         // Names are recorded without their dashes, in command line order. The row after this one
         // shows that a repeated switch is recorded twice, and that --scale is not recorded at
         // all. The parentheses around the list keep the preprocessor from splitting the macro's
         // arguments at its commas.
         EXPECT_EQ(o.given, (QStringList{"fit", "tubes", "control-points", "depth-cue", "labels", "colorbar"}));
       }},
      {"given in the order given", {"--tubes", "--size", "10x10", "--tubes", "--scale", "2", "a.cve"},
       ParseOutcome::run, "",
       [](const SnapshotOptions& o) { EXPECT_EQ(o.given, (QStringList{"tubes", "size", "tubes"})); }},
      {"colour by a value", {"--color-by", "scalar:fa", "--range", "1,2", "--colormap", "grey", "a.cve"},
       ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // One option sets two fields: the mode becomes value, and the text scalar:fa is kept with
         // its prefix as the value to colour by.
         EXPECT_EQ(o.style.coloring, CurveColoring::value);
         EXPECT_EQ(o.style.scale.value, "scalar:fa");
         // Giving --range switches the automatic range off; the bounds then come from 1,2.
         EXPECT_FALSE(o.style.scale.automatic);
         EXPECT_EQ(o.style.scale.low, 1.0);
         EXPECT_EQ(o.style.scale.high, 2.0);
         EXPECT_EQ(o.style.scale.map, Colormap::grey);
       }},
      {"colour by direction", {"--color-by", "direction", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) { EXPECT_EQ(o.style.coloring, CurveColoring::direction); }},
      {"colour by nothing known", {"--color-by", "scalar:", "a.cve"}, ParseOutcome::error,
       "--color-by wants curve, direction, wire, arc-length, curvature, scalar:NAME or distance:FILE, not 'scalar:'",
       nothing},
      {"range upside down", {"--range", "2,1", "a.cve"}, ParseOutcome::error,
       "--range wants LOW,HIGH, two numbers with LOW below HIGH, not '2,1'", nothing},
      {"scale", {"--scale", "9", "a.cve"}, ParseOutcome::error, "--scale wants a whole number from 1 to 8, not '9'",
       nothing},
      {"tile size", {"--tile-size", "15", "a.cve"}, ParseOutcome::error,
       "--tile-size wants a whole number of pixels from 16 to 16384, not '15'", nothing},
      {"orientation", {"--orientation", "left", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // The flag tells a chosen orientation from the default, which the enum value alone could
         // not.
         EXPECT_TRUE(o.oriented);
         EXPECT_EQ(o.orientation, StandardView::left);
       }},
      {"halos alone", {"--halos", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // --halos has an optional width. Here the next argument is a.cve, which is not a number,
         // so the width falls back to 2 and a.cve stays an input, as the next line checks.
         EXPECT_EQ(o.style.halos, 2.0);
         EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.cve"}));
         EXPECT_EQ(o.given, QStringList{"halos"});
       }},
      {"halos with a width", {"--halos", "3.5", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // A number right after --halos is taken as its width, not as a file name. That holds for
         // one out of range too: 40 gives an error in a row below instead of becoming an input.
         EXPECT_EQ(o.style.halos, 3.5);
         EXPECT_EQ(o.given, QStringList{"halos"});
       }},
      {"halos=width", {"--halos=5", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) { EXPECT_EQ(o.style.halos, 5.0); }},
      {"halos too wide", {"--halos", "40", "a.cve"}, ParseOutcome::error,
       "--halos wants a width in pixels above 0 and up to 32, not '40'", nothing},
      {"halos twice", {"--halos", "--halos=3", "a.cve"}, ParseOutcome::error, "--halos given more than once", nothing},
      {"opacity", {"--opacity", "1.5", "a.cve"}, ParseOutcome::error, "--opacity wants a number from 0 to 1, not '1.5'",
       nothing},
      {"volumes", {"--volume", "a.nii", "--volume", "b.nii.gz", "--slice", "axial:5", "--slice", "sagittal:-2.5",
                   "--volume-range", "0,100", "--volume-opacity", "0.5", "--volume-index", "1", "a.cve", "b.cve"},
       ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // Two volumes go with two inputs, a.cve and b.cve. The accepted counts are one volume, or
         // one for each input, so two volumes for three inputs are refused in the next row.
         EXPECT_EQ(o.volumes, (std::vector<std::string>{"a.nii", "b.nii.gz"}));
         // An ASSERT inside a lambda leaves only the lambda, which is enough to keep the next line
         // from indexing a list that is too short.
         ASSERT_EQ(o.slices.planes.size(), 2u);
         // The second --slice, sagittal:-2.5: planes keep the order of the command line, and a
         // position may be negative.
         EXPECT_EQ(o.slices.planes[1].position, -2.5);
         // Set by --volume-range, whose second number, 100, is the upper bound checked below.
         EXPECT_TRUE(o.slices.windowGiven);
         EXPECT_EQ(o.slices.high, 100.0);
         EXPECT_EQ(o.slices.opacity, 0.5);
         EXPECT_EQ(o.volumeIndex, 1);
       }},
      {"a volume for each of three inputs, two given", {"--volume", "a.nii", "--volume", "b.nii", "a", "b", "c"},
       ParseOutcome::error, "--volume is given 2 times for 3 inputs: give it once, or once per input", nothing},
      {"a slice of no plane", {"--slice", "up:3", "a.cve"}, ParseOutcome::error,
       "--slice wants PLANE:MM, PLANE axial, coronal or sagittal and MM a number, not 'up:3'", nothing},
      {"a volume index below 0", {"--volume-index", "-1", "a.cve"}, ParseOutcome::error,
       "--volume-index wants a whole number from 0, not '-1'", nothing},
      {"antialias", {"--antialias", "4", "--ambient-occlusion", "--shiny-tubes", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         EXPECT_EQ(o.style.antialias, 4);
         EXPECT_TRUE(o.style.ambientOcclusion);
         EXPECT_TRUE(o.style.shinyTubes);
         // Options with a value and plain switches are recorded alike, by name only: the 4 given
         // to --antialias does not appear.
         EXPECT_EQ(o.given, (QStringList{"antialias", "ambient-occlusion", "shiny-tubes"}));
       }},
      {"regions in their order", {"--include-sphere", "1,2,3,4", "--exclude-box", "0,0,0,1,1,1", "a.cve"},
       ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // Spheres and boxes, including and excluding, share one list in command line order. The
         // size is asserted first because both entries are indexed below.
         ASSERT_EQ(o.regions.size(), 2u);
         EXPECT_EQ(o.regions[0].shape, Region::Shape::sphere);
         // The fourth number of 1,2,3,4 is the radius. It must be positive, so 1,2,3,0 is refused
         // in the next row.
         EXPECT_EQ(o.regions[0].radius, 4.0);
         EXPECT_EQ(o.regions[1].kind, Region::Kind::exclude);
       }},
      {"a sphere without radius", {"--include-sphere", "1,2,3,0", "a.cve"}, ParseOutcome::error,
       "--include-sphere wants X,Y,Z,R with a positive radius R, not '1,2,3,0'", nothing},
      {"a box of five numbers", {"--exclude-box", "1,2,3,4,5", "a.cve"}, ParseOutcome::error,
       "--exclude-box wants the corners X0,Y0,Z0,X1,Y1,Z1, not '1,2,3,4,5'", nothing},
      {"lengths", {"--length-min", "5", "--length-max", "5", "--length-measure", "polyline", "a.cve"},
       ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // Equal limits are valid: 5 and 5 pass, while a minimum of 5 with a maximum of 4 is
         // refused in the next row.
         EXPECT_TRUE(o.lengthMinGiven && o.lengthMaxGiven && o.lengthMeasureGiven);
         EXPECT_EQ(o.length.min, 5.0);
         EXPECT_EQ(o.length.max, 5.0);
         EXPECT_EQ(o.length.measure, LengthMeasure::polyline);
       }},
      {"lengths upside down", {"--length-min", "5", "--length-max", "4", "a.cve"}, ParseOutcome::error,
       "--length-max is below --length-min", nothing},
      {"a negative length", {"--length-max", "-1", "a.cve"}, ParseOutcome::error,
       "--length-max wants a length of 0 or more, not '-1'", nothing},
      {"a measure not known", {"--length-measure", "arc", "a.cve"}, ParseOutcome::error,
       "--length-measure wants smooth or polyline, not 'arc'", nothing},
      {"slab", {"--slab", "1,2,3,0,0,1,0.5", "a.cve"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         // A slab from the command line is on and fixed in place: it does not follow the camera.
         EXPECT_TRUE(o.slabGiven && o.slab.on && !o.slab.followsCamera);
         // Numbers four to six of 1,2,3,0,0,1,0.5, the last being the thickness. This normal
         // already has length 1, so the row does not show what happens to a longer one.
         EXPECT_EQ(o.slab.normal, (Vec3d{0, 0, 1}));
         EXPECT_EQ(o.slab.thickness, 0.5);
       }},
      {"slab without a normal", {"--slab", "1,2,3,0,0,0,0.5", "a.cve"}, ParseOutcome::error,
       "--slab wants X,Y,Z,NX,NY,NZ,THICKNESS with a normal that is not zero and a positive thickness, not "
       "'1,2,3,0,0,0,0.5'",
       nothing},
      {"file names", {"-o", "x.png", "--view", "v.view", "--dissection", "d.json", "--export", "e.trx", "a.cve"},
       ParseOutcome::run, "",
       [](const SnapshotOptions& o) {
         EXPECT_EQ(o.output, "x.png");
         EXPECT_EQ(o.view, "v.view");
         EXPECT_EQ(o.dissectionFile, "d.json");
         EXPECT_EQ(o.exportPath, "e.trx");
         // Only -o is recorded; --view, --dissection and --export fill their own fields without
         // being added to given.
         EXPECT_EQ(o.given, QStringList{"o"});
       }},
      {"groups", {"--group", "left", "--group", "right", "a.trx"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) { EXPECT_EQ(o.groups, (std::vector<std::string>{"left", "right"})); }},
      {"a group without a name", {"--group", "", "a.trx"}, ParseOutcome::error, "--group wants a group name", nothing},
      {"-o empty", {"-o", "", "a.cve"}, ParseOutcome::error, "-o wants a file name", nothing},
      {"--view empty", {"--view", "", "a.cve"}, ParseOutcome::error, "--view wants a file name", nothing},
      {"-o for two inputs", {"-o", "x.png", "a.cve", "b.cve"}, ParseOutcome::error,
       "-o names the image of a single input, but 2 inputs were given", nothing},
      {"export to a text file", {"--export", "out.txt", "a.cve"}, ParseOutcome::error,
       "--export names a .tck or .cve file (or .trx), not 'out.txt'", nothing},
      {"export a group", {"--export", "out.tck", "g.grp"}, ParseOutcome::error,
       "--export writes the shown curves of a single curve file, not of a group", nothing},
      {"an empty input", {""}, ParseOutcome::error, "an empty file name", nothing},
      {"unknown option", {"--frobnicate", "a.cve"}, ParseOutcome::error, "Unknown option 'frobnicate'.", nothing},
      {"files after --", {"--", "--size", "-"}, ParseOutcome::run, "",
       [](const SnapshotOptions& o) { EXPECT_EQ(o.inputs, (std::vector<std::string>{"--size", "-"})); }},
  };
  // The trace puts the row's name into each failure message, which would otherwise give only the
  // line inside this loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each row, so that defaults are tested and nothing set by an earlier row carries
    // over.
    SnapshotOptions options;
    QString message;
    const ParseOutcome outcome = parseSnapshotArguments(c.arguments, bytes(c.arguments), options, message);
    // Compared as int so that a mismatch prints plain numbers; the parser's message is added
    // because it tells why a command line was refused.
    EXPECT_EQ(int(outcome), int(c.outcome)) << message.toStdString();
    // The whole message has to match, not just a part of it.
    if (c.outcome == ParseOutcome::error) {
      EXPECT_EQ(message.toStdString(), c.message);
    }
    // Goes by the outcome the parser returned, not the expected one, so a check never looks at
    // options from a parse that stopped early.
    if (outcome == ParseOutcome::run) c.check(options);
  }
}

// Every option the parser takes has its entry in the usage text, which stays within its width.
TEST(SnapshotOptions, UsageNamesEveryOptionWithinItsWidth) {
  const QString usage = snapshotUsage();
  // This list is kept by hand: a new option is covered only once it is added here. The two spaces
  // put in front of each name when searching keep a mention of the option inside running text from
  // counting as its entry.
  for (const char* option :
       {"--size WxH", "--wire-color COLOR", "--background-color COLOR", "--fit", "-o PATH", "--tubes",
        "--control-points", "--depth-cue", "--color-by MODE", "--color-by VALUE", "--labels", "--colormap MAP",
        "--range LOW,HIGH", "--colorbar", "--view FILE", "--scale N", "--tile-size PIXELS", "--volume FILE", "--volume-index N", "--slice PLANE:MM",
        "--volume-range LOW,HIGH", "--volume-opacity A", "--volume-colormap MAP", "--orientation NAME",
        "--antialias N", "--halos [PIXELS]", "--opacity A", "--ambient-occlusion", "--shiny-tubes", "--dissection FILE",
        "--include-sphere X,Y,Z,R", "--exclude-sphere X,Y,Z,R", "--include-box X0,Y0,Z0,X1,Y1,Z1",
        "--exclude-box X0,Y0,Z0,X1,Y1,Z1", "--length-min L", "--length-measure MEASURE",
        "--slab X,Y,Z,NX,NY,NZ,THICKNESS", "--export PATH", "--group NAME", "-h, --help", "--version"})
    EXPECT_TRUE(usage.contains(QStringLiteral("  ") + QString::fromLatin1(option))) << option;
  // --length-max shares an entry with --length-min and follows a comma there, so the search with
  // two leading spaces would not find it.
  EXPECT_TRUE(usage.contains(QStringLiteral(", --length-max L  show only curves of this length or more, or less")));
  // The text ends with a line break, so the last piece of the split is empty; it passes both
  // checks.
  for (const QString& line : usage.split(QLatin1Char('\n'))) {
    // Counts the QString's characters, not bytes, and 94 itself is still allowed.
    EXPECT_LE(line.size(), 94) << line.toStdString();
    EXPECT_FALSE(line.endsWith(QLatin1Char(' '))) << line.toStdString();
  }
  EXPECT_TRUE(usage.endsWith(QLatin1Char('\n')));
}

}  // namespace
