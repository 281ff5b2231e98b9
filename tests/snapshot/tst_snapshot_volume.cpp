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
#include "write_file.h"

namespace {

using testing_support::writeFile;

// A cube of 21^3 voxels of one value, 1 mm each, voxel (10, 10, 10) at the origin, as
// nibabel writes it.
bool writeCube(const QString& path, int value) {
  const QString script = QStringLiteral(
                             "import numpy as np, nibabel as nib\n"
                             "a = np.eye(4); a[:3, 3] = -10\n"
                             "nib.save(nib.Nifti1Image(np.full((21, 21, 21), %1, np.uint8), a), '%2')\n")
                             .arg(value)
                             .arg(path);
  const ProgramRun run = runProgram(QStringLiteral("/usr/bin/python3"), {"-c", script}, QStringLiteral("."));
  return !run.crashed && run.exitCode == 0;
}

// A .tck of straight streamlines along x from -15 to 15, one at each (y, z).
QByteArray tck(const std::vector<std::pair<float, float>>& lines) {
  QByteArray header = "mrtrix tracks\ndatatype: Float32LE\ncount: " + QByteArray::number(int(lines.size())) +
                      "\nfile: . 128\nEND\n";
  header.append(QByteArray(128 - header.size(), ' '));
  QByteArray data;
  const auto triplet = [&data](float x, float y, float z) {
    const float v[3] = {x, y, z};
    data.append(reinterpret_cast<const char*>(v), sizeof v);
  };
  for (const auto& [y, z] : lines) {
    for (int i = 0; i <= 6; ++i) triplet(-15.0f + 5.0f * static_cast<float>(i), y, z);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    triplet(nan, nan, nan);
  }
  const float inf = std::numeric_limits<float>::infinity();
  triplet(inf, inf, inf);
  return header + data;
}

QProcessEnvironment loadPath(const QString& path) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WIREVIEWER_LOAD_PATH"), path);
  return environment;
}

// Pixels of a picture looked down on (superior), counted by where they lie: over the slice's
// columns or beside them, in the top half (anterior, y > 0) or the bottom half.
struct Counts {
  int blackOverSliceTop = 0, blackOverSliceBottom = 0, blackBesideTop = 0, greyOverSliceTop = 0;
  int sliceGrey = -1;  // the slice's commonest grey
};

Counts countPixels(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  // The slice's columns: those of its middle row that are neither white nor black.
  const int middle = image.height() / 2;
  int left = image.width(), right = -1;
  int histogram[256] = {};
  for (int x = 0; x < image.width(); ++x) {
    const int g = qGray(image.pixel(x, middle));
    if (g > 20 && g < 250) {
      left = std::min(left, x);
      right = std::max(right, x);
      ++histogram[g];
    }
  }
  Counts c;
  c.sliceGrey = static_cast<int>(std::max_element(histogram, histogram + 256) - histogram);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int g = qGray(image.pixel(x, y));
      const bool over = x > left + 2 && x < right - 2;
      const bool beside = x < left - 4 || x > right + 4;
      const bool top = y < middle - 4, bottom = y > middle + 4;
      if (g < 40) {
        if (over && top) ++c.blackOverSliceTop;
        if (over && bottom) ++c.blackOverSliceBottom;
        if (beside && top) ++c.blackBesideTop;
      } else if (over && top && g < c.sliceGrey - 30) {
        ++c.greyOverSliceTop;
      }
    }
  }
  return c;
}

}  // namespace

class TestSnapshotVolume : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void depthAgainstTheCurves_data();
  void depthAgainstTheCurves();
  void volumesPairWithInputs();
  void badVolumesAndOptions_data();
  void badVolumesAndOptions();

 private:
  ProgramRun snapshot(const QStringList& arguments, const QString& path = QStringLiteral("model")) const {
    return runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), arguments, dir_.path(), loadPath(path));
  }
  QTemporaryDir dir_;
  QString cube_, dim_, curves_;
};

void TestSnapshotVolume::initTestCase() {
  QVERIFY(dir_.isValid());
  cube_ = dir_.filePath(QStringLiteral("cube.nii"));
  dim_ = dir_.filePath(QStringLiteral("dim.nii.gz"));
  QVERIFY(writeCube(cube_, 200));
  QVERIFY(writeCube(dim_, 100));
  // In front of the axial slice at z = 0 (seen from above) at y = -4; behind it at y = +4.
  curves_ = dir_.filePath(QStringLiteral("curves.tck"));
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
  const Counts c = countPixels(QImage(out));
  // The slice: 200 of 0..250, blended over white when translucent.
  QVERIFY2(std::abs(c.sliceGrey - (opacity == "1" ? 204 : 230)) <= 3, qPrintable(QString::number(c.sliceGrey)));
  QVERIFY2(c.blackOverSliceBottom > 20, "the curve in front of the slice is drawn over it");
  QVERIFY2(c.blackBesideTop > 10, "the curve behind the slice is drawn beside it");
  if (opacity == "1") {
    QCOMPARE(c.blackOverSliceTop + c.greyOverSliceTop, 0);  // hidden
  } else {
    QCOMPARE(c.blackOverSliceTop, 0);
    QVERIFY2(c.greyOverSliceTop > 20, "the curve behind shows through the translucent slice");
  }
}

void TestSnapshotVolume::volumesPairWithInputs() {
  const QString other = dir_.filePath(QStringLiteral("other.tck"));
  QVERIFY(writeFile(other, tck({{-4.0f, 3.0f}})));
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
  QVERIFY(std::abs(countPixels(QImage(b)).sliceGrey - 102) <= 3);
}

void TestSnapshotVolume::badVolumesAndOptions_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("says");
  QTest::newRow("missing volume") << QStringList{"--volume", "missing.nii"} << 1 << "missing.nii: ";
  QTest::newRow("foreign volume") << QStringList{"--volume", "curves.tck"} << 1
                                  << "curves.tck: it is not a NIfTI-1 or NIfTI-2 file";
  QTest::newRow("no such volume index") << QStringList{"--volume", "cube.nii", "--volume-index", "1"} << 1
                                        << "cube.nii: it has 1 volume, so there is no volume 1";
  QTest::newRow("two volumes, one input") << QStringList{"--volume", "cube.nii", "--volume", "cube.nii"} << 2
                                          << "--volume is given 2 times for 1 inputs";
  QTest::newRow("bad plane") << QStringList{"--volume", "cube.nii", "--slice", "transverse:3"} << 2
                             << "--slice wants PLANE:MM";
  QTest::newRow("bad position") << QStringList{"--volume", "cube.nii", "--slice", "axial:x"} << 2 << "--slice wants PLANE:MM";
  QTest::newRow("bad range") << QStringList{"--volume", "cube.nii", "--volume-range", "5,1"} << 2
                             << "--volume-range wants LOW,HIGH";
  QTest::newRow("bad opacity") << QStringList{"--volume", "cube.nii", "--volume-opacity", "2"} << 2
                               << "--volume-opacity wants a number from 0 to 1";
}

void TestSnapshotVolume::badVolumesAndOptions() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, says);
  const ProgramRun run = snapshot(arguments + QStringList{"-o", dir_.filePath("bad.png"), curves_});
  QVERIFY(!run.crashed);
  QCOMPARE(run.exitCode, exitCode);
  QVERIFY2(run.err.contains(says.toUtf8()), run.err.constData());
  // One line; a usage error adds the hint of --help.
  QCOMPARE(run.err.count('\n'), exitCode == 2 ? 2 : 1);
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotVolume)
#include "tst_snapshot_volume.moc"
