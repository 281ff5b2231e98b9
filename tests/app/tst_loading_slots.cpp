// The loading slots: one curve file or a curve group into the viewer grid, the progress
// lines, the snapshot names and the camera coupling between the viewers of a group.

// Mouse events travel through the window system layer, so a drag carries its buttons.
#define QTEST_QPA_MOUSE_HANDLING

#include <QDir>
#include <QGridLayout>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <array>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "group_viewer.h"
#include "gui_test_main.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

const char* const kFrameSignal = SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*));

// QObject::receivers is protected; a pointer to it, named through a derived class, is not.
struct ReceiverCount : QObject {
  static int of(const QObject* sender, const char* signal) {
    return (sender->*(&ReceiverCount::receivers))(signal);
  }
};

std::array<double, 16> frameMatrix(const SubViewer* viewer) {
  std::array<double, 16> m{};
  const GLdouble* source = viewer->camera()->frame()->matrix();
  std::copy(source, source + 16, m.begin());
  return m;
}

// Which viewer pairs (i, j) carry i's camera frame to j: each viewer in turn is given a
// camera of its own and announces it while all others sit at the origin.
// The matrix a camera frame holds after taking over `viewer`'s camera: setFromMatrix goes
// through a quaternion, so this is the sender's matrix up to rounding, and exactly what a
// coupled viewer must hold.
std::array<double, 16> takenOver(const SubViewer* viewer) {
  const std::array<double, 16> source = frameMatrix(viewer);
  qglviewer::Frame frame;
  frame.setFromMatrix(source.data());
  std::array<double, 16> m{};
  const GLdouble* result = frame.matrix();
  std::copy(result, result + 16, m.begin());
  return m;
}

std::set<std::pair<int, int>> coupledPairs(const groupViewer& window) {
  std::set<std::pair<int, int>> pairs;
  const int n = int(window.viewers.size());
  for (int i = 0; i < n; ++i) {
    for (SubViewer* viewer : window.viewers) {
      viewer->camera()->frame()->setPosition(qglviewer::Vec(0.0, 0.0, 0.0));
      viewer->camera()->frame()->setOrientation(qglviewer::Quaternion());
    }
    SubViewer* sender = window.viewers[i];
    sender->camera()->frame()->setPosition(qglviewer::Vec(1.0 + i, -2.0, 0.5 * i));
    sender->camera()->frame()->setOrientation(qglviewer::Quaternion(qglviewer::Vec(0, 1, 0), 0.3 + i));
    QMetaObject::invokeMethod(sender, "Viewer_Frame", Qt::DirectConnection,
                              Q_ARG(qglviewer::ManipulatedCameraFrame*, sender->camera()->frame()));
    for (int j = 0; j < n; ++j) {
      if (j != i && frameMatrix(window.viewers[j]) == takenOver(sender)) pairs.insert({i, j});
    }
  }
  return pairs;
}

std::set<std::pair<int, int>> allPairs(int n) {
  std::set<std::pair<int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (i != j) pairs.insert({i, j});
    }
  }
  return pairs;
}

int totalConnections(const groupViewer& window) {
  int total = 0;
  for (SubViewer* viewer : window.viewers) total += ReceiverCount::of(viewer, kFrameSignal);
  return total;
}

QPair<int, int> cellOf(const groupViewer& window, SubViewer* viewer) {
  int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
  const int index = window.grid->indexOf(viewer);
  if (index >= 0) window.grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
  return {row, column};
}

struct LoadResult {
  SeenDialog dialog;
  QByteArray out;
  QByteArray err;
};

// Runs a loading slot through the meta-object, with its file dialog driven by `act`.
LoadResult runSlot(groupViewer& window, const char* slot, ModalDriver::Action act) {
  LoadResult result;
  ModalDriver driver(std::move(act));
  FdCapture err(2);
  FdCapture out(1);
  QMetaObject::invokeMethod(&window, slot);
  result.out = out.finish();
  result.err = err.finish();
  result.dialog = driver.seen();
  return result;
}

LoadResult loadGroup(groupViewer& window, const QString& path) {
  return runSlot(window, "callLoadGroups", chooseFile(path));
}

}  // namespace

class LoadingSlotsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void workedExample_data();
  void workedExample();
  void groupDialog();
  void emptyGroup_data();
  void emptyGroup();
  void unreadableGroupFile_data();
  void unreadableGroupFile();
  void snapshotNames_data();
  void snapshotNames();
  void missingCurveFile();
  void namesOfOtherFormatsAreOneLineEach();
  void groupNamingItself();
  void curveFileChosenAsGroup();
  void placementAndCoupling_data();
  void placementAndCoupling();
  void cancelAfterLoad_data();
  void cancelAfterLoad();
  void secondGroupReplacesFirst();
  void loadWireAfterGroup();
  void dragMovesTheOtherCameras();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  void writeExampleCurves();

  std::unique_ptr<QTemporaryDir> dir_;
};

void LoadingSlotsTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
}

void LoadingSlotsTest::writeExampleCurves() {
  QVERIFY(writeFile(path("a.cve"), curveText({4})));
  QVERIFY(writeFile(path("b.cve"), curveText({3, 5})));
  QVERIFY(writeFile(path("c.cve"), curveText({3})));
}

void LoadingSlotsTest::workedExample_data() {
  QTest::addColumn<QByteArray>("group");
  QTest::newRow("two lines") << QByteArray("a.cve b.cve\nc.cve");
  QTest::newRow("one per line, final line feed") << QByteArray("a.cve\nb.cve\nc.cve\n");
  QTest::newRow("one per line, no final line feed") << QByteArray("a.cve\nb.cve\nc.cve");
  QTest::newRow("tabs and spaces on one line") << QByteArray("a.cve\t b.cve  \tc.cve");
  QTest::newRow("crlf") << QByteArray("a.cve\r\nb.cve\r\nc.cve\r\n");
  QTest::newRow("blank lines, vt, ff") << QByteArray("\n \v\fa.cve\n\n  b.cve\f\tc.cve \n\n");
}

// The group of three names: progress lines in order, the readers' counts between them,
// viewers in file order at (0,0), (0,1), (1,0), their models and snapshot names.
void LoadingSlotsTest::workedExample() {
  QFETCH(QByteArray, group);
  writeExampleCurves();
  QVERIFY(writeFile(path("set1.grp"), group));

  groupViewer window;
  const LoadResult r = loadGroup(window, path("set1.grp"));
  QVERIFY(r.dialog.seen);

  const QByteArray d = dir_->path().toUtf8();
  const QByteArray expected = "png_file : " + d + "/set1.png\n"
                              "a.cve\npng file : a.png\n1\n4\n"
                              "b.cve\npng file : b.png\n2\n3\n5\n"
                              "c.cve\npng file : c.png\n1\n3\n";
  QCOMPARE(r.out, expected);
  QCOMPARE(r.err, QByteArray());
  QCOMPARE(window.groupSnapshotName, dir_->path() + "/set1.png");

  QCOMPARE(int(window.viewers.size()), 3);
  QCOMPARE(window.grid->count(), 3);
  const QList<QPair<int, int>> cells{{0, 0}, {0, 1}, {1, 0}};
  const QStringList snapshots{"a.png", "b.png", "c.png"};
  const QList<QList<int>> pointCounts{{4}, {3, 5}, {3}};
  for (int i = 0; i < 3; ++i) {
    SubViewer* viewer = window.viewers[i];
    QCOMPARE(cellOf(window, viewer), cells[i]);
    QCOMPARE(window.grid->itemAtPosition(cells[i].first, cells[i].second)->widget(),
             static_cast<QWidget*>(viewer));
    QCOMPARE(window.grid->itemAtPosition(cells[i].first, cells[i].second)->alignment(),
             Qt::Alignment());
    QCOMPARE(viewer->snapshotName, snapshots[i]);
    QList<int> counts;
    for (const Polyline& polyline : viewer->wire.polylines) counts.append(int(polyline.size()));
    QCOMPARE(counts, pointCounts[i]);
    QCOMPARE(viewer->wire.samples.size(), viewer->wire.polylines.size());
    QVERIFY(viewer->parentWidget() != nullptr);
  }
  QCOMPARE(coupledPairs(window), allPairs(3));
  QCOMPARE(totalConnections(window), 6);
}

