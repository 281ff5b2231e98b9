// A large group in the window on screen: its first page is read and drawn before the other
// members are read, the page shown is read next, and whatever the order of the reads the
// output lines, the messages and the status line are those of the whole group in its order.
// The reads are held and let go one by one (MemberReader::allowReads), never raced.
#include <QAction>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cstring>
#include <memory>

#include "dissection.h"
#include "fd_capture.h"
#include "group_viewer.h"
#include "gui_test_main.h"
#include "member_reader.h"
#include "sub_viewer.h"
#include "test_support.h"
#include "write_file.h"

using namespace testing_support;

namespace {

constexpr int kMembers = 200;
constexpr int kWait = 60000;

// Pixels of the viewer's own frame that are not its background.
int drawnPixels(SubViewer* viewer) {
  const QImage image = viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  const QRgb background = viewer->backColor.rgb();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xffffff) != (background & 0xffffff)) ++count;
  return count;
}

std::vector<std::size_t> shownViewers(const groupViewer& window) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < window.viewers.size(); ++i)
    if (!window.viewers[i]->isHidden()) shown.push_back(i);
  return shown;
}

// Every viewer on the page shown has drawn once (its init ran) with a context of its own.
bool pageDrawn(const groupViewer& window) {
  return QTest::qWaitFor(
      [&window] {
        for (const std::size_t i : shownViewers(window)) {
          SubViewer* viewer = window.viewers[i];
          if (!viewer->isVisible() || !viewer->wireColor.isValid() || viewer->context() == nullptr) return false;
        }
        return true;
      },
      kWait);
}

// QObject::receivers is protected; a pointer to it, named through a derived class, is not.
struct ReceiverCount : QObject {
  static int of(const QObject* sender, const char* signal) { return (sender->*(&ReceiverCount::receivers))(signal); }
};

// The coupled cameras' connections that leave each viewer.
std::vector<int> cameraReceivers(const groupViewer& window) {
  std::vector<int> counts;
  for (SubViewer* viewer : window.viewers)
    counts.push_back(ReceiverCount::of(viewer, SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*))));
  return counts;
}

std::array<double, 16> frameMatrix(const SubViewer* viewer) {
  std::array<double, 16> m{};
  viewer->camera()->frame()->getMatrix(m.data());
  return m;
}

// Shows the window, then loads `group` into it.
bool loadOnScreen(groupViewer& window, const QString& group) {
  if (!showAndSettle(window)) return false;
  window.loadFiles({group});
  return true;
}

// Lifts the tests' bound on reads whatever way a test ends.
struct ReadsHeld {
  ReadsHeld() { MemberReader::allowReads(0); }
  ~ReadsHeld() { MemberReader::allowReads(-1); }
  ReadsHeld(const ReadsHeld&) = delete;
  ReadsHeld& operator=(const ReadsHeld&) = delete;
};

}  // namespace

class LazyGroupTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void firstPageBeforeTheOthersThenThePageShown();
  void failingMemberIsToldOnceAndTheOthersShow_data();
  void failingMemberIsToldOnceAndTheOthersShow();
  void laterMembersJoinTheCameraAndTheDissection_data();
  void laterMembersJoinTheCameraAndTheDissection();
  void linkCamerasTurnedWhileReading();
  void anotherLoadOrTheWindowClosedStopsTheReading();

 private:
  // A group of kMembers one-curve files, the members from `farFrom` on at x = `far`, the
  // others at 0, the file of `missing` missing; the lines standard output must get for it, as
  // a load of every member at once writes them (expectedOut_).
  QString writeGroup(int missing = -1, int farFrom = kMembers, double far = 0.0);
  QString path(const QString& name) const { return dir_->path() + '/' + name; }

  std::unique_ptr<QTemporaryDir> dir_;
  QByteArray expectedOut_;
};

void LazyGroupTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
}

QString LazyGroupTest::writeGroup(int missing, int farFrom, double far) {
  QByteArray names;
  const QString group = path(QStringLiteral("all.grp"));
  expectedOut_ = "png_file : " + QFile::encodeName(path(QStringLiteral("all.png"))) + '\n';
  for (int i = 0; i < kMembers; ++i) {
    const QString name = QStringLiteral("m%1.cve").arg(i);
    if (i != missing) writeFile(path(name), curveAround((i >= farFrom ? far : 0.0) - 0.5, -0.3, 0.0));
    names += name.toUtf8() + '\n';
    expectedOut_ += name.toUtf8() + "\npng file : m" + QByteArray::number(i) + ".png\n";
    // The reader's counts: one curve of four points; nothing of a file that does not open.
    if (i != missing) expectedOut_ += "1\n4\n";
  }
  writeFile(group, names);
  return group;
}

