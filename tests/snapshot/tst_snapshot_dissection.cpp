// wire-snapshot with a dissection: the shown curves exported and read back by nibabel and by
// the curve reader, a dissection file giving what the same options give, the slab in the
// pixels, and the faults as one line with their exit code.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QProcessEnvironment>
#include <QtTest>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "curve_formats.h"
#include "gui_test_main.h"
#include "program_run.h"
#include "write_file.h"

namespace {

using testing_support::writeFile;

// Four curves along x from -2 to 2 at heights 0, 1, 2, 3; every coordinate a float exactly.
QByteArray fourCurves() {
  QByteArray text = "4\n";
  for (int c = 0; c < 4; ++c) {
    text += "5\n";
    // With whole-number coordinates, each curve is exactly 4 long, just over the 3.9 minimum of
    // the cut.
    for (int i = 0; i < 5; ++i) text += QByteArray::number(-2 + i) + " " + QByteArray::number(c) + " 0\n";
  }
  return text;
}

// The cut the tests make: through the box around x = 0 that holds heights 0 to 2, not near
// (1.5, 2), and at least 3.9 long. Curves 0 and 1 pass it; 2 touches the sphere, 3 misses the box.
const QStringList kCut{QStringLiteral("--include-box"),   QStringLiteral("-0.25,-0.5,-1,0.25,2.5,1"),
                       QStringLiteral("--exclude-sphere"), QStringLiteral("1.5,2,0,0.25"),
                       QStringLiteral("--length-min"),     QStringLiteral("3.9")};

// The same cut as kCut in file form. The two must be changed together, since
// dissectionFileGivesWhatTheOptionsGive expects identical exports and images from them.
const char* kCutFile = R"({"format": "wire-viewer dissection", "version": 1,
  "regions": [
    {"kind": "include", "shape": "box", "min": [-0.25, -0.5, -1], "max": [0.25, 2.5, 1]},
    {"kind": "exclude", "shape": "sphere", "centre": [1.5, 2, 0], "radius": 0.25}
  ],
  "length": {"min": 3.9}
})";

// Returns just the script's standard output; a script that prints nothing shows up as a mismatch
// with dumpOfHeights.
QByteArray nibabelDump(const QString& path) {
  const ProgramRun run =
      runProgram(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(WIREVIEWER_SOURCE_DIR "/tests/io/reference/nibabel_streamlines.py"), path}, QString());
  return run.out;
}

// Tries the import in the same interpreter that nibabelDump uses, so a missing module leads to a
// skipped test and not to a failed comparison.
bool nibabelAvailable() {
  const ProgramRun run = runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import nibabel")}, QString());
  return !run.crashed && run.exitCode == 0;
}

// nibabel's dump of curves at these heights of fourCurves(): their points as float bits.
QByteArray dumpOfHeights(const QList<int>& heights) {
  // The layout has to match the script's: a line with the curve count, then for each curve its
  // point count and three hex words per point. The curve at height 1 starts "5 c0000000 3f800000
  // 00000000", which is (-2, 1, 0).
  QByteArray out = QByteArray::number(heights.size()) + "\n";
  for (const int c : heights) {
    out += "5";
    for (int i = 0; i < 5; ++i) {
      for (const float v : {static_cast<float>(-2 + i), static_cast<float>(c), 0.0f}) {
        std::uint32_t bits;
        // Copying the bytes gives the exact bit pattern, so the comparison allows no rounding at
        // all.
        std::memcpy(&bits, &v, 4);
        char hex[16];
        std::snprintf(hex, sizeof hex, " %08x", static_cast<unsigned>(bits));
        out += hex;
      }
    }
    out += "\n";
  }
  return out;
}

// Scans columns from the left, or from the right when `last` is set, and returns the x of the
// first one with a pixel darker than mid-grey. The result is -1 when the image has none.
int darkColumnsFrom(const QImage& image, bool last) {
  for (int i = 0; i < image.width(); ++i) {
    const int x = last ? image.width() - 1 - i : i;
    for (int y = 0; y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) < 128) return x;
    }
  }
  return -1;
}

}  // namespace

