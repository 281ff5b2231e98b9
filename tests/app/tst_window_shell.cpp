// The window as a person meets it: the Help menu after the others, a status line that stays
// under passing messages and shows a long message's first line, Escape that clears a pick
// instead of quitting, Ctrl+Q that quits, and no state file left in the current folder.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "grid_pages.h"
#include "group_viewer.h"
#include "volume_menu.h"
#include "gui_test_main.h"
#include "key_typing.h"
#include "status_line.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

QStringList menuTitles(const QMenuBar* bar) {
  QStringList titles;
  for (const QAction* action : bar->actions()) titles << action->text();
  return titles;
}

StatusLine* statusLineOf(groupViewer& window) { return window.statusBar()->findChild<StatusLine*>(); }

// Pixels of the status bar darker than its background: its text as drawn.
int darkPixels(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++count;
  return count;
}

// The visible top-level windows other than `window`.
QList<QWidget*> otherWindows(const QWidget* window) {
  QList<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window && w->isVisible()) shown << w;
  return shown;
}

}  // namespace

class WindowShellTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void helpMenuComesLast();
  void keysAndMouseOpensTheHelpWindow();
  void aboutNamesTheVersion();
  void statusStaysUnderPassingMessages();
  void longStatusShowsItsFirstLine_data();
  void longStatusShowsItsFirstLine();
  void escapeClearsThePickAndCtrlQQuits();
  void noStateFileInTheCurrentFolder();
  void largeGridShowsAPageOfRowsAtATime();

 private:
  QTemporaryDir dir_;
  QString wire_;
};

void WindowShellTest::initTestCase() {
  QVERIFY(dir_.isValid());
  wire_ = dir_.filePath(QStringLiteral("wire.cve"));
  QVERIFY(writeFile(wire_, curveText({6, 5})));
}

void WindowShellTest::cleanup() {
  for (QWidget* w : QApplication::topLevelWidgets()) w->close();
}

// New menus go between the others and Help: Help stays last.
void WindowShellTest::helpMenuComesLast() {
  groupViewer window;
  QCOMPARE(menuTitles(window.menuBar()), (QStringList{"&File", "&Color", "&View", "&Dissection", "&Volume", "&Help"}));
  QCOMPARE(window.menuBar()->actions().back(), window.helpMenu->menuAction());
  // The given entries, then About Data.
  QCOMPARE(window.helpMenu->actions(), (QList<QAction*>{window.keysAndMouseAction, window.aboutAction,
                                                         window.volumeMenu()->actions().aboutData}));
  QCOMPARE(window.keysAndMouseAction->text(), QStringLiteral("Keys and Mouse"));
  QCOMPARE(window.aboutAction->text(), QStringLiteral("About"));
  QMenu later(QStringLiteral("Later"));
  window.menuBar()->insertMenu(window.helpMenu->menuAction(), &later);
  QCOMPARE(menuTitles(window.menuBar()), (QStringList{"&File", "&Color", "&View", "&Dissection", "&Volume", "Later", "&Help"}));
}

void WindowShellTest::keysAndMouseOpensTheHelpWindow() {
  // With no viewer: this program's help on its own.
  {
    groupViewer window;
    QVERIFY(showAndSettle(window));
    window.keysAndMouseAction->trigger();
    const QList<QWidget*> shown = otherWindows(&window);
    QCOMPARE(shown.size(), 1);
    auto* browser = qobject_cast<QTextBrowser*>(shown.front());
    QVERIFY(browser != nullptr);
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Escape: clear the pick")));
  }
  // With viewers: the viewer library's help window, with its key and mouse tabs.
  groupViewer window;
  window.loadFiles({wire_});
  QVERIFY(showAndSettle(window));
  window.keysAndMouseAction->trigger();
  const QList<QWidget*> shown = otherWindows(&window);
  QCOMPARE(shown.size(), 1);
  auto* help = qobject_cast<QTabWidget*>(shown.front());
  QVERIFY(help != nullptr);
  QVERIFY(help->count() >= 3);
  auto* page = qobject_cast<QTextEdit*>(help->widget(0));
  QVERIFY(page != nullptr);
  QVERIFY(page->toPlainText().contains(QStringLiteral("Escape: clear the pick")));
}

void WindowShellTest::aboutNamesTheVersion() {
  groupViewer window;
  QVERIFY(showAndSettle(window));
  QString text;
  ModalDriver driver([&text](QDialog* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) text = box->text();
    dialog->accept();
  });
  window.aboutAction->trigger();
  QVERIFY(driver.seen().seen);
  QCOMPARE(driver.seen().title, QStringLiteral("About Wire Viewer"));
  QVERIFY2(text.contains(QStringLiteral("Wire Viewer " WIREVIEWER_VERSION)), qPrintable(text));
  QVERIFY2(text.contains(QString::fromLatin1(qVersion())), qPrintable(text));
}

