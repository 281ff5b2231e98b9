// The View menu's drawing toggles in the real window: their entries and keys, that each
// reaches every viewer (also viewers loaded later), the message for a wire without tubes,
// and that wire-snapshot's options draw what the window draws with the same toggle.
#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include "fd_capture.h"
#include "group_viewer.h"
#include "gui_test_main.h"
#include "key_typing.h"
#include "program_run.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Two curves crossing in depth, inside the default view: a bent one and a slanted one.
const QByteArray kCrossing =
    "2\n5\n-0.6 -0.3 0.3\n-0.2 0.3 0.1\n0.1 -0.1 -0.2\n0.4 0.4 -0.4\n0.6 -0.2 0\n"
    "3\n-0.5 0.5 -0.5\n0 0 0.5\n0.5 -0.5 0\n";

// Both sides of a comparison go through this one pixel format, so images differ only by their
// colours and not by how they are stored. The grab draws the viewer afresh, so it shows the
// current style even if no repaint was ever asked for.
QImage framebuffer(SubViewer* viewer) { return viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

}  // namespace

// Qt Test calls initTestCase before the other slots, and if it fails they do not run. Each test
// builds its own window, so toggles set in one do not carry over; the tests share just the
// temporary directory and the two curve files in it.
class TestViewMenu : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void entriesAfterFitView();
  void togglesReachEveryViewer();
  void keysWorkInAViewer();
  void wireWithoutTubesSaysSo();
  void snapshotOptionMatchesTheToggle_data();
  void snapshotOptionMatchesTheToggle();
  void pageLabelNamesTheViewersShown();
  void helpWindowShowsThisProgramsHelpAndClosesOnEscape();

 private:
  // Removed with its contents when the test object is destroyed, so the curve files and the
  // snapshot picture last as long as the tests need them.
  QTemporaryDir dir_;
  QString crossing_;
  QString other_;
};

void TestViewMenu::initTestCase() {
  QVERIFY(dir_.isValid());
  crossing_ = dir_.filePath(QStringLiteral("crossing.cve"));
  other_ = dir_.filePath(QStringLiteral("other.cve"));
  QVERIFY(writeFile(crossing_, kCrossing));
  QVERIFY(writeFile(other_, curveText({4, 3})));
}

void TestViewMenu::entriesAfterFitView() {
  groupViewer window;
  const QList<QAction*> entries = window.viewMenu->actions();
  QStringList texts;
  // An entry is written as its text, a space and its shortcut, so one without a shortcut ends in a
  // space, as "Fit View " does. Separators are left out and may move without failing the
  // comparison, but the order of the entries counts.
  for (QAction* action : entries)
    if (!action->isSeparator()) texts << action->text() + " " + action->shortcut().toString();
  QCOMPARE(texts, (QStringList{"Fit View ", "Tubes T", "Control Points P", "Depth Cue D", "Single Wire Color 1",
                               "Color by Curve 2", "Color by Direction 3", "File Labels L", "Next Page PgDown",
                               "Previous Page PgUp", "Link Cameras ",
                               QString::fromUtf8("Color by Value\u2026 4"), "Superior Ctrl+1", "Inferior Ctrl+2",
                               "Anterior Ctrl+3", "Posterior Ctrl+4", "Left Ctrl+5", "Right Ctrl+6",
                               "Smooth Lines ", "Halos ", "Transparency ", "Ambient Occlusion ",
                               "Shiny Tubes ", "Axial Slice Z", "Coronal Slice Y", "Sagittal Slice X",
                               "Slice Forward ]", "Slice Back [", "Trilinear Slices ", "Next Volume V"}));
  // This looks at the unfiltered list, so not even a separator may stand before Fit View.
  QCOMPARE(entries.front(), window.fitViewAction);
  // Nothing is switched on at first: the window draws as it always did.
  QVERIFY(window.viewStyle().isPlain());
  // Colouring by wire is the plain state: its entry is checked although the style counts as plain.
  QVERIFY(window.wireColoringAction->isChecked());
  // The colour modes exclude each other.
  window.directionColoringAction->trigger();
  QVERIFY(!window.wireColoringAction->isChecked());
  QCOMPARE(window.viewStyle().coloring, CurveColoring::direction);
  window.curveColoringAction->trigger();
  QVERIFY(!window.directionColoringAction->isChecked());
  QCOMPARE(window.viewStyle().coloring, CurveColoring::curve);
}