// The group dialog: its caption, filter and start directory, with no parent window.
void LoadingSlotsTest::groupDialog() {
  QVERIFY(QDir(dir_->path()).mkdir("user marker"));
  const QString previous = QDir::currentPath();
  QVERIFY(QDir::setCurrent(dir_->path()));
  groupViewer window;
  const LoadResult r = runSlot(window, "callLoadGroups", cancel());
  QDir::setCurrent(previous);

  QVERIFY(r.dialog.seen);
  QCOMPARE(r.dialog.className, QStringLiteral("QFileDialog"));
  QCOMPARE(r.dialog.title, QStringLiteral("load curve group"));
  QCOMPARE(r.dialog.nameFilters, QStringList{"*.grp"});
  QCOMPARE(QDir(r.dialog.directory).canonicalPath(),
           QDir(dir_->filePath("user marker")).canonicalPath());
  QVERIFY(!r.dialog.hasParent);
  QCOMPARE(r.out, QByteArray());
  QVERIFY(window.viewers.empty());
  QVERIFY(window.groupSnapshotName.isEmpty());
}

void LoadingSlotsTest::emptyGroup_data() {
  QTest::addColumn<QByteArray>("group");
  QTest::newRow("empty file") << QByteArray();
  QTest::newRow("white space only") << QByteArray(" \n\t\r\n\v\f  \n");
}

void LoadingSlotsTest::emptyGroup() {
  QFETCH(QByteArray, group);
  QVERIFY(writeFile(path("empty.grp"), group));
  groupViewer window;
  const LoadResult r = loadGroup(window, path("empty.grp"));
  QCOMPARE(r.out, "png_file : " + dir_->path().toUtf8() + "/empty.png\n");
  QCOMPARE(r.err, QByteArray());
  QVERIFY(window.viewers.empty());
  QCOMPARE(window.grid->count(), 0);
}

void LoadingSlotsTest::unreadableGroupFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("socket") << "socket";
  QTest::newRow("fifo") << "fifo";
  QTest::newRow("vanished") << "vanished";
}

