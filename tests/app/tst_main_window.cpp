// The main window: its widget tree, menus and slots, the colour dialogs and the key handler.

#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "fd_capture.h"
#include "group_viewer.h"
#include "gui_test_main.h"
#include "sub_viewer.h"
#include "test_support.h"
#include "volume_menu.h"

using namespace testing_support;

namespace {

// Adds `n` empty viewers the way the loading slots place them.
void addViewers(groupViewer& window, int n) {
  // Viewers fill two columns row by row, so with n = 3 they land at (0,0), (0,1) and (1,0). The
  // grid is installed on a widget, so addWidget gives each viewer its parent and with it an owner.
  // The order in window.viewers matters: the colour tests take the last one pushed as the one that
  // changes.
  for (int i = 0; i < n; ++i) {
    auto* viewer = new SubViewer();
    window.viewers.push_back(viewer);
    window.grid->addWidget(viewer, i / 2, i % 2);
  }
}

}  // namespace

// The tests share no members: each builds its own groupViewer on the stack, so no viewer, colour
// or snapshot name carries over from one test or data row to the next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void startsEmpty();
  void widgetTree();
  void menus();
  void slotsInMetaObjectOrder();
  void actionsOpenTheirDialogs_data();
  void actionsOpenTheirDialogs();
  void newEntriesTitleTheirDialogsAsTheyAreNamed();
  void colourSlots_data();
  void colourSlots();
  void keyPressChangesNothing();
};

void MainWindowTest::cleanup() {
  QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() ||
              std::none_of(QApplication::topLevelWidgets().cbegin(),
                           QApplication::topLevelWidgets().cend(),
                           [](QWidget* w) { return w->isVisible(); }));
}

void MainWindowTest::startsEmpty() {
  groupViewer window;
  QVERIFY(window.viewers.empty());
  QVERIFY(window.propertyIds == nullptr);
  QVERIFY(window.groupSnapshotName.isEmpty());
  QCOMPARE(window.grid->count(), 0);
  QVERIFY(window.parentWidget() == nullptr);
  QVERIFY(window.windowTitle().isEmpty());
  QCOMPARE(window.size(), QSize(800, 600));
  // Compared with a plain QMainWindow instead of a fixed value, so the check follows whatever
  // flags Qt gives a main window by default.
  QCOMPARE(window.windowFlags(), QMainWindow().windowFlags());
}

void MainWindowTest::widgetTree() {
  groupViewer window;
  QWidget* central = window.centralWidget();
  QVERIFY(central);
  // An exact class name, where qobject_cast would also accept a subclass: putting a QWidget
  // subclass with its own meta-object here fails the test.
  QCOMPARE(QString::fromLatin1(central->metaObject()->className()), QStringLiteral("QWidget"));
  auto* box = qobject_cast<QHBoxLayout*>(central->layout());
  QVERIFY(box);
  QCOMPARE(box->count(), 1);
  QCOMPARE(box->stretch(0), 3);
  // An empty alignment lets the widget fill its whole cell; any alignment flag would hold it to
  // its size hint.
  QCOMPARE(box->itemAt(0)->alignment(), Qt::Alignment());
  QWidget* inner = box->itemAt(0)->widget();
  QVERIFY(inner);
  QCOMPARE(QString::fromLatin1(inner->metaObject()->className()), QStringLiteral("QWidget"));
  // QCOMPARE wants both sides of one type, hence the cast of the QGridLayout pointer to its base.
  QCOMPARE(inner->layout(), static_cast<QLayout*>(window.grid));
}