void TestViewMenu::togglesReachEveryViewer() {
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({crossing_, other_});
  QCOMPARE(window.viewers.size(), std::size_t{2});
  const QImage plain = framebuffer(window.viewers[1]);

  // Watching starts after the plain picture is taken and before the first toggle, so the counts
  // belong to what the toggles cause.
  PaintCounter paints;
  for (SubViewer* viewer : window.viewers) paints.watch(viewer);
  window.tubesAction->trigger();
  window.labelsAction->trigger();
  window.directionColoringAction->trigger();
  for (SubViewer* viewer : window.viewers) {
    // The depth cue was not triggered and must still be off, which catches an action wired to the
    // wrong field of the style.
    QVERIFY(viewer->style.tubes && viewer->style.labels && !viewer->style.depthCue);
    QCOMPARE(viewer->style.coloring, CurveColoring::direction);
  }
  // Repaints arrive through the event loop, so the test waits for them. The count is needed beside
  // the picture below: the grab draws by itself and would differ even if the toggle had left the
  // screen stale.
  QTRY_VERIFY(paints.count(window.viewers[0]) > 0 && paints.count(window.viewers[1]) > 0);
  QVERIFY(framebuffer(window.viewers[1]) != plain);

  // A load afterwards keeps the choices.
  window.loadFiles({other_});
  // The new load replaces the two viewers with one, so the viewer is reached through the window's
  // list again and not through a pointer taken before.
  QCOMPARE(window.viewers.size(), std::size_t{1});
  QVERIFY(window.viewers[0]->style.tubes && window.viewers[0]->style.labels);
  // A second trigger turns tubes and labels off, while the colouring is undone by choosing another
  // mode of its group. Together they lead back to the plain style.
  window.tubesAction->trigger();
  window.labelsAction->trigger();
  window.wireColoringAction->trigger();
  QVERIFY(window.viewers[0]->style.isPlain());
}

void TestViewMenu::keysWorkInAViewer() {
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({crossing_, other_});
  // The keys go to the second viewer alone and the styles of both are checked, so a key handled
  // just by the viewer that received it fails.
  SubViewer* second = window.viewers[1];
  // Each test reads the style after one key press. T, P, D and L start off, so one press turns
  // them on. Key 1 comes last because colouring by wire is the starting state: typed first, it
  // would pass without doing anything.
  const std::vector<std::pair<Qt::Key, std::function<bool(const ViewStyle&)>>> keys = {
      {Qt::Key_T, [](const ViewStyle& s) { return s.tubes; }},
      {Qt::Key_P, [](const ViewStyle& s) { return s.controlPoints; }},
      {Qt::Key_D, [](const ViewStyle& s) { return s.depthCue; }},
      {Qt::Key_L, [](const ViewStyle& s) { return s.labels; }},
      {Qt::Key_2, [](const ViewStyle& s) { return s.coloring == CurveColoring::curve; }},
      {Qt::Key_3, [](const ViewStyle& s) { return s.coloring == CurveColoring::direction; }},
      {Qt::Key_1, [](const ViewStyle& s) { return s.coloring == CurveColoring::wire; }},
  };
  for (const auto& [key, isOn] : keys) {
    QVERIFY(typeKey(second, key));
    for (SubViewer* viewer : window.viewers)
      QVERIFY2(isOn(viewer->style), qPrintable(QKeySequence(key).toString() + " did not reach every viewer"));
  }
}

void TestViewMenu::wireWithoutTubesSaysSo() {
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({crossing_, other_});
  // As a wire built with its samples only, when memory was short.
  SubViewer* bare = window.viewers[1];
  // The meshes are emptied in place, through a reference, and before the first grab, so both
  // pictures below are of the same bare wire. The other viewer keeps its tubes, which is why the
  // message must name other.cve alone.
  for (TubeMesh& tube : bare->wire.tubes) tube = TubeMesh{};
  const QImage lines = framebuffer(bare);
  window.tubesAction->trigger();
  QCOMPARE(window.statusText(), QStringLiteral("tubes are not available for other.cve"));
  // With no mesh to draw, the viewer must go on drawing its lines exactly as before the toggle.
  QVERIFY(framebuffer(bare) == lines);
  QVERIFY(framebuffer(window.viewers[0]) != QImage());
}