// A group path the dialog accepts but that cannot be read as a file: a socket (which even
// root cannot open), a FIFO (whose open would wait for a writer) or a file removed once
// chosen. The first line is still written, no viewer appears, and standard error says why.
void LoadingSlotsTest::unreadableGroupFile() {
  QFETCH(QString, kind);
  const QByteArray groupPath = path("odd.grp").toUtf8();
  int fd = -1;
  if (kind == QLatin1String("socket")) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(groupPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, groupPath.constData(), size_t(groupPath.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  } else if (kind == QLatin1String("fifo")) {
    QCOMPARE(::mkfifo(groupPath.constData(), 0600), 0);
  } else {
    QVERIFY(writeFile(path("odd.grp"), "a.cve\n"));
  }

  groupViewer window;
  const LoadResult r = runSlot(window, "callLoadGroups", [&](QDialog* dialog) {
    chooseFile(path("odd.grp"))(dialog);
    if (kind == QLatin1String("vanished")) QFile::remove(path("odd.grp"));
  });
  if (fd >= 0) ::close(fd);
  QVERIFY(r.dialog.seen);
  QCOMPARE(r.out, "png_file : " + dir_->path().toUtf8() + "/odd.png\n");
  QVERIFY(window.viewers.empty());
  QCOMPARE(window.grid->count(), 0);
  QCOMPARE(window.groupSnapshotName, dir_->path() + "/odd.png");
  QCOMPARE(r.err.count('\n'), 1);
  QVERIFY2(r.err.contains(groupPath), r.err.constData());
}

void LoadingSlotsTest::snapshotNames_data() {
  QTest::addColumn<QString>("groupFile");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("curveFile");  // where the name leads, inside the group's directory
  QTest::addColumn<QString>("snapshot");
  QTest::addColumn<QString>("groupSnapshot");
  QTest::newRow("no dot") << "set.grp" << "plain" << "plain" << "png" << "set.png";
  QTest::newRow("two dots") << "set.grp" << "x.y.cve" << "x.y.cve" << "x.y.png" << "set.png";
  QTest::newRow("sub directory") << "set.grp" << "sub/w.cve" << "sub/w.cve" << "sub/w.png"
                                 << "set.png";
  QTest::newRow("absolute-looking name") << "set.grp" << "/w.cve" << "w.cve" << "/w.png"
                                         << "set.png";
  QTest::newRow("utf-8 name") << "set.grp" << QString::fromUtf8("wíre·1.cve")
                              << QString::fromUtf8("wíre·1.cve") << QString::fromUtf8("wíre·1.png")
                              << "set.png";
  QTest::newRow("group without dot") << "groupfile" << "a.cve" << "a.cve" << "a.png"
                                     << "groupfile.png";
  QTest::newRow("group with two dots") << "my.set.grp" << "a.cve" << "a.cve" << "a.png"
                                       << "my.set.png";
}

void LoadingSlotsTest::snapshotNames() {
  QFETCH(QString, groupFile);
  QFETCH(QString, name);
  QFETCH(QString, curveFile);
  QFETCH(QString, snapshot);
  QFETCH(QString, groupSnapshot);
  QVERIFY(QDir(dir_->path()).mkpath("sub"));
  QVERIFY(writeFile(path(curveFile), curveText({2})));
  QVERIFY(writeFile(path(groupFile), name.toUtf8() + "\n"));

  groupViewer window;
  const LoadResult r = loadGroup(window, path(groupFile));
  QCOMPARE(window.groupSnapshotName, dir_->filePath(groupSnapshot));
  QCOMPARE(r.out, "png_file : " + dir_->filePath(groupSnapshot).toUtf8() + "\n" +
                      name.toUtf8() + "\npng file : " + snapshot.toUtf8() + "\n1\n2\n");
  QCOMPARE(r.err, QByteArray());
  QCOMPARE(int(window.viewers.size()), 1);
  QCOMPARE(window.viewers[0]->snapshotName, snapshot);
  QCOMPARE(int(window.viewers[0]->wire.polylines.size()), 1);
}

// A name whose curve file is missing still gets its viewer, empty; the reader says which
// file failed and the names after it load as usual.
void LoadingSlotsTest::missingCurveFile() {
  writeExampleCurves();
  QVERIFY(writeFile(path("gap.grp"), "a.cve missing.cve c.cve\n"));
  groupViewer window;
  const LoadResult r = loadGroup(window, path("gap.grp"));
  QCOMPARE(r.out, "png_file : " + dir_->path().toUtf8() + "/gap.png\n"
                  "a.cve\npng file : a.png\n1\n4\n"
                  "missing.cve\npng file : missing.png\n"
                  "c.cve\npng file : c.png\n1\n3\n");
  QVERIFY2(r.err.contains("missing.cve"), r.err.constData());
  QCOMPARE(int(window.viewers.size()), 3);
  QVERIFY(window.viewers[1]->wire.polylines.empty());
  QCOMPARE(window.viewers[1]->snapshotName, QStringLiteral("missing.png"));
  QCOMPARE(cellOf(window, window.viewers[2]), qMakePair(1, 0));
  QCOMPARE(coupledPairs(window), allPairs(3));
}

// A curve file's name lines are echoed as they always were, control byte and all; a streamline
// file's are one line each, control bytes escaped, a very long name cut short.
void LoadingSlotsTest::namesOfOtherFormatsAreOneLineEach() {
  QVERIFY(writeFile(path("a\x01" "b.cve"), curveText({2})));
  QVERIFY(writeFile(path("c\x01" "d.tck"), tckText(3, 4)));
  const QByteArray longName = QByteArray(1000, 'y') + ".tck";
  QVERIFY(writeFile(path("names.grp"), "a\x01" "b.cve c\x01" "d.tck " + longName + "\n"));
  groupViewer window;
  const LoadResult r = loadGroup(window, path("names.grp"));
  const QByteArray cut = QByteArray(150, 'y') + "..." + QByteArray(146, 'y') + ".tck";
  QCOMPARE(r.out, "png_file : " + dir_->path().toUtf8() + "/names.png\n"
                  "a\x01" "b.cve\npng file : a\x01" "b.png\n1\n2\n"
                  "c\\x01d.tck\npng file : c\\x01d.png\ntck: 3 curves, 12 points\n" +
                      cut + "\npng file : " + QByteArray(150, 'y') + "..." + QByteArray(146, 'y') + ".png\n");
  // The missing one's message: one line, its name cut short too.
  QCOMPARE(r.err.count('\n'), 1);
  QVERIFY2(r.err.size() < 400 && r.err.contains("y...y") && r.err.contains("yyy.tck: cannot open"), r.err.constData());
  QCOMPARE(int(window.viewers.size()), 3);
}

// A group that names itself: its own text is read as a curve file, which is malformed at its
// first token, so the viewer is empty and the reader says why; nothing recurses.
void LoadingSlotsTest::groupNamingItself() {
  QVERIFY(writeFile(path("self.grp"), "self.grp\n"));
  groupViewer window;
  const LoadResult r = loadGroup(window, path("self.grp"));
  QCOMPARE(r.out, "png_file : " + dir_->path().toUtf8() + "/self.png\nself.grp\npng file : self.png\n");
  QVERIFY2(r.err.contains("self.grp") && r.err.count('\n') == 1, r.err.constData());
  QCOMPARE(int(window.viewers.size()), 1);
  QVERIFY(window.viewers[0]->wire.polylines.empty());
}

// A curve file chosen as a group: each of its tokens is a name whose curve file is missing;
// every one gets an empty viewer and a message, and the window stays usable.
void LoadingSlotsTest::curveFileChosenAsGroup() {
  QVERIFY(writeFile(path("wire.cve"), "1\n2\n0 0 0\n1 1 1\n"));
  groupViewer window;
  const LoadResult r = loadGroup(window, path("wire.cve"));
  QCOMPARE(int(window.viewers.size()), 8);
  for (SubViewer* viewer : window.viewers) QVERIFY(viewer->wire.polylines.empty());
  QCOMPARE(r.err.count('\n'), 8);
  QCOMPARE(coupledPairs(window), allPairs(8));
}

void LoadingSlotsTest::placementAndCoupling_data() {
  QTest::addColumn<int>("n");
  QTest::newRow("one") << 1;
  QTest::newRow("two") << 2;
  QTest::newRow("five") << 5;
}

void LoadingSlotsTest::placementAndCoupling() {
  QFETCH(int, n);
  QByteArray group;
  for (int i = 0; i < n; ++i) {
    const QString name = QString("w%1.cve").arg(i);
    QVERIFY(writeFile(path(name), curveText({i + 1})));
    group += name.toUtf8() + "\n";
  }
  QVERIFY(writeFile(path("n.grp"), group));
  groupViewer window;
  loadGroup(window, path("n.grp"));
  QCOMPARE(int(window.viewers.size()), n);
  for (int i = 0; i < n; ++i) {
    QCOMPARE(cellOf(window, window.viewers[i]), qMakePair(i / 2, i % 2));
    QCOMPARE(int(window.viewers[i]->wire.polylines.size()), 1);
    QCOMPARE(int(window.viewers[i]->wire.polylines[0].size()), i + 1);
  }
  QCOMPARE(totalConnections(window), n * (n - 1));
  QCOMPARE(coupledPairs(window), allPairs(n));
}

void LoadingSlotsTest::cancelAfterLoad_data() {
  QTest::addColumn<QByteArray>("slot");
  QTest::newRow("load wire") << QByteArray("callLoadWire");
  QTest::newRow("load group") << QByteArray("callLoadGroups");
}

// The old viewers go before the dialog opens, so a cancelled dialog leaves an empty grid.
void LoadingSlotsTest::cancelAfterLoad() {
  QFETCH(QByteArray, slot);
  writeExampleCurves();
  QVERIFY(writeFile(path("set1.grp"), "a.cve b.cve c.cve"));
  groupViewer window;
  loadGroup(window, path("set1.grp"));
  QCOMPARE(int(window.viewers.size()), 3);
  std::vector<QPointer<SubViewer>> old(window.viewers.begin(), window.viewers.end());

  bool emptyWhileOpen = false;
  const LoadResult r = runSlot(window, slot.constData(), [&](QDialog* dialog) {
    emptyWhileOpen = window.viewers.empty() && window.grid->count() == 0;
    dialog->reject();
  });
  QVERIFY(r.dialog.seen);
  QVERIFY(emptyWhileOpen);
  QCOMPARE(r.out, QByteArray());
  QVERIFY(window.viewers.empty());
  QCOMPARE(window.grid->count(), 0);
  for (const auto& viewer : old) QVERIFY(viewer.isNull());
  QCOMPARE(window.groupSnapshotName, dir_->path() + "/set1.png");
}

void LoadingSlotsTest::secondGroupReplacesFirst() {
  writeExampleCurves();
  QVERIFY(writeFile(path("three.grp"), "a.cve b.cve c.cve"));
  QVERIFY(writeFile(path("two.grp"), "c.cve a.cve"));
  groupViewer window;
  loadGroup(window, path("three.grp"));
  std::vector<QPointer<SubViewer>> old(window.viewers.begin(), window.viewers.end());

  const LoadResult r = loadGroup(window, path("two.grp"));
  QCOMPARE(r.out, "png_file : " + dir_->path().toUtf8() + "/two.png\n"
                  "c.cve\npng file : c.png\n1\n3\n"
                  "a.cve\npng file : a.png\n1\n4\n");
  for (const auto& viewer : old) QVERIFY(viewer.isNull());
  QCOMPARE(int(window.viewers.size()), 2);
  QCOMPARE(window.grid->count(), 2);
  QCOMPARE(cellOf(window, window.viewers[0]), qMakePair(0, 0));
  QCOMPARE(cellOf(window, window.viewers[1]), qMakePair(0, 1));
  QCOMPARE(totalConnections(window), 2);
  QCOMPARE(coupledPairs(window), allPairs(2));
  QCOMPARE(window.groupSnapshotName, dir_->path() + "/two.png");
}

// A single wire after a group: one uncoupled viewer at (0, 0), no snapshot name, only the
// reader's counts on standard output, and the group's snapshot name kept.
void LoadingSlotsTest::loadWireAfterGroup() {
  writeExampleCurves();
  QVERIFY(writeFile(path("set1.grp"), "a.cve b.cve c.cve"));
  groupViewer window;
  loadGroup(window, path("set1.grp"));

  const LoadResult r = runSlot(window, "callLoadWire", chooseFile(path("b.cve")));
  QCOMPARE(r.dialog.title, QStringLiteral("load wire"));
  QCOMPARE(r.dialog.nameFilters, QStringList{"*.cve"});
  QVERIFY(!r.dialog.hasParent);
  QCOMPARE(r.out, QByteArray("2\n3\n5\n"));
  QCOMPARE(int(window.viewers.size()), 1);
  QCOMPARE(window.grid->count(), 1);
  SubViewer* viewer = window.viewers[0];
  QCOMPARE(cellOf(window, viewer), qMakePair(0, 0));
  QCOMPARE(int(viewer->wire.polylines.size()), 2);
  QVERIFY(viewer->snapshotName.isEmpty());
  QCOMPARE(ReceiverCount::of(viewer, kFrameSignal), 0);
  QCOMPARE(window.groupSnapshotName, dir_->path() + "/set1.png");
}

// A real drag in one viewer of three: inside every event that viewer announces, the other two
// cameras already stand where its camera stands.
void LoadingSlotsTest::dragMovesTheOtherCameras() {
  writeExampleCurves();
  QVERIFY(writeFile(path("set1.grp"), "a.cve b.cve c.cve"));
  groupViewer window;
  loadGroup(window, path("set1.grp"));
  QCOMPARE(int(window.viewers.size()), 3);
  window.move(0, 0);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  SubViewer* source = window.viewers[0];
  for (SubViewer* viewer : window.viewers) {
    QVERIFY(QTest::qWaitFor([viewer] { return viewer->wireColor.isValid(); }, 5000));
  }

  int announcements = 0;
  int behind = 0;
  std::array<double, 16> lastAnnounced{};
  connect(source, &SubViewer::Viewer_Frame, this, [&](qglviewer::ManipulatedCameraFrame* frame) {
    ++announcements;
    if (frame != source->camera()->frame()) ++behind;
    lastAnnounced = takenOver(source);
    for (int j = 1; j < 3; ++j) {
      if (frameMatrix(window.viewers[j]) != takenOver(source)) ++behind;
    }
  });

  const auto start = frameMatrix(source);
  const QPoint centre = source->rect().center();
  QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, centre);
  for (int step = 1; step <= 4; ++step) {
    QTest::mouseMove(source, centre + QPoint(12 * step, 7 * step));
  }
  QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, centre + QPoint(48, 28));

  QVERIFY(frameMatrix(source) != start);
  QCOMPARE(announcements, 6);
  QCOMPARE(behind, 0);
  // A fast release may leave the source camera spinning; that animation is its own and
  // does not travel, so the others stay where the last event put them.
  for (int j = 1; j < 3; ++j) QCOMPARE(frameMatrix(window.viewers[j]), lastAnnounced);
}

WIREVIEWER_GUI_TEST_MAIN(LoadingSlotsTest)

#include "tst_loading_slots.moc"