// The first page is read and drawn while every other member waits; the page turned to is read
// before the pages between; the output is the whole group's, in its order.
void LazyGroupTest::firstPageBeforeTheOthersThenThePageShown() {
  groupViewer window;
  ReadsHeld held;
  FdCapture out(1);
  QVERIFY(loadOnScreen(window, writeGroup()));

  QCOMPARE(int(window.viewers.size()), kMembers);
  QVERIFY(window.pageCount() > 2);
  QVERIFY(window.readingMembers());
  const std::vector<std::size_t> first = shownViewers(window);
  QVERIFY(!first.empty() && first.front() == 0);
  for (std::size_t i = 0; i < window.viewers.size(); ++i) {
    const bool onFirstPage = i <= first.back();
    QCOMPARE(window.memberPending(i), !onFirstPage);
    QCOMPARE(window.viewers[i]->curveCount(), std::size_t{onFirstPage ? 1u : 0u});
  }
  QCOMPARE(window.statusText(), QStringLiteral("all.grp: %1 of %2 files read").arg(first.size()).arg(kMembers));
  // The first page on screen, every viewer with its curve, while the others wait.
  QVERIFY(pageDrawn(window));
  for (const std::size_t i : first) QVERIFY2(drawnPixels(window.viewers[i]) > 0, qPrintable(QString::number(i)));

  // The last page, turned to through its action, is read next: exactly its members.
  while (window.nextPageAction->isEnabled()) window.nextPageAction->trigger();
  const std::vector<std::size_t> last = shownViewers(window);
  QCOMPARE(window.currentPage(), window.pageCount() - 1);
  MemberReader::allowReads(static_cast<long>(last.size()));
  QVERIFY(QTest::qWaitFor(
      [&] {
        for (const std::size_t i : last)
          if (window.memberPending(i)) return false;
        return true;
      },
      kWait));
  for (std::size_t i = first.back() + 1; i < last.front(); ++i) QVERIFY2(window.memberPending(i), qPrintable(QString::number(i)));
  QVERIFY(pageDrawn(window));
  for (const std::size_t i : last) QVERIFY2(drawnPixels(window.viewers[i]) > 0, qPrintable(QString::number(i)));

  // The rest, then the status line of the whole group, and every viewer coupled with every
  // other, as the group's cameras are.
  MemberReader::allowReads(-1);
  QVERIFY(QTest::qWaitFor([&window] { return !window.readingMembers(); }, kWait));
  QCOMPARE(cameraReceivers(window), std::vector<int>(kMembers, kMembers - 1));
  QCOMPARE(out.finish(), expectedOut_);
  QVERIFY2(window.statusText().startsWith(QStringLiteral("all.grp: 200 files, 200 curves, 800 points, ")),
           qPrintable(window.statusText()));
  window.previousPageAction->trigger();
  QVERIFY(pageDrawn(window));
  for (const std::size_t i : shownViewers(window)) QVERIFY(drawnPixels(window.viewers[i]) > 0);
}

void LazyGroupTest::failingMemberIsToldOnceAndTheOthersShow_data() {
  QTest::addColumn<int>("missing");
  QTest::newRow("on the first page") << 3;
  QTest::newRow("read later") << 150;
}

// A member whose file is missing: its one line on standard error, its name in the status line,
// and every other member shown.
void LazyGroupTest::failingMemberIsToldOnceAndTheOthersShow() {
  QFETCH(int, missing);
  const QString group = writeGroup(missing);
  groupViewer window;
  QVERIFY(showAndSettle(window));
  FdCapture err(2);
  {
    FdCapture out(1);
    window.loadFiles({group});
    QVERIFY(window.pageCount() > 1);
    QVERIFY(QTest::qWaitFor([&window] { return !window.readingMembers(); }, kWait));
    QCOMPARE(out.finish(), expectedOut_);
  }
  // The member's own line; a status line too wide for the bar is written there too.
  QList<QByteArray> lines;
  for (const QByteArray& line : err.finish().split('\n'))
    if (!line.isEmpty() && !line.startsWith("wire-viewer: ")) lines << line;
  const QByteArray name = "m" + QByteArray::number(missing) + ".cve";
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines.front().startsWith(QFile::encodeName(path(QString::fromLatin1(name))) + ": "), lines.front().constData());
  for (int i = 0; i < kMembers; ++i)
    QCOMPARE(window.viewers[static_cast<std::size_t>(i)]->curveCount(), std::size_t{i == missing ? 0u : 1u});
  QVERIFY2(window.statusText().startsWith(QStringLiteral("all.grp: 200 files, 199 curves, 796 points, ")),
           qPrintable(window.statusText()));
  QVERIFY2(window.statusText().contains(QStringLiteral("; %1: ").arg(QString::fromLatin1(name))), qPrintable(window.statusText()));
}

void LazyGroupTest::laterMembersJoinTheCameraAndTheDissection_data() {
  QTest::addColumn<bool>("moved");
  QTest::addColumn<bool>("cutWhileReading");  // the dissection made before the load, or while they wait
  QTest::newRow("camera left as loaded, dissection before") << false << false;
  QTest::newRow("camera moved and dissection made before they are read") << true << true;
}