void TestViewMenu::snapshotOptionMatchesTheToggle_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QString>("toggle");  // object name of the window's action
  // Each row pairs the program's arguments with the toggle that should draw the same; an option
  // with a value, such as --color-by curve, takes two list items.
  QTest::newRow("tubes") << QStringList{"--tubes"} << "tubesAction";
  QTest::newRow("control points") << QStringList{"--control-points"} << "controlPointsAction";
  QTest::newRow("depth cue") << QStringList{"--depth-cue"} << "depthCueAction";
  QTest::newRow("color by curve") << QStringList{"--color-by", "curve"} << "curveColoringAction";
  QTest::newRow("color by direction") << QStringList{"--color-by", "direction"} << "directionColoringAction";
  QTest::newRow("labels") << QStringList{"--labels"} << "labelsAction";
}

void TestViewMenu::snapshotOptionMatchesTheToggle() {
  QFETCH(QStringList, options);
  QFETCH(QString, toggle);
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({crossing_});
  SubViewer* viewer = window.viewers.front();
  // The row's toggle name is looked up here and not among the window's children. A new row needs
  // an entry in this map too, since at() throws for a name it does not hold.
  const std::map<QString, QAction*> actions = {{"tubesAction", window.tubesAction},
                                               {"controlPointsAction", window.controlPointsAction},
                                               {"depthCueAction", window.depthCueAction},
                                               {"curveColoringAction", window.curveColoringAction},
                                               {"directionColoringAction", window.directionColoringAction},
                                               {"labelsAction", window.labelsAction}};
  // Without this picture a row would also pass if the toggle and the option both did nothing.
  const QImage plain = framebuffer(viewer);
  actions.at(toggle)->trigger();
  // The size of this picture is passed on as --size, so the two can be compared pixel by pixel.
  const QImage shown = framebuffer(viewer);
  QVERIFY2(shown != plain, "the toggle changed nothing");

  const QString image = dir_.filePath(QStringLiteral("snapshot.png"));
  // runProgram repeats a run that the sanitizers' leak checker broke on its own at exit.
  const ProgramRun snapshot = runProgram(
      QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
      options + QStringList{"--size", QString("%1x%2").arg(shown.width()).arg(shown.height()), "-o", image, crossing_},
      dir_.path());
  // Every row writes to the same path, so the run must have succeeded before the picture there is
  // taken as its own.
  QVERIFY2(!snapshot.crashed && snapshot.exitCode == 0, snapshot.err.constData());
  const QImage written = QImage(image).convertToFormat(QImage::Format_RGB32);
  // A picture that could not be read is empty and fails here. The loop below relies on equal
  // sizes, as it reads both images at the same coordinates.
  QCOMPARE(written.size(), shown.size());
  int differ = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) differ += shown.pixel(x, y) != written.pixel(x, y) ? 1 : 0;
  // No tolerance is allowed: PNG keeps the pixels exactly, so one differing pixel means the two
  // drew differently.
  QVERIFY2(differ == 0, qPrintable(QString("%1 pixels differ from the window's").arg(differ)));
}