class TestSnapshotDissection : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void exportsTheShownCurvesAsNibabelReadsThem();
  void cveExportReadsBackExactly();
  void dissectionFileGivesWhatTheOptionsGive();
  void slabClipsThePicture();
  void regionsShowThroughDenseCurves_data();
  void regionsShowThroughDenseCurves();
  void faults_data();
  void faults();
  void valueNamesAreOneLine();

 private:
  // The temporary directory is the working directory, which is why relative names such as
  // "four.cve" and "a.png" resolve inside it.
  ProgramRun run(const QStringList& arguments) const {
    return runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), arguments, dir_->path());
  }
  std::unique_ptr<QTemporaryDir> dir_;
  QString curves_;
};

// QtTest calls this before every test function and every data row, so each starts with a new
// directory and an unchanged four.cve. A test may therefore overwrite curves_ without affecting
// the others.
void TestSnapshotDissection::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  curves_ = dir_->filePath(QStringLiteral("four.cve"));
  QVERIFY(writeFile(curves_, fourCurves()));
}

void TestSnapshotDissection::exportsTheShownCurvesAsNibabelReadsThem() {
  if (!nibabelAvailable()) QSKIP("no nibabel for /usr/bin/python3");
  const QString out = dir_->filePath(QStringLiteral("cut.tck"));
  const ProgramRun r = run(kCut + QStringList{QStringLiteral("--export"), out, curves_});
  QCOMPARE(r.exitCode, 0);
  // The export line has to come before the image line. No -o is given, so the image name after
  // "wrote " is left open.
  QVERIFY(r.out.startsWith("exported 2 of 4 curves to " + out.toUtf8() + "\nwrote "));
  QCOMPARE(nibabelDump(out), dumpOfHeights({0, 1}));
}

void TestSnapshotDissection::cveExportReadsBackExactly() {
  // The first curve starts about 0.37 from the origin, inside the unit sphere; the second lies
  // near (9, 9, 9), far outside. 0.30000000000000004 needs all 17 digits to survive as a double,
  // and 1e-300 would become zero as a float.
  QVERIFY(writeFile(curves_, "2\n3\n0.1 0.2 0.30000000000000004\n1e-300 -2.5 7\n0.7 -0.1 3\n2\n9 9 9\n9 9 9.5\n"));
  const QString out = dir_->filePath(QStringLiteral("cut.cve"));
  const ProgramRun r = run({QStringLiteral("--include-sphere"), QStringLiteral("0,0,0,1"), QStringLiteral("--export"), out, curves_});
  QCOMPARE(r.exitCode, 0);
  QVERIFY(r.out.startsWith("exported 1 of 2 curves to "));
  QFile file(out);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const CurveFileContent back = parseCurveBytes(CurveFormat::cve, std::string_view(bytes.constData(), bytes.size()));
  QCOMPARE(back.polylines.size(), std::size_t{1});
  const Polyline expected{{0.1, 0.2, 0.30000000000000004}, {1e-300, -2.5, 7}, {0.7, -0.1, 3}};
  // Exact equality on doubles is intended: a writer that dropped even the last digit would fail
  // here.
  QVERIFY(back.polylines[0] == expected);

  // The same points in a .tck would be rounded to floats: refused, and nothing written.
  const QString tck = dir_->filePath(QStringLiteral("cut.tck"));
  const ProgramRun refused = run({QStringLiteral("--include-sphere"), QStringLiteral("0,0,0,1"), QStringLiteral("--export"), tck, curves_});
  QCOMPARE(refused.exitCode, 1);
  QVERIFY2(refused.err.contains("export to .cve"), refused.err.constData());
  QVERIFY(!QFile::exists(tck));
}

void TestSnapshotDissection::dissectionFileGivesWhatTheOptionsGive() {
  const QString file = dir_->filePath(QStringLiteral("cut.json"));
  QVERIFY(writeFile(file, kCutFile));
  const QString byOptions = dir_->filePath(QStringLiteral("options.cve"));
  const QString byFile = dir_->filePath(QStringLiteral("file.cve"));
  // Each run names its own image; with the default name both would write the same file and the
  // images could not be compared.
  QCOMPARE(run(kCut + QStringList{QStringLiteral("--export"), byOptions, QStringLiteral("-o"), QStringLiteral("a.png"), curves_}).exitCode, 0);
  QCOMPARE(run({QStringLiteral("--dissection"), file, QStringLiteral("--export"), byFile, QStringLiteral("-o"), QStringLiteral("b.png"), curves_}).exitCode, 0);
  QFile a(byOptions);
  QFile b(byFile);
  QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  QCOMPARE(a.readAll(), b.readAll());
  const QImage imageA(dir_->filePath(QStringLiteral("a.png")));
  const QImage imageB(dir_->filePath(QStringLiteral("b.png")));
  // Without this check two images that both failed to load would compare equal.
  QVERIFY(!imageA.isNull());
  QCOMPARE(imageA, imageB);
}