// Members read later, far out of sight of the first page's camera: where nobody moved the
// coupled camera they are framed with the others, as a load of every member at once frames
// them; a camera moved meanwhile stays where it was moved. Either way the window's dissection,
// made before the load or while they wait, hides their curves as it hides the others': members
// near x = 0 lie in the sphere, those at x = 40 (from member 100 on) far outside.
void LazyGroupTest::laterMembersJoinTheCameraAndTheDissection() {
  QFETCH(bool, moved);
  QFETCH(bool, cutWhileReading);
  const QString group = writeGroup(-1, 100, 40.0);
  std::array<double, 16> expected{};
  if (!moved) {
    groupViewer whole;
    whole.readMembersLater = false;
    QVERIFY(showAndSettle(whole));
    FdCapture out(1);
    whole.loadFiles({group});
    QVERIFY(!whole.readingMembers());
    expected = frameMatrix(whole.viewers.front());
  }
  groupViewer window;
  QVERIFY(showAndSettle(window));
  Dissection cut;
  cut.regions.push_back(Region::sphere(Region::Kind::include, {-0.2, 0.0, 0.0}, 1.5));
  if (!cutWhileReading) window.setDissection(cut);
  ReadsHeld held;
  FdCapture out(1);
  window.loadFiles({group});
  QVERIFY(window.readingMembers());
  QVERIFY(pageDrawn(window));
  SubViewer* front = window.viewers.front();
  const std::array<double, 16> before = frameMatrix(front);
  if (moved) {
    front->camera()->setPosition(front->camera()->position() + qglviewer::Vec(0.5, 0.25, 1.0));
    emit front->Viewer_Frame(front->camera()->frame());
    expected = frameMatrix(front);
  }
  if (cutWhileReading) window.setDissection(cut);
  MemberReader::allowReads(-1);
  QVERIFY(QTest::qWaitFor([&window] { return !window.readingMembers(); }, kWait));
  out.finish();
  // The window's dissection is made off the GUI thread, and may end after the last read; a
  // viewer's share of it may be found after its curves arrive.
  QVERIFY(QTest::qWaitFor(
      [&window, &cut] {
        if (!(window.dissection() == cut)) return false;
        for (SubViewer* viewer : window.viewers)
          if (viewer->dissectionPending()) return false;
        return true;
      },
      kWait));
  // The members read later are out of sight of the first page's camera: the whole group's
  // camera is another.
  QVERIFY(std::memcmp(before.data(), expected.data(), sizeof before) != 0);
  for (std::size_t i = 0; i < window.viewers.size(); ++i) {
    SubViewer* viewer = window.viewers[i];
    QCOMPARE(viewer->curveCount(), std::size_t{1});
    QCOMPARE(viewer->shownCurveCount(), std::size_t{i < 100 ? 1u : 0u});
    QVERIFY2(std::memcmp(frameMatrix(viewer).data(), expected.data(), sizeof expected) == 0, qPrintable(QString::number(i)));
  }
  QVERIFY2(window.curveCountsText().contains(QStringLiteral("0 of 1 curves")), qPrintable(window.curveCountsText()));
}

// Link Cameras turned off while the later members wait: they arrive uncoupled; turned on
// again, every viewer is coupled with every other once, as a group's cameras are.
void LazyGroupTest::linkCamerasTurnedWhileReading() {
  groupViewer window;
  ReadsHeld held;
  FdCapture out(1);
  QVERIFY(loadOnScreen(window, writeGroup()));
  QVERIFY(window.readingMembers());
  window.linkCamerasAction->trigger();
  QVERIFY(!window.linkCamerasAction->isChecked());
  MemberReader::allowReads(-1);
  QVERIFY(QTest::qWaitFor([&window] { return !window.readingMembers(); }, kWait));
  out.finish();
  QCOMPARE(cameraReceivers(window), std::vector<int>(kMembers, 0));
  window.linkCamerasAction->trigger();
  QCOMPARE(cameraReceivers(window), std::vector<int>(kMembers, kMembers - 1));
}

// Another load while the later members wait drops them: their lines never come, and the new
// load is all the window shows. A window destroyed while they wait ends at once.
void LazyGroupTest::anotherLoadOrTheWindowClosedStopsTheReading() {
  const QString group = writeGroup();
  const QString single = path(QStringLiteral("m0.cve"));
  QByteArray written;
  {
    auto window = std::make_unique<groupViewer>();
    QVERIFY(showAndSettle(*window));
    ReadsHeld held;
    FdCapture out(1);
    window->loadFiles({group});
    QVERIFY(window->readingMembers());
    const std::size_t firstPage = shownViewers(*window).size();
    window->loadFiles({single});
    QVERIFY(!window->readingMembers());
    QCOMPARE(window->viewers.size(), std::size_t{1});
    MemberReader::allowReads(-1);
    // Whatever a stray read would bring is handed over from the event loop.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(window->viewers.size(), std::size_t{1});
    QCOMPARE(window->viewers.front()->curveCount(), std::size_t{1});
    MemberReader::allowReads(0);
    window->loadFiles({group});
    QVERIFY(window->readingMembers());
    window.reset();
    written = out.finish();
    // The first page of each group load, and the single file's counts between them.
    const int pageLines = 1 + 4 * static_cast<int>(firstPage);
    QCOMPARE(written.count('\n'), 2 * pageLines + 2);
  }
}

WIREVIEWER_GUI_TEST_MAIN(LazyGroupTest)

#include "tst_lazy_group.moc"