// Next Page and Previous Page turn the pages of a grid too tall for the window; the status
// bar says which page is shown and which viewers it holds, counted from 1 as a person counts.
void TestViewMenu::pageLabelNamesTheViewersShown() {
  const int count = 29;
  groupViewer window;
  FdCapture out(1);
  // The same path 29 times still has to give 29 viewers, one for each mention, as the loop over
  // the pages indexes them all.
  window.loadFiles(QStringList(QVector<QString>(count, other_).toList()));
  out.finish();
  window.move(0, 0);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // The pages depend on the size the shown window gets, so their number is awaited before it is
  // read.
  QTRY_VERIFY_WITH_TIMEOUT(window.pageCount() > 1, 10000);
  QLabel* label = nullptr;
  for (QLabel* l : window.statusBar()->findChildren<QLabel*>())
    if (l->text().startsWith(QStringLiteral("page "))) label = l;
  QVERIFY(label != nullptr);
  const int pages = window.pageCount();
  for (int page = 0; page < pages; ++page) {
    QList<int> shown;
    // isHidden tells whether the viewer itself was hidden, whatever the state of its parents. With
    // the indexes 0 to 11 shown, the list would hold 1 to 12 and the label would have to say
    // viewers 1–12 of 29.
    for (int i = 0; i < count; ++i)
      if (!window.viewers[std::size_t(i)]->isHidden()) shown << i + 1;
    QVERIFY(!shown.isEmpty());
    QCOMPARE(label->text(), QStringLiteral("page %1 of %2: viewers %3\u2013%4 of %5")
                                .arg(page + 1)
                                .arg(pages)
                                .arg(shown.front())
                                .arg(shown.back())
                                .arg(count));
    // The last page must end at viewer 29, so none is left off the pages.
    if (page + 1 == pages) QCOMPARE(shown.back(), count);
    if (page + 1 < pages) window.nextPageAction->trigger();
  }
  // The loop does not turn the page after the last one, so this step starts there: with 3 pages
  // the label must now begin with "page 2 of 3:".
  window.previousPageAction->trigger();
  QVERIFY(label->text().startsWith(QStringLiteral("page %1 of %2:").arg(pages - 1).arg(pages)));
}

// Keys and Mouse shows this program's help (with the viewer library's key and mouse pages
// when there is a viewer, never its About page), and Escape closes it, from whichever of its
// widgets has the focus.
void TestViewMenu::helpWindowShowsThisProgramsHelpAndClosesOnEscape() {
  // The help is a bare text browser without a viewer and a tab widget with one. The caller's cast
  // tells which it was, and gives null as well when no help is shown.
  const auto shownHelp = [](const QWidget* window) -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != window && w->isVisible() && (qobject_cast<QTabWidget*>(w) || qobject_cast<QTextBrowser*>(w))) return w;
    return nullptr;
  };
  {
    // This window has no files loaded, hence no viewer, and is gone at the end of the block,
    // before the window with a viewer is made.
    groupViewer window;
    window.show();
    window.keysAndMouseAction->trigger();
    auto* browser = qobject_cast<QTextBrowser*>(shownHelp(&window));
    QVERIFY(browser != nullptr);
    QCOMPARE(browser->windowTitle(), QStringLiteral("Wire Viewer Help"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Escape: clear the pick")));
    QTest::keyClick(browser, Qt::Key_Escape);
    QVERIFY(!browser->isVisible());
  }
  groupViewer window;
  FdCapture out(1);
  window.loadFiles({crossing_});
  out.finish();
  QVERIFY(showAndSettle(window));
  for (int round = 0; round < 2; ++round) {  // shown again, it is the same
    window.keysAndMouseAction->trigger();
    auto* help = qobject_cast<QTabWidget*>(shownHelp(&window));
    QVERIFY(help != nullptr);
    QStringList pages;
    // Hidden tabs still count in count(), so they are skipped here. The ampersand that marks a
    // tab's keyboard shortcut is dropped from the name.
    for (int i = 0; i < help->count(); ++i)
      if (help->isTabVisible(i)) pages << help->tabText(i).remove(QLatin1Char('&'));
    QCOMPARE(pages, (QStringList{"Help", "Keyboard", "Mouse"}));
    auto* page = qobject_cast<QTextEdit*>(help->widget(0));
    QVERIFY(page != nullptr);
    QVERIFY(page->toPlainText().contains(QStringLiteral("Escape: clear the pick")));
    // The key goes to the page inside the tabs, not to the tab widget, so Escape has to work from
    // a child that has the focus.
    QTest::keyClick(help->currentWidget(), Qt::Key_Escape);
    QVERIFY(!help->isVisible());
  }
}

WIREVIEWER_GUI_TEST_MAIN(TestViewMenu)
#include "tst_view_menu.moc"
