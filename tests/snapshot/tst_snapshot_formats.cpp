// Every curve format drawn by the wire-snapshot program, a curve file on its own and the
// members of a group, gives exactly the image of the curve file holding the same numbers.
// The files are written here byte by byte, apart from the readers.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gui_test_main.h"
#include "program_run.h"
#include "write_file.h"

namespace {

using testing_support::writeFile;

struct Point {
  double x, y, z;
};
using Curve = std::vector<Point>;

// Three curves in view of the default camera, every coordinate a multiple of 1/1024, so
// float formats hold the same numbers as the text ones.
std::vector<Curve> curves() {
  std::vector<Curve> out;
  const auto exact = [](double v) { return std::round(v * 1024) / 1024; };
  for (int c = 0; c < 3; ++c) {
    Curve curve;
    for (int i = 0; i < 7 + 2 * c; ++i) {
      const double t = 0.6 * i + c;
      curve.push_back({exact(0.6 * std::cos(t)), exact(-0.6 + 0.15 * i + 0.1 * c), exact(0.4 * std::sin(t))});
    }
    out.push_back(curve);
  }
  return out;
}

QByteArray number(double v) { return QByteArray::number(v, 'g', 17); }

QByteArray cve(const std::vector<Curve>& wire) {
  QByteArray text = QByteArray::number(static_cast<int>(wire.size())) + "\n";
  for (const Curve& c : wire) {
    text += QByteArray::number(static_cast<int>(c.size())) + "\n";
    for (const Point& p : c) text += number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
  }
  return text;
}

void appendFloat(QByteArray& out, double v) {
  const auto f = static_cast<float>(v);
  char b[4];
  std::memcpy(b, &f, 4);
  out.append(b, 4);
}

QByteArray tck(const std::vector<Curve>& wire) {
  QByteArray header = "mrtrix tracks\ndatatype: Float32LE\nfile: . 64\nEND\n";
  header += QByteArray(64 - header.size(), ' ');
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const Curve& c : wire) {
    for (const Point& p : c) appendFloat(header, p.x), appendFloat(header, p.y), appendFloat(header, p.z);
    appendFloat(header, nan), appendFloat(header, nan), appendFloat(header, nan);
  }
  appendFloat(header, inf), appendFloat(header, inf), appendFloat(header, inf);
  return header;
}

// 1 mm voxels in RAS order; vox_to_ras moves by half a voxel, which undoes the half voxel
// between TrackVis's corner and the centre, so the points come out as written.
QByteArray trk(const std::vector<Curve>& wire) {
  char header[1000] = {};
  const auto put = [&](int at, const void* v, int n) { std::memcpy(header + at, v, static_cast<std::size_t>(n)); };
  put(0, "TRACK", 5);
  const std::int16_t dim[3] = {10, 10, 10};
  put(6, dim, 6);
  const float size[3] = {1, 1, 1};
  put(12, size, 12);
  const float voxToRas[16] = {1, 0, 0, 0.5f, 0, 1, 0, 0.5f, 0, 0, 1, 0.5f, 0, 0, 0, 1};
  put(440, voxToRas, 64);
  put(948, "RAS", 3);
  const std::int32_t count = static_cast<std::int32_t>(wire.size()), version = 2, headerSize = 1000;
  put(988, &count, 4);
  put(992, &version, 4);
  put(996, &headerSize, 4);
  QByteArray out(header, sizeof header);
  for (const Curve& c : wire) {
    const auto n = static_cast<std::int32_t>(c.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    for (const Point& p : c) appendFloat(out, p.x), appendFloat(out, p.y), appendFloat(out, p.z);
  }
  return out;
}

QByteArray vtk(const std::vector<Curve>& wire) {
  int points = 0, size = 0;
  for (const Curve& c : wire) points += static_cast<int>(c.size()), size += static_cast<int>(c.size()) + 1;
  QByteArray text = "# vtk DataFile Version 4.2\nwire\nASCII\nDATASET POLYDATA\nPOINTS " +
                    QByteArray::number(points) + " double\n";
  QByteArray lines = "LINES " + QByteArray::number(static_cast<int>(wire.size())) + " " + QByteArray::number(size) + "\n";
  int next = 0;
  for (const Curve& c : wire) {
    lines += QByteArray::number(static_cast<int>(c.size()));
    for (const Point& p : c) {
      text += number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
      lines += " " + QByteArray::number(next++);
    }
    lines += "\n";
  }
  return text + lines;
}

// The vertices in reverse, so that the line records index them out of order, half of them
// counting back from the end.
QByteArray obj(const std::vector<Curve>& wire) {
  std::vector<Point> all;
  for (const Curve& c : wire) all.insert(all.end(), c.begin(), c.end());
  QByteArray text = "# wire\no wire\n";
  for (auto p = all.rbegin(); p != all.rend(); ++p) text += "v " + number(p->x) + " " + number(p->y) + " " + number(p->z) + "\n";
  const int total = static_cast<int>(all.size());
  int index = 0;
  for (const Curve& c : wire) {
    text += "l";
    for (std::size_t i = 0; i < c.size(); ++i, ++index) {
      const int oneBased = total - index;
      text += " " + QByteArray::number(i % 2 == 0 ? oneBased : oneBased - total - 1);
    }
    text += "\n";
  }
  return text;
}

int nonBackgroundPixels(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background;
  return count;
}

}  // namespace