// The given menus and entries come first, unchanged; what was added follows them.
void MainWindowTest::menus() {
  groupViewer window;
  const QList<QAction*> menuActions = window.menuBar()->actions();
  // Guards the three indexed reads below, and leaves room for further menus after the given ones.
  QVERIFY(menuActions.size() >= 3);
  QCOMPARE(menuActions[0]->text(), QStringLiteral("&File"));
  QCOMPARE(menuActions[1]->text(), QStringLiteral("&Color"));
  QCOMPARE(menuActions[2]->text(), QStringLiteral("&View"));

  QMenu* file = menuActions[0]->menu();
  QMenu* colour = menuActions[1]->menu();
  QMenu* view = menuActions[2]->menu();
  QVERIFY(file && colour && view);
  // Separators are actions too, so they are dropped first; only the order of the real entries is
  // pinned, not how they are grouped.
  QList<QAction*> fileEntries = file->actions();
  fileEntries.erase(std::remove_if(fileEntries.begin(), fileEntries.end(),
                                   [](QAction* a) { return a->isSeparator(); }),
                    fileEntries.end());
  // The whole list is compared by pointer, so an entry added to, removed from or moved within the
  // File menu needs the same change here. Quit has to stay last.
  QCOMPARE(fileEntries, (QList<QAction*>{window.loadWireAction, window.loadGroupAction, window.openFilesAction,
                                         window.saveDissectionAction, window.loadDissectionAction,
                                         window.exportShownAction, window.openValuesAction, window.saveViewAction,
                                         window.loadViewAction, window.volumeMenu()->actions().openVolume,
                                         window.quitAction}));
  // Unlike the File menu, this one is compared unfiltered, so even a separator would fail it.
  QCOMPARE(colour->actions(),
           (QList<QAction*>{window.wireColorAction, window.backgroundColorAction}));
  QVERIFY(!view->actions().isEmpty());
  // Only the first entry of the View menu is pinned; others may follow in any order.
  QCOMPARE(view->actions().front(), window.fitViewAction);
  QCOMPARE(view, window.viewMenu);

  QCOMPARE(window.loadWireAction->text(), QStringLiteral("Load Wire"));
  QCOMPARE(window.loadGroupAction->text(), QString::fromUtf8("Load Curve Group\u2026"));
  QCOMPARE(window.openFilesAction->text(), QString::fromUtf8("Open Files\u2026"));
  QCOMPARE(window.quitAction->text(), QStringLiteral("Quit"));
  QCOMPARE(window.fitViewAction->text(), QStringLiteral("Fit View"));
  QCOMPARE(window.wireColorAction->text(), QStringLiteral("wire color"));
  QCOMPARE(window.backgroundColorAction->text(), QStringLiteral("background color"));
  QCOMPARE(window.loadWireAction->shortcut(), QKeySequence(QKeySequence::Open));
  QCOMPARE(window.quitAction->shortcut(), QKeySequence(QKeySequence::Quit));
  // A standard key can have no binding on some platform, and then the comparison above would pass
  // with two empty sequences. This makes sure there is a real shortcut.
  QVERIFY(!window.loadWireAction->shortcut().isEmpty());
  for (QAction* action : {window.wireColorAction, window.backgroundColorAction}) {
    QVERIFY(action->shortcut().isEmpty());
  }
}

void MainWindowTest::slotsInMetaObjectOrder() {
  const QMetaObject& meta = groupViewer::staticMetaObject;
  QCOMPARE(QByteArray(meta.superClass()->className()), QByteArray("QMainWindow"));
  const QList<QByteArray> expected{"callLoadGroups()", "callLoadWire()", "callWireColor()",
                                   "callBackgroundColor()",
                                   "curveParamsChanged(QtProperty*,QVariant)"};
  // Slots added later come after these five, so their indices stay.
  QVERIFY(meta.methodCount() - meta.methodOffset() >= expected.size());
  // methodOffset() is the index of the first method groupViewer adds to its base. moc numbers a
  // class's signals before its slots, so a signal declared in groupViewer would take index 0 and
  // push all five slots back, just as reordering their declarations would.
  for (int i = 0; i < expected.size(); ++i) {
    const QMetaMethod method = meta.method(meta.methodOffset() + i);
    QCOMPARE(method.methodSignature(), expected[i]);
    QCOMPARE(method.methodType(), QMetaMethod::Slot);
    QCOMPARE(method.access(), QMetaMethod::Private);
    QCOMPARE(meta.indexOfSlot(expected[i].constData()), meta.methodOffset() + i);
  }
  // The count includes inherited properties and the offset is where the class's own begin, so
  // equality means that groupViewer declares none. The same holds for the enumerators.
  QCOMPARE(meta.propertyCount(), meta.propertyOffset());
  QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
}

