// wire-snapshot with a NIfTI volume under the curves, read from its pixels: a curve in front
// of a slice is drawn over it and one behind is hidden (seen through a translucent slice), on
// the model's path and on the compact store's; volumes pair with inputs; bad volumes and bad
// options give one line and the exit status.
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gui_test_main.h"
#include "program_run.h"
#include "volume_fixtures.h"
#include "write_file.h"

namespace {

using testing_support::writeFile;
using namespace volume_fixtures;

// Starts from the caller's whole environment, so display and platform settings reach the program,
// and replaces only the variable that selects the load path.
QProcessEnvironment loadPath(const QString& path) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WIREVIEWER_LOAD_PATH"), path);
  return environment;
}

}  // namespace

// Qt Test runs initTestCase first, which makes one folder of inputs that the other tests share.
// Each test then runs the program in that folder and judges it by exit status, output text and
// pixel counts of the PNGs. Images stay in the folder and are overwritten by later runs, so a test
// must check the exit status before it reads one, or it could measure an image left by an earlier
// run.
class TestSnapshotVolume : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void depthAgainstTheCurves_data();
  void depthAgainstTheCurves();
  void volumesPairWithInputs();
  void badVolumesAndOptions_data();
  void badVolumesAndOptions();
  void volumesOfAGroup();

 private:
  // The folder is the working directory, which lets the data rows name cube.nii without a path.
  // The default pins the model path even if the caller's environment sets another.
  ProgramRun snapshot(const QStringList& arguments, const QString& path = QStringLiteral("model")) const {
    return runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), arguments, dir_.path(), loadPath(path));
  }
  QTemporaryDir dir_;
  // Full paths of the shared inputs. The rows of badVolumesAndOptions_data repeat the bare names,
  // so a renamed file must change there too.
  QString cube_, dim_, curves_;
};

// A failed check here makes Qt Test skip every test of the class, so none runs on half-made
// inputs.
void TestSnapshotVolume::initTestCase() {
  QVERIFY(dir_.isValid());
  cube_ = dir_.filePath(QStringLiteral("cube.nii"));
  dim_ = dir_.filePath(QStringLiteral("dim.nii.gz"));
  QVERIFY(writeCube(cube_, 200));
  // Half the value of the other cube, so the grey of a slice tells which of the two volumes was
  // drawn.
  QVERIFY(writeCube(dim_, 100));
  // In front of the axial slice at z = 0 (seen from above) at y = -4; behind it at y = +4.
  curves_ = dir_.filePath(QStringLiteral("curves.tck"));
  // Each pair is y, then z: the curve at y = -4 lies at z = 3, above the slice, and the one at y =
  // 4 lies at z = -3, below it.
  QVERIFY(writeFile(curves_, tck({{-4.0f, 3.0f}, {4.0f, -3.0f}})));
}

void TestSnapshotVolume::depthAgainstTheCurves_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("opacity");
  for (const char* path : {"model", "store"}) {
    QTest::newRow(qPrintable(QStringLiteral("%1, opaque").arg(path))) << path << "1";
    QTest::newRow(qPrintable(QStringLiteral("%1, translucent").arg(path))) << path << "0.5";
  }
}

void TestSnapshotVolume::depthAgainstTheCurves() {
  QFETCH(QString, path);
  QFETCH(QString, opacity);
  const QString out = dir_.filePath(QStringLiteral("depth.png"));
  const ProgramRun run = snapshot({"--volume", cube_, "--slice", "axial:0", "--volume-range", "0,250", "--volume-opacity",
                                   opacity, "--orientation", "superior", "--size", "400x400", "-o", out, curves_},
                                  path);
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  // With the range 0..250 a value of 200 gives 200 / 250 * 255 = 204. At opacity 0.5 over white
  // that becomes 0.5 * 204 + 0.5 * 255 = 229.5, hence 230. The tolerance of 3 absorbs rounding.
  const Counts c = countPixels(QImage(out));
  // The slice: 200 of 0..250, blended over white when translucent.
  QVERIFY2(std::abs(c.sliceGrey - (opacity == "1" ? 204 : 230)) <= 3, qPrintable(QString::number(c.sliceGrey)));
  QVERIFY2(c.blackOverSliceBottom > 20, "the curve in front of the slice is drawn over it");
  // Proves that the rear curve is drawn at all; without this, a missing curve would pass the
  // opaque case below as a hidden one.
  QVERIFY2(c.blackBesideTop > 10, "the curve behind the slice is drawn beside it");
  if (opacity == "1") {
    QCOMPARE(c.blackOverSliceTop + c.greyOverSliceTop, 0);  // hidden
  } else {
    // A fully black pixel here would mean the rear curve was drawn over the slice instead of being
    // blended with it.
    QCOMPARE(c.blackOverSliceTop, 0);
    QVERIFY2(c.greyOverSliceTop > 20, "the curve behind shows through the translucent slice");
  }
}

void TestSnapshotVolume::volumesPairWithInputs() {
  const QString other = dir_.filePath(QStringLiteral("other.tck"));
  QVERIFY(writeFile(other, tck({{-4.0f, 3.0f}})));
  // No -o is given, so each image takes its input's name with the extension png.
  const QString a = dir_.filePath(QStringLiteral("curves.png")), b = dir_.filePath(QStringLiteral("other.png"));
  const QStringList common{"--slice", "axial:0", "--volume-range", "0,250", "--orientation", "superior", "--size", "400x400"};
  // Once: under every input.
  ProgramRun run = snapshot(common + QStringList{"--volume", cube_, curves_, other});
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QVERIFY(std::abs(countPixels(QImage(a)).sliceGrey - 204) <= 3);
  QVERIFY(std::abs(countPixels(QImage(b)).sliceGrey - 204) <= 3);
  // Once per input: in their order.
  run = snapshot(common + QStringList{"--volume", cube_, "--volume", dim_, curves_, other});
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QVERIFY(std::abs(countPixels(QImage(a)).sliceGrey - 204) <= 3);
  // The dim cube gives 100 / 250 * 255 = 102. The first run left 204 in this same image, so 102
  // can come only from the second volume of this run.
  QVERIFY(std::abs(countPixels(QImage(b)).sliceGrey - 102) <= 3);
}