class TestSnapshotFormats : public QObject {
  Q_OBJECT

 private slots:
  void curveFile_data();
  void curveFile();
  void groupOfEveryFormat();
  void compactStoresReachTheViewer();

 private:
  ProgramRun snapshot(const QStringList& arguments, const QString& directory,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), QStringList{"--size", "240x180"} + arguments, directory,
                      environment);
  }
};

void TestSnapshotFormats::curveFile_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  const std::vector<Curve> wire = curves();
  QTest::newRow("tck") << "wire.tck" << tck(wire);
  QTest::newRow("trk") << "wire.trk" << trk(wire);
  QTest::newRow("vtk") << "wire.vtk" << vtk(wire);
  QTest::newRow("obj") << "wire.obj" << obj(wire);
}

void TestSnapshotFormats::curveFile() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QTemporaryDir dir;
  QVERIFY(writeFile(dir.filePath("wire.cve"), cve(curves())));
  QVERIFY(writeFile(dir.filePath(name), bytes));
  const ProgramRun reference = snapshot({"-o", "cve.png", "wire.cve"}, dir.path());
  const ProgramRun run = snapshot({"-o", "other.png", name}, dir.path());
  for (const ProgramRun* r : {&reference, &run}) QVERIFY2(!r->crashed && r->exitCode == 0, r->err.constData());
  // No message beyond what the toolkit says anyway; the same counts echoed, then the image.
  QCOMPARE(run.err, reference.err);
  QCOMPARE(run.out, QByteArray(reference.out).replace("cve.png", "other.png"));
  const QImage expected(dir.filePath("cve.png"));
  const QImage image(dir.filePath("other.png"));
  QVERIFY(!expected.isNull() && !image.isNull());
  QVERIFY(nonBackgroundPixels(expected) > 500);
  QVERIFY(image == expected);
}

void TestSnapshotFormats::groupOfEveryFormat() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("cve") && QDir(dir.path()).mkpath("formats"));
  const std::vector<Curve> wire = curves();
  const QByteArray members[4] = {tck(wire), trk(wire), vtk(wire), obj(wire)};
  const char* const names[4] = {"a.tck", "b.trk", "c.vtk", "d.obj"};
  for (int i = 0; i < 4; ++i) {
    QVERIFY(writeFile(dir.filePath(QString("formats/") + names[i]), members[i]));
    QVERIFY(writeFile(dir.filePath(QString("cve/%1.cve").arg(QChar('a' + i))), cve(wire)));
  }
  QVERIFY(writeFile(dir.filePath("formats/set.grp"), "a.tck b.trk\nc.vtk d.obj\n"));
  QVERIFY(writeFile(dir.filePath("cve/set.grp"), "a.cve b.cve\nc.cve d.cve\n"));
  for (const char* sub : {"cve", "formats"}) {
    const ProgramRun r = snapshot({QString(sub) + "/set.grp"}, dir.path());
    QVERIFY2(!r.crashed && r.exitCode == 0, r.err.constData());
  }
  const QImage expected(dir.filePath("cve/set.png"));
  const QImage image(dir.filePath("formats/set.png"));
  QVERIFY(!expected.isNull() && !image.isNull());
  QCOMPARE(image.size(), QSize(480, 360));
  QVERIFY(nonBackgroundPixels(expected) > 2000);
  QVERIFY(image == expected);
}

// Sets held as compact stores (forced here for small files, as a large set takes them by
// size) go to the viewer as its store: the load is no failure, and every image is written.
void TestSnapshotFormats::compactStoresReachTheViewer() {
  QTemporaryDir dir;
  const std::vector<Curve> wire = curves();
  QVERIFY(writeFile(dir.filePath("a.tck"), tck(wire)));
  QVERIFY(writeFile(dir.filePath("b.trk"), trk(wire)));
  QVERIFY(writeFile(dir.filePath("set.grp"), "a.tck b.trk\n"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("WIREVIEWER_LOAD_PATH", "store");
  const ProgramRun one = snapshot({"-o", "one.png", "a.tck"}, dir.path(), environment);
  QVERIFY2(!one.crashed && one.exitCode == 0, one.err.constData());
  QCOMPARE(one.out, QByteArray("wrote one.png\n"));
  const ProgramRun group = snapshot({"set.grp"}, dir.path(), environment);
  QVERIFY2(!group.crashed && group.exitCode == 0, group.err.constData());
  for (const char* name : {"one.png", "a.png", "b.png", "set.png"}) {
    const QImage image(dir.filePath(name));
    QVERIFY2(!image.isNull(), name);
  }
  QCOMPARE(QImage(dir.filePath("set.png")).size(), QSize(480, 180));
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotFormats)
#include "tst_snapshot_formats.moc"