// The slab |x| <= 0.5 of lines from x = -2 to 2, seen face on: the lines keep their middle
// quarter of columns, on every line, and nothing outside it.
void TestSnapshotDissection::slabClipsThePicture() {
  QCOMPARE(run({QStringLiteral("--fit"), QStringLiteral("-o"), QStringLiteral("whole.png"), curves_}).exitCode, 0);
  QCOMPARE(run({QStringLiteral("--fit"), QStringLiteral("--slab"), QStringLiteral("0,0,0,1,0,0,1"), QStringLiteral("-o"),
                QStringLiteral("slab.png"), curves_})
               .exitCode,
           0);
  const QImage whole(dir_->filePath(QStringLiteral("whole.png")));
  const QImage slab(dir_->filePath(QStringLiteral("slab.png")));
  QVERIFY(!whole.isNull() && !slab.isNull());
  const int left = darkColumnsFrom(whole, false);
  const int right = darkColumnsFrom(whole, true);
  QVERIFY(left >= 0 && right > left + 100);
  const double middle = (left + right) / 2.0;
  const double quarter = (right - left) / 8.0;  // x = +-0.5 of +-2
  const int slabLeft = darkColumnsFrom(slab, false);
  const int slabRight = darkColumnsFrom(slab, true);
  QVERIFY2(std::abs(slabLeft - (middle - quarter)) <= 2.0, qPrintable(QString::number(slabLeft)));
  QVERIFY2(std::abs(slabRight - (middle + quarter)) <= 2.0, qPrintable(QString::number(slabRight)));
  // Every line still shows in the slab: four runs of dark rows in its middle column.
  int runs = 0;
  bool inRun = false;
  for (int y = 0; y < slab.height(); ++y) {
    const bool dark = qGray(slab.pixel(static_cast<int>(middle), y)) < 128;
    if (dark && !inRun) ++runs;
    inRun = dark;
  }
  QCOMPARE(runs, 4);
  // Normals too small or too large to square in doubles are the same directions: the same
  // picture, not one without the slab.
  for (const char* normal : {"1e-320,0,0", "1e308,0,0", "-5e-324,0,0"}) {
    const QString name = QStringLiteral("slab-%1.png").arg(normal);
    const ProgramRun r = run({QStringLiteral("--fit"), QStringLiteral("--slab"), QStringLiteral("0,0,0,%1,1").arg(normal),
                              QStringLiteral("-o"), name, curves_});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(QImage(dir_->filePath(name)) == slab, normal);
  }
}

void TestSnapshotDissection::regionsShowThroughDenseCurves_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("wire model") << QStringLiteral("model");
  QTest::newRow("compact store") << QStringLiteral("store");
}

// A sheet of 300 black lines so dense that it covers every pixel it spans, in front of an
// exclude sphere it does not touch: the sphere's outline still shows, in red, over the sheet.
void TestSnapshotDissection::regionsShowThroughDenseCurves() {
  QFETCH(QString, path);
  QByteArray sheet = "300\n";
  for (int i = 0; i < 300; ++i) {
    const QByteArray y = QByteArray::number(-0.6 + 1.2 * i / 299.0);
    sheet += "3\n-0.8 " + y + " 0.5\n0 " + y + " 0.5\n0.8 " + y + " 0.5\n";
  }
  const QString file = dir_->filePath(QStringLiteral("sheet.cve"));
  QVERIFY(testing_support::writeFile(file, sheet));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WIREVIEWER_LOAD_PATH"), path);
  const QString image = dir_->filePath(QStringLiteral("sheet.png"));
  const ProgramRun r = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                  {"--exclude-sphere", "0,0,-0.5,0.3", "-o", image, file}, dir_->path(), environment);
  QVERIFY2(r.exitCode == 0, r.err.constData());
  const QImage picture = QImage(image).convertToFormat(QImage::Format_RGB32);
  int red = 0;
  int black = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qRed(p) > 90 && qGreen(p) < 60 && qBlue(p) < 60) ++red;
      if (qGray(p) < 20) ++black;
    }
  }
  // The sheet covers about 200 x 150 pixels; the circles of a sphere 50 pixels across, a few hundred.
  QVERIFY2(black > 20000, qPrintable(QString::number(black)));
  QVERIFY2(red > 150, qPrintable(QString::number(red)));
}