// A menu hover sends an empty status tip, and clearing a pick clears the passing message:
// neither takes the load's summary away.
void WindowShellTest::statusStaysUnderPassingMessages() {
  groupViewer window;
  window.loadFiles({wire_});
  QVERIFY(showAndSettle(window));
  const QString summary = window.statusText();
  QVERIFY2(summary.startsWith(QStringLiteral("wire.cve: 2 curves, 11 points")), qPrintable(summary));
  StatusLine* line = statusLineOf(window);
  QVERIFY(line != nullptr);
  const int drawn = darkPixels(window.statusBar());
  QVERIFY(drawn > 0);

  QStatusTipEvent hover{QString()};
  QApplication::sendEvent(&window, &hover);
  QCOMPARE(window.statusBar()->currentMessage(), QString());
  QCOMPARE(window.statusText(), summary);
  QVERIFY(line->isVisible());
  QCOMPARE(line->text(), summary);
  QCOMPARE(darkPixels(window.statusBar()), drawn);

  // A pick shows in its place and, cleared, gives the summary back.
  SubViewer* viewer = window.viewers.front();
  viewer->selection = WireSelection{1, 0};
  window.statusBar()->showMessage(QStringLiteral("wire.cve: curve 2 of 2"));
  QVERIFY(!line->isVisible());
  viewer->clearPick();
  QCOMPARE(viewer->selection.curve, -1);
  QCOMPARE(window.statusBar()->currentMessage(), QString());
  QVERIFY(line->isVisible());
  QCOMPARE(line->text(), summary);
}

void WindowShellTest::longStatusShowsItsFirstLine_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shownStart");  // the line's text starts so
  QTest::addColumn<bool>("cut");            // and ends in an ellipsis; the whole message on standard error
  const QString word = QStringLiteral("streamline ");
  QTest::newRow("short") << "set.trk: 120 curves" << "set.trk: 120 curves" << false;
  QTest::newRow("two lines") << "first line\nsecond line" << "first line" << true;
  QTest::newRow("wider than the window") << "wide.trk: " + word.repeated(200) << "wide.trk: streamline" << true;
}

void WindowShellTest::longStatusShowsItsFirstLine() {
  QFETCH(QString, message);
  QFETCH(QString, shownStart);
  QFETCH(bool, cut);
  groupViewer window;
  QVERIFY(showAndSettle(window));
  FdCapture err(2);
  window.showStatus(message);
  const QByteArray printed = err.finish();
  StatusLine* line = statusLineOf(window);
  QVERIFY(line != nullptr);
  QCOMPARE(window.statusText(), message);
  QCOMPARE(line->toolTip(), message);
  QVERIFY2(line->text().startsWith(shownStart), qPrintable(line->text()));
  QVERIFY(!line->text().contains(QLatin1Char('\n')));
  QCOMPARE(line->text().endsWith(QChar(0x2026)), cut);
  QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
  QCOMPARE(printed, cut ? "wire-viewer: " + message.toUtf8() + "\n" : QByteArray());
}

// Escape used to close every window at once, the loaded set with it.
void WindowShellTest::escapeClearsThePickAndCtrlQQuits() {
  groupViewer window;
  window.loadFiles({wire_});
  QVERIFY(showAndSettle(window));
  SubViewer* viewer = window.viewers.front();
  viewer->selection = WireSelection{0, 2};
  QVERIFY(typeKey(viewer, Qt::Key_Escape));
  QCoreApplication::processEvents();
  QVERIFY(window.isVisible());
  QCOMPARE(window.viewers.size(), std::size_t{1});
  QCOMPARE(viewer->selection.curve, -1);
  QCOMPARE(viewer->selection.point, -1);
  // A second Escape, with nothing picked, changes nothing either.
  QVERIFY(typeKey(viewer, Qt::Key_Escape));
  QCoreApplication::processEvents();
  QVERIFY(window.isVisible());

  QVERIFY(typeKey(viewer, Qt::Key_Q, Qt::ControlModifier));
  QVERIFY(QTest::qWaitFor([&window] { return !window.isVisible(); }, 20000));
}

void WindowShellTest::noStateFileInTheCurrentFolder() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString before = QDir::currentPath();
  QVERIFY(QDir::setCurrent(folder.path()));
  {
    groupViewer window;
    window.loadFiles({wire_});
    QVERIFY(showAndSettle(window));
    QVERIFY(window.viewers.front()->stateFileName().isEmpty());
    QTest::keyClick(window.viewers.front(), Qt::Key_Escape);
    // What the viewer library does for every viewer on its way out.
    window.viewers.front()->saveStateToFile();
    window.close();
  }
  QVERIFY(QDir::setCurrent(before));
  QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A grid of hundreds of viewers once shrank them to nothing; now no viewer is lower than