void MainWindowTest::actionsOpenTheirDialogs_data() {
  // An index into the array the test builds, since the actions exist only once a window does.
  QTest::addColumn<int>("action");
  QTest::addColumn<QString>("dialogClass");
  QTest::addColumn<QString>("title");
  QTest::newRow("Load Wire") << 0 << "QFileDialog" << "load wire";
  QTest::newRow("wire color") << 1 << "QColorDialog" << "wire color";
  QTest::newRow("background color") << 2 << "QColorDialog" << "background color";
}

// Each action reaches its slot: the slot's dialog comes up (and is cancelled).
void MainWindowTest::actionsOpenTheirDialogs() {
  QFETCH(int, action);
  QFETCH(QString, dialogClass);
  QFETCH(QString, title);
  groupViewer window;
  QAction* actions[] = {window.loadWireAction, window.wireColorAction,
                        window.backgroundColorAction};
  // The driver has to exist before trigger(): the dialog runs modally inside that call, and it is
  // the driver that cancels it.
  ModalDriver driver(cancel());
  actions[action]->trigger();
  QVERIFY(driver.seen().seen);
  QCOMPARE(driver.seen().className, dialogClass);
  QCOMPARE(driver.seen().title, title);
  // The file dialog has no parent, whereas the colour dialogs do, which colourSlots checks.
  if (dialogClass == QLatin1String("QFileDialog")) {
    QCOMPARE(driver.seen().nameFilters, QStringList{"*.cve"});
    QVERIFY(!driver.seen().hasParent);
  }
  QVERIFY(window.viewers.empty());
}

// The dialogs of the entries after the given ones are titled as their entries are named, in
// one casing; the given ones keep theirs (actionsOpenTheirDialogs).
void MainWindowTest::newEntriesTitleTheirDialogsAsTheyAreNamed() {
  QTemporaryDir dir;
  const QString wire = dir.filePath(QStringLiteral("wire.cve"));
  QVERIFY(writeFile(wire, curveText({4, 3})));
  groupViewer window;
  // Loading echoes the curve counts to standard output; the capture keeps them out of the test's
  // own output and its result is not needed.
  FdCapture out(1);
  window.loadFiles({wire});
  out.finish();
  const std::vector<std::pair<QAction*, QString>> entries{
      {window.openFilesAction, "Open Files"},
      {window.openValuesAction, "Open Values"},
      {window.saveViewAction, "Save View"},
      {window.loadViewAction, "Load View"},
      {window.saveDissectionAction, "Save Dissection"},
      {window.loadDissectionAction, "Load Dissection"},
      {window.exportShownAction, "Export Shown Curves"},
      {window.slabThicknessAction, "Slab Thickness"},
      {window.lengthWindowAction, "Length Window"},
      {window.valueColoringAction, "Color by Value"},
  };
  for (const auto& [action, title] : entries) {
    // A new driver for each entry, so seen() can't report the dialog of the entry before.
    ModalDriver driver(cancel());
    action->trigger();
    QVERIFY2(driver.seen().seen, qPrintable(title));
    QCOMPARE(driver.seen().title, title);
    // The menu text may end in an ellipsis that the title lacks: "Open Files…" is compared as
    // "Open Files". text() returns a copy, so the action keeps its label. A mnemonic ampersand in
    // the label would fail here.
    QCOMPARE(action->text().remove(QChar(0x2026)), title);
  }
}

void MainWindowTest::colourSlots_data() {
  QTest::addColumn<QByteArray>("slot");
  QTest::addColumn<int>("viewerCount");
  QTest::addColumn<bool>("accept");
  for (const QByteArray& slot : {QByteArray("callWireColor"), QByteArray("callBackgroundColor")}) {
    // With 0 viewers there is nothing to colour, with 1 the last viewer is also the first, and
    // with 3 there are others that must stay as they were. Two slots, three counts and two answers
    // make 12 rows.
    for (const int n : {0, 1, 3}) {
      for (const bool accept : {true, false}) {
        const QByteArray name = slot + ", " + QByteArray::number(n) + " viewers, " +
                                (accept ? "accepted" : "cancelled");
        QTest::newRow(name.constData()) << slot << n << accept;
      }
    }
  }
}