void TestSnapshotDissection::faults_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("message");
  QTest::newRow("sphere of three numbers") << QStringList{"--include-sphere", "1,2,3", "four.cve"} << 2
                                           << "--include-sphere wants X,Y,Z,R";
  QTest::newRow("negative radius") << QStringList{"--exclude-sphere", "1,2,3,-1", "four.cve"} << 2
                                   << "with a positive radius";
  QTest::newRow("box of five numbers") << QStringList{"--include-box", "0,0,0,1,1", "four.cve"} << 2
                                       << "--include-box wants the corners";
  QTest::newRow("length window upside down") << QStringList{"--length-min", "5", "--length-max", "4", "four.cve"} << 2
                                             << "--length-max is below --length-min";
  QTest::newRow("slab without thickness") << QStringList{"--slab", "0,0,0,1,0,0,0", "four.cve"} << 2 << "--slab wants";
  QTest::newRow("export of a group") << QStringList{"--export", "x.tck", "g.grp"} << 2
                                     << "--export writes the shown curves of a single curve file";
  QTest::newRow("export to another format") << QStringList{"--export", "x.vtk", "four.cve"} << 2
                                            << "--export names a .tck or .cve file";
  QTest::newRow("export over the input") << QStringList{"--export", "four.cve", "four.cve"} << 1
                                         << "the export would replace the curve file itself";
  QTest::newRow("export and image at one path") << QStringList{"--export", "same.cve", "-o", "same.cve", "four.cve"} << 1
                                               << "same.cve: the export and the image would both be written to it";
  QTest::newRow("the same, named two ways") << QStringList{"--export", "./same.tck", "-o", "same.tck", "four.cve"} << 1
                                            << "the export and the image would both be written to it";
  QTest::newRow("a colouring with a line end") << QStringList{"--color-by", "sca\nlar\x1b[31m", "four.cve"} << 2
                                              << "not 'sca\\x0alar\\x1b[31m'";
  QTest::newRow("dissection file missing") << QStringList{"--dissection", "none.json", "four.cve"} << 1 << "none.json: ";
  QTest::newRow("dissection file broken") << QStringList{"--dissection", "broken.json", "four.cve"} << 1
                                          << "broken.json: 1:49: \"version\" must be 1";
}

void TestSnapshotDissection::faults() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, message);
  QVERIFY(writeFile(dir_->filePath(QStringLiteral("broken.json")), R"({"format": "wire-viewer dissection", "version": "1"})"));
  const ProgramRun r = run(arguments);
  QCOMPARE(r.exitCode, exitCode);
  QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
  QVERIFY(r.out.isEmpty());
  // One line, then for a usage error the pointer to --help.
  const QList<QByteArray> lines = r.err.trimmed().split('\n');
  QVERIFY2(lines.size() <= 2, r.err.constData());
  // Refused before anything is written.
  const QStringList written = QDir(dir_->path()).entryList(QDir::Files);
  QCOMPARE(written, (QStringList{"broken.json", "four.cve"}));
}

// Values the file lacks are drawn in the wire colour and told on one line, their name escaped.
void TestSnapshotDissection::valueNamesAreOneLine() {
  const ProgramRun r = run({"--color-by", "scalar:x\ny\x1b[31m", "four.cve"});
  QVERIFY2(r.exitCode != 0, r.err.constData());
  QCOMPARE(r.err.count('\n'), 1);
  QVERIFY2(r.err.contains("four.cve: no values x\\x0ay\\x1b[31m ("), r.err.constData());
}

// The test class is declared in a source file, so its moc output has to be included below it.
WIREVIEWER_GUI_TEST_MAIN(TestSnapshotDissection)
#include "tst_snapshot_dissection.moc"
