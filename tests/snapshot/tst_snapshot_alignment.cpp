// Volumes and streamlines placed in one scanner space, proved by pixels: a NIfTI volume with
// one bright voxel, and two streamlines nibabel writes crossing at that voxel's centre, in
// .tck (scanner space) and in .trk (voxel-to-RAS with the corner origin, voxel orders other
// than RAS, an oblique affine, version 1 without an affine); and, beside an oblique volume,
// in .vtk (VTK's writer) and .obj as stored, and in TRX (RAS+ millimetres, whatever its
// VOXEL_TO_RASMM). Looked down on, the voxel's centre and the crossing meet within 2 pixels
// of a 400-pixel picture; and the points the program read, exported, cross within 0.001 mm
// of the centre nibabel's apply_affine gives.
#include <QFile>
#include <QImage>
#include <QTextStream>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <vector>

#include "gui_test_main.h"
#include "program_run.h"

namespace {

const QString kScript = QStringLiteral(WIREVIEWER_SOURCE_DIR "/tests/snapshot/reference/nibabel_alignment.py");

struct Point {
  double x = 0, y = 0;
};

// The centre of the bright voxel's pixels (grey, over a blue background), weighted by their grey.
Point voxelCentre(const QImage& image, bool& found) {
  double sx = 0, sy = 0, sw = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qGreen(p) > 40) {
        sx += qGreen(p) * (x + 0.5);
        sy += qGreen(p) * (y + 0.5);
        sw += qGreen(p);
      }
    }
  }
  found = sw > 0;
  return {sw > 0 ? sx / sw : 0, sw > 0 ? sy / sw : 0};
}

// Where the streamlines cross: the column of the most red pixels (the line along y) and the
// row of the most (the line along x), each the mean of the red pixels' centres across it.
Point crossing(const QImage& image) {
  std::vector<int> columns(static_cast<std::size_t>(image.width())), rows(static_cast<std::size_t>(image.height()));
  const auto red = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90; };
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (red(image.pixel(x, y))) {
        ++columns[static_cast<std::size_t>(x)];
        ++rows[static_cast<std::size_t>(y)];
      }
  // The lines are a few pixels wide: the mean over the runs next to the most filled.
  const auto centreOf = [](const std::vector<int>& counts) {
    const auto most = std::max_element(counts.begin(), counts.end());
    const int limit = *most / 2;
    double sum = 0, weight = 0;
    for (auto i = most; i != counts.end() && *i > limit; ++i) {
      sum += *i * (double(i - counts.begin()) + 0.5);
      weight += *i;
    }
    for (auto i = most; i != counts.begin() && *(i - 1) > limit;) {
      --i;
      sum += *i * (double(i - counts.begin()) + 0.5);
      weight += *i;
    }
    return weight > 0 ? sum / weight : -1.0;
  };
  return {centreOf(columns), centreOf(rows)};
}

// Each curve's coordinates, point after point, from an exported curve file: the curve count,
// then per curve its point count and a line per point.
std::vector<std::vector<double>> curvePoints(const QString& path) {
  QFile file(path);
  std::vector<std::vector<double>> curves;
  if (!file.open(QIODevice::ReadOnly)) return curves;
  QTextStream in(&file);
  int count = 0;
  in >> count;
  for (int c = 0; c < count && !in.atEnd(); ++c) {
    int points = 0;
    in >> points;
    std::vector<double>& xyz = curves.emplace_back(static_cast<std::size_t>(3 * points));
    for (double& v : xyz) in >> v;
  }
  return curves;
}

}  // namespace

class TestSnapshotAlignment : public QObject {
  Q_OBJECT

 private slots:
  void voxelAndStreamlineMeet_data();
  void voxelAndStreamlineMeet();
};

void TestSnapshotAlignment::voxelAndStreamlineMeet_data() {
  QTest::addColumn<QString>("kind");
  for (const char* kind :
       {"tck", "trk-ras", "trk-lps", "trk-las-oblique", "trk-v1", "vtk-oblique", "obj-oblique", "trx-oblique"})
    QTest::newRow(kind) << kind;
}

void TestSnapshotAlignment::voxelAndStreamlineMeet() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const ProgramRun made = runProgram(QStringLiteral("/usr/bin/python3"), {kScript, dir.path(), kind}, dir.path());
  QVERIFY2(!made.crashed && made.exitCode == 0, made.err.constData());
  const QStringList numbers = QString::fromUtf8(made.out).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QCOMPARE(numbers.size(), 6);
  // nibabel reads the crossing back at the voxel's centre.
  for (int i = 0; i < 3; ++i) QVERIFY(std::fabs(numbers[i].toDouble() - numbers[3 + i].toDouble()) < 0.001);
  const QString out = dir.filePath(QStringLiteral("aligned.png"));
  const QString curves = dir.filePath("curves." + kind.section(QLatin1Char('-'), 0, 0));
  const QString exported = dir.filePath(QStringLiteral("read.cve"));
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                    {"--volume", dir.filePath("volume.nii"), "--slice", "axial:" + numbers[2],
                                     "--volume-range", "0,100", "--wire-color", "red", "--background-color", "blue", "--orientation", "superior",
                                     "--size", "400x400", "-o", out, "--export", exported, curves},
                                    dir.path());
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  // The points as the program holds them: the middle points of the two streamlines, 0.05 mm
  // below, are the voxel's centre.
  const std::vector<std::vector<double>> read = curvePoints(exported);
  QCOMPARE(read.size(), std::size_t{2});
  for (int i = 0; i < 3; ++i) {
    const double middle = (read[0][9 + i] + read[1][9 + i]) / 2 - (i == 2 ? 0.05 : 0.0);
    QVERIFY2(std::fabs(middle - numbers[i].toDouble()) < 0.001,
             qPrintable(QStringLiteral("coordinate %1: read %2, apply_affine %3").arg(i).arg(middle).arg(numbers[i])));
  }
  const QImage image = QImage(out).convertToFormat(QImage::Format_RGB32);
  bool found = false;
  const Point voxel = voxelCentre(image, found);
  QVERIFY2(found, "the bright voxel is drawn");
  const Point cross = crossing(image);
  const double apart = std::hypot(voxel.x - cross.x, voxel.y - cross.y);
  QVERIFY2(apart <= 2.0, qPrintable(QStringLiteral("voxel at (%1, %2), streamlines cross at (%3, %4): %5 pixels apart")
                                         .arg(voxel.x)
                                         .arg(voxel.y)
                                         .arg(cross.x)
                                         .arg(cross.y)
                                         .arg(apart)));
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotAlignment)
#include "tst_snapshot_alignment.moc"