// Exit status 1 stands for a volume that cannot be used, 2 for a wrong command line.
void TestSnapshotVolume::badVolumesAndOptions_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("says");
  QTest::newRow("missing volume") << QStringList{"--volume", "missing.nii"} << 1 << "missing.nii: ";
  QTest::newRow("foreign volume") << QStringList{"--volume", "curves.tck"} << 1
                                  << "curves.tck: it is not a NIfTI-1 or NIfTI-2 file";
  // Volumes are counted from 0, so index 1 is the first one past the end of a file with one
  // volume.
  QTest::newRow("no such volume index") << QStringList{"--volume", "cube.nii", "--volume-index", "1"} << 1
                                        << "cube.nii: it has 1 volume, so there is no volume 1";
  // The test adds one curve file, so two volumes are neither one for all inputs nor one for each.
  QTest::newRow("two volumes, one input") << QStringList{"--volume", "cube.nii", "--volume", "cube.nii"} << 2
                                          << "--volume is given 2 times for 1 inputs";
  QTest::newRow("bad plane") << QStringList{"--volume", "cube.nii", "--slice", "transverse:3"} << 2
                             << "--slice wants PLANE:MM";
  QTest::newRow("bad position") << QStringList{"--volume", "cube.nii", "--slice", "axial:x"} << 2 << "--slice wants PLANE:MM";
  QTest::newRow("bad range") << QStringList{"--volume", "cube.nii", "--volume-range", "5,1"} << 2
                             << "--volume-range wants LOW,HIGH";
  QTest::newRow("bad opacity") << QStringList{"--volume", "cube.nii", "--volume-opacity", "2"} << 2
                               << "--volume-opacity wants a number from 0 to 1";
  QTest::newRow("bad colormap") << QStringList{"--volume", "cube.nii", "--volume-colormap", "jet"} << 2
                                << "--volume-colormap wants grey, viridis or diverging, not 'jet'";
}

void TestSnapshotVolume::badVolumesAndOptions() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, says);
  // The curve file is good, so a failure can come only from the row's arguments.
  const ProgramRun run = snapshot(arguments + QStringList{"-o", dir_.filePath("bad.png"), curves_});
  QVERIFY(!run.crashed);
  QCOMPARE(run.exitCode, exitCode);
  QVERIFY2(run.err.contains(says.toUtf8()), run.err.constData());
  // One line; a usage error adds the hint of --help.
  QCOMPARE(run.err.count('\n'), exitCode == 2 ? 2 : 1);
}

// A group names the volume of the curve files after it; --volume goes under all instead; a
// bad volume in the group is one line and exit 1.
void TestSnapshotVolume::volumesOfAGroup() {
  QDir(dir_.path()).mkpath(QStringLiteral("g"));
  // QFile::copy refuses to overwrite, so these copies need a folder without earlier ones.
  QVERIFY(QFile::copy(curves_, dir_.filePath(QStringLiteral("g/one.tck"))));
  QVERIFY(QFile::copy(curves_, dir_.filePath(QStringLiteral("g/two.tck"))));
  QVERIFY(QFile::copy(curves_, dir_.filePath(QStringLiteral("g/three.tck"))));
  const QString group = dir_.filePath(QStringLiteral("g/set.grp"));
  // Names are relative to the group's own folder, hence the "../" before the volumes. Each volume
  // holds until the next one is named: two.tck gets the cube, three.tck the dim cube.
  QVERIFY(writeFile(group, "one.tck ../cube.nii two.tck ../dim.nii.gz three.tck\n"));
  const QStringList common{"--slice", "axial:0", "--volume-range", "0,250", "--orientation", "superior", "--size", "400x400"};
  const auto grey = [this](const char* name) { return countPixels(QImage(dir_.filePath(QString::fromLatin1(name)))).sliceGrey; };
  ProgramRun run = snapshot(common + QStringList{group});
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QCOMPARE(run.out.count("wrote "), 4);  // three members and the grid
  QCOMPARE(grey("g/one.png"), 0);  // before the first volume named: no slice, no grey
  QVERIFY2(std::abs(grey("g/two.png") - 204) <= 3, qPrintable(QString::number(grey("g/two.png"))));
  QVERIFY2(std::abs(grey("g/three.png") - 102) <= 3, qPrintable(QString::number(grey("g/three.png"))));
  // The expected grey changes from 0 to 102 for one.tck and from 204 to 102 for two.tck, which
  // shows that the option replaces the group's own volumes.
  run = snapshot(common + QStringList{"--volume", dim_, group});
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  for (const char* name : {"g/one.png", "g/two.png", "g/three.png"})
    QVERIFY2(std::abs(grey(name) - 102) <= 3, name);
  QVERIFY(writeFile(group, "one.tck ../missing.nii two.tck\n"));
  // Run without --volume, so that the group's own volume name is the one used.
  run = snapshot(common + QStringList{group});
  QVERIFY(!run.crashed);
  QCOMPARE(run.exitCode, 1);
  QVERIFY2(run.err.contains("missing.nii: "), run.err.constData());
  QCOMPARE(run.err.count('\n'), 1);
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotVolume)
#include "tst_snapshot_volume.moc"