// kMinViewerHeight, and the rows that do not fit are on further pages.
void WindowShellTest::largeGridShowsAPageOfRowsAtATime() {
  QStringList paths;
  for (int i = 0; i < 30; ++i) paths << wire_;
  groupViewer window;
  FdCapture out(1);
  window.loadFiles(paths);
  out.finish();
  window.move(0, 0);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const auto shownIndices = [&window] {
    QList<int> shown;
    for (std::size_t i = 0; i < window.viewers.size(); ++i)
      if (!window.viewers[i]->isHidden()) shown << int(i);
    return shown;
  };
  const auto drawnAndHighEnough = [&window] {
    for (SubViewer* viewer : window.viewers) {
      if (viewer->isHidden()) continue;
      // Drawn once (init has run) and laid out.
      if (!QTest::qWaitFor([viewer] { return viewer->wireColor.isValid() && viewer->height() >= kMinViewerHeight; },
                           5000))
        return false;
    }
    return true;
  };
  QVERIFY(window.pageCount() > 1);
  QCOMPARE(window.currentPage(), 0);
  const int perPage = shownIndices().size();
  QVERIFY(perPage >= 2 && perPage % 2 == 0);
  QCOMPARE(window.pageCount(), (30 + perPage - 1) / perPage);
  QCOMPARE(shownIndices().front(), 0);
  QVERIFY(drawnAndHighEnough());
  QVERIFY(!window.previousPageAction->isEnabled());
  QVERIFY(window.nextPageAction->isEnabled());

  // A colour chosen for the last viewer, never drawn yet, shows its page and holds: its init
  // (with the default colours) has run before.
  QVERIFY(!window.viewers.back()->wireColor.isValid());
  {
    ModalDriver driver(chooseColour(QColor(0, 160, 0)));
    window.wireColorAction->trigger();
    QVERIFY(driver.seen().seen);
  }
  QCOMPARE(window.currentPage(), window.pageCount() - 1);
  QVERIFY(drawnAndHighEnough());
  // Drawn once more, now on its page: the colour chosen is the one it draws with.
  window.viewers.back()->grabFramebuffer();
  QCOMPARE(window.viewers.back()->wireColor, QColor(0, 160, 0));
  window.showPageOf(0);
  QCOMPARE(window.currentPage(), 0);

  // Page Down in a viewer, as the View menu's Next Page.
  QVERIFY(typeKey(window.viewers.front(), Qt::Key_PageDown));
  QCOMPARE(window.currentPage(), 1);
  QCOMPARE(shownIndices().front(), perPage);
  QCOMPARE(shownIndices().size(), std::min(perPage, 30 - perPage));
  QVERIFY(drawnAndHighEnough());
  bool labelled = false;
  for (QLabel* l : window.statusBar()->findChildren<QLabel*>()) {
    if (l->isVisible() && l->text() == QStringLiteral("page 2 of %1: viewers %2\u2013%3 of 30")
                                           .arg(window.pageCount())
                                           .arg(perPage + 1)
                                           .arg(std::min(2 * perPage, 30)))
      labelled = true;
  }
  QVERIFY(labelled);
  while (window.nextPageAction->isEnabled()) window.nextPageAction->trigger();
  QCOMPARE(window.currentPage(), window.pageCount() - 1);
  QCOMPARE(shownIndices().back(), 29);
  window.previousPageAction->trigger();
  QCOMPARE(window.currentPage(), window.pageCount() - 2);

  // A taller window holds more rows a page, and keeps the first viewer shown in sight.
  const int firstShown = shownIndices().front();
  window.resize(800, 1150);
  QVERIFY(QTest::qWaitFor([&] { return shownIndices().size() > perPage; }, 2000));
  QVERIFY(shownIndices().contains(firstShown));
  QVERIFY(drawnAndHighEnough());

  // A small group is one page, all of it shown, as before.
  FdCapture again(1);
  window.loadFiles({wire_, wire_, wire_, wire_});
  again.finish();
  QCOMPARE(window.pageCount(), 1);
  QCOMPARE(shownIndices(), (QList<int>{0, 1, 2, 3}));
  QVERIFY(!window.nextPageAction->isEnabled());
  QVERIFY(!window.previousPageAction->isEnabled());
}

WIREVIEWER_GUI_TEST_MAIN(WindowShellTest)

#include "tst_window_shell.moc"