// The dialog opens with red over the window, with an alpha channel; an accepted colour lands
// in the last viewer only, which repaints at once; a cancelled dialog changes nothing.
void MainWindowTest::colourSlots() {
  QFETCH(QByteArray, slot);
  QFETCH(int, viewerCount);
  QFETCH(bool, accept);
  const bool wire = slot == "callWireColor";

  groupViewer window;
  addViewers(window, viewerCount);
  QVERIFY(showAndSettle(window));
  // Read only after the window has settled, because a viewer's wireColor may not be valid before
  // it has been shown.
  std::vector<std::pair<QColor, QColor>> before;
  for (SubViewer* viewer : window.viewers) before.emplace_back(viewer->wireColor, viewer->backColor);

  PaintCounter paints;
  for (SubViewer* viewer : window.viewers) paints.watch(viewer);
  // Lets the paints caused by showing the window run out before the dialog opens.
  QVERIFY(paints.waitUntilQuiet());

  // Four different components, so a swapped channel or a lost alpha would not compare equal.
  const QColor chosen(10, 200, 30, 128);
  // Out of the viewers' way before it is handled, so closing it exposes nothing of theirs.
  ModalDriver driver([&](QDialog* dialog) {
    dialog->move(window.frameGeometry().right() + 20, 0);
    // Moving the dialog can uncover viewers and make them repaint. Those paints are waited out and
    // then cleared, so what is counted from here on comes from closing the dialog and applying the
    // colour.
    paints.waitUntilQuiet();
    paints.reset();
    if (accept) {
      chooseColour(chosen)(dialog);
    } else {
      cancel()(dialog);
    }
  });
  // The slots are private, so they are called by name through the meta-object; the call returns
  // only after the driver has closed the dialog.
  QVERIFY(QMetaObject::invokeMethod(&window, slot.constData()));
  QVERIFY(driver.seen().seen);
  QCOMPARE(driver.seen().title, QString::fromLatin1(wire ? "wire color" : "background color"));
  QCOMPARE(driver.seen().initialColour, QColor(Qt::red));
  QVERIFY(driver.seen().showsAlpha);
  QVERIFY(driver.seen().hasParent);

  QVERIFY(paints.waitUntilQuiet());
  for (int i = 0; i < viewerCount; ++i) {
    SubViewer* viewer = window.viewers[i];
    // For 3 accepted viewers this is true at i = 2 only; for a cancelled dialog it is never true.
    const bool changed = accept && i == viewerCount - 1;
    // Reads as (changed && wire) ? chosen : before. Each slot must leave the other colour alone,
    // so even in the changed viewer one of the two lines expects the old value.
    QCOMPARE(viewer->wireColor, changed && wire ? chosen : before[i].first);
    QCOMPARE(viewer->backColor, changed && !wire ? chosen : before[i].second);
    if (changed) {
      // Any number of repaints will do, as Qt may merge or repeat them.
      QVERIFY(paints.count(viewer) > 0);
    } else {
      QVERIFY(paints.untouched(viewer));
    }
  }
  QCOMPARE(int(window.viewers.size()), viewerCount);
}

void MainWindowTest::keyPressChangesNothing() {
  groupViewer window;
  addViewers(window, 2);
  QVERIFY(showAndSettle(window));
  const QRect geometry = window.geometry();
  const QColor wire = window.viewers.back()->wireColor;

  for (const int key : {int(Qt::Key_Escape), int(Qt::Key_A), int(Qt::Key_Return), int(Qt::Key_F)}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Sent straight to the window and handled before the call returns, so keyboard focus plays no
    // part and no viewer gets the key first.
    QApplication::sendEvent(&window, &press);
    // The base handler would ignore the event and let it travel on; this one ends it here.
    QVERIFY(press.isAccepted());
  }
  // Gives a close or resize that a key might have queued time to take effect before the checks.
  QTest::qWait(50);
  QVERIFY(window.isVisible());
  QCOMPARE(window.geometry(), geometry);
  QCOMPARE(int(window.viewers.size()), 2);
  QCOMPARE(window.viewers.back()->wireColor, wire);
}

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class is complete.
WIREVIEWER_GUI_TEST_MAIN(MainWindowTest)

#include "tst_main_window.moc"
