// The curve-parameter hook: a "Curve.LineColor" change recolours and repaints every viewer;
// anything else changes nothing.

#include <QBrush>
#include <QGridLayout>
#include <QPoint>
#include <QtTest>

#include <map>
#include <vector>

#include "group_viewer.h"
#include "gui_test_main.h"
#include "property_id_holder.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Handles are only compared, never dereferenced, so any distinct addresses serve.
int handleObjects[3];
// The index must be 0, 1 or 2. The same index gives the same address on every call, so a handle
// registered with the holder is found again by a later call.
QtProperty* handle(int i) { return reinterpret_cast<QtProperty*>(&handleObjects[i]); }

// A window with three shown viewers that have drawn once, watched for paint events.
struct Fixture {
  groupViewer window;
  PropertyIdHolder holder;
  PaintCounter paints;

  // Returns false instead of using QVERIFY, which would only leave this helper; the caller wraps
  // the call in QVERIFY so that its own test stops. With a count of 0 both loops do nothing and
  // only the window is shown.
  bool setUp(int viewerCount) {
    for (int i = 0; i < viewerCount; ++i) {
      auto* viewer = new SubViewer();
      window.viewers.push_back(viewer);
      // Two columns, filled row by row: viewer 2 goes to row 2 / 2 = 1, column 2 % 2 = 0.
      window.grid->addWidget(viewer, i / 2, i % 2);
    }
    window.move(0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    for (SubViewer* viewer : window.viewers) {
      // A valid wireColor serves as the sign that the viewer has drawn; each viewer gets up to 5
      // seconds for it.
      if (!QTest::qWaitFor([viewer] { return viewer->wireColor.isValid(); }, 5000)) return false;
      paints.watch(viewer);
    }
    // Paints still pending from showing the window must be over before the counts are reset, or
    // they would be taken for an effect of the change under test.
    if (!paints.waitUntilQuiet()) return false;
    paints.reset();
    return true;
  }

  // Calls the slot by name through the meta-object system. The result says only whether a slot
  // with these argument types was found and called, not whether it accepted the change. Window and
  // test share a thread, so the slot has finished when this returns.
  bool change(QtProperty* prop, const QVariant& value) {
    return QMetaObject::invokeMethod(&window, "curveParamsChanged", Q_ARG(QtProperty*, prop),
                                     Q_ARG(QVariant, value));
  }

  // No viewer changed colour and none was repainted.
  void expectUntouched() {
    // A repaint may be requested now and delivered later, so waiting first gives an unwanted one
    // time to be counted. A failed check here leaves only this helper, so callers use it as a last
    // or independent step.
    QVERIFY(paints.waitUntilQuiet());
    for (SubViewer* viewer : window.viewers) {
      // Opaque black on opaque white is the state after setUp. The tests that end here send green,
      // so a wrongly accepted change would show.
      QCOMPARE(viewer->wireColor, QColor(0, 0, 0, 255));
      QCOMPARE(viewer->backColor, QColor(255, 255, 255, 255));
      QVERIFY(paints.untouched(viewer));
    }
  }
};

}  // namespace

// Stands in for a property manager: its value-changed notification has the shape of
// QtVariantPropertyManager::valueChanged.
class FakePropertyManager : public QObject {
  Q_OBJECT

 signals:
  void valueChanged(QtProperty* property, const QVariant& value);
};

class PropertyHookTest : public QObject {
  Q_OBJECT

 private slots:
  void holderLookupNeverInserts();
  void nullHolderChangesNothing();
  void idMustMatchExactly_data();
  void idMustMatchExactly();
  void unknownHandleChangesNothing();
  void noViewers();
  void colourReachesEveryViewer_data();
  void colourReachesEveryViewer();
  void panelConnectsByName();
};

void PropertyHookTest::holderLookupNeverInserts() {
  PropertyIdHolder holder;
  holder.setPropertyId(handle(0), "Curve.LineColor");
  QCOMPARE(holder.propertyId(handle(0)), QByteArray("Curve.LineColor"));
  QCOMPARE(holder.propertyId(handle(1)), QByteArray());
  // Still one entry after looking up an unknown handle, where a lookup by std::map's operator[]
  // would have added an empty one.
  QCOMPARE(holder.ids().size(), std::size_t(1));
  QByteArray copy = holder.propertyId(handle(0));
  copy[0] = 'X';  // a copy: the map's id stays as it was
  QCOMPARE(holder.propertyId(handle(0)), QByteArray("Curve.LineColor"));
}

void PropertyHookTest::nullHolderChangesNothing() {
  Fixture f;
  QVERIFY(f.setUp(3));
  QVERIFY(f.window.propertyIds == nullptr);
  QVERIFY(f.change(handle(0), QColor(Qt::green)));
  QVERIFY(f.change(nullptr, QColor(Qt::green)));
  f.expectUntouched();
}

void PropertyHookTest::idMustMatchExactly_data() {
  QTest::addColumn<QByteArray>("id");
  QTest::newRow("lower case") << QByteArray("curve.linecolor");
  QTest::newRow("trailing space") << QByteArray("Curve.LineColor ");
  QTest::newRow("one short") << QByteArray("Curve.LineColo");
  QTest::newRow("other id") << QByteArray("Curve.LineWidth");
  QTest::newRow("empty id") << QByteArray("");
  // The explicit length of 16 is the 15 characters of the id plus the nul. A comparison that
  // stopped at the nul would wrongly accept this row.
  QTest::newRow("embedded nul") << QByteArray("Curve.LineColor\0", 16);
}

void PropertyHookTest::idMustMatchExactly() {
  QFETCH(QByteArray, id);
  Fixture f;
  QVERIFY(f.setUp(3));
  // The handle that changes is a registered one, so the lookup succeeds and only the comparison of
  // ids can reject the change.
  f.holder.setPropertyId(handle(0), id);
  f.window.propertyIds = &f.holder;
  QVERIFY(f.change(handle(0), QColor(Qt::green)));
  f.expectUntouched();
}

void PropertyHookTest::unknownHandleChangesNothing() {
  Fixture f;
  QVERIFY(f.setUp(2));
  f.holder.setPropertyId(handle(0), "Curve.LineColor");
  f.holder.setPropertyId(handle(2), "Curve.Other");
  // A copy, not a reference, so the comparison at the end can detect an entry added, removed or
  // altered by the lookups.
  const auto before = f.holder.ids();
  f.window.propertyIds = &f.holder;
  QVERIFY(f.change(handle(1), QColor(Qt::green)));
  QVERIFY(f.change(nullptr, QColor(Qt::green)));
  f.expectUntouched();
  QVERIFY(f.holder.ids() == before);
}

void PropertyHookTest::noViewers() {
  Fixture f;
  QVERIFY(f.setUp(0));
  f.holder.setPropertyId(handle(0), "Curve.LineColor");
  f.window.propertyIds = &f.holder;
  QVERIFY(f.change(handle(0), QColor(Qt::green)));
  QVERIFY(f.window.viewers.empty());
  QCOMPARE(f.holder.ids().size(), std::size_t(1));
}

void PropertyHookTest::colourReachesEveryViewer_data() {
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QColor>("expected");
  // An alpha of 40 shows that transparency survives the conversion.
  QTest::newRow("colour") << QVariant(QColor(10, 20, 30, 40)) << QColor(10, 20, 30, 40);
  QTest::newRow("colour name string") << QVariant(QStringLiteral("#00ff00")) << QColor(0, 255, 0);
  QTest::newRow("colour name bytes") << QVariant(QByteArray("#0000ff")) << QColor(0, 0, 255);
  QTest::newRow("brush") << QVariant(QBrush(QColor(1, 2, 3))) << QColor(1, 2, 3);
  QTest::newRow("point") << QVariant(QPoint(1, 2)) << QColor();
  QTest::newRow("int list") << QVariant(QVariantList{255, 0, 0}) << QColor();
  // The number looks like a packed red, but QVariant has no conversion from int to QColor, so the
  // expected colour is invalid.
  QTest::newRow("int") << QVariant(0xff0000) << QColor();
  QTest::newRow("not a colour name") << QVariant(QStringLiteral("no such colour")) << QColor();
  QTest::newRow("null variant") << QVariant() << QColor();
}

// Every viewer takes the converted colour (invalid when there is none) and is scheduled for
// a repaint, which comes from the event loop and not inside the call.
void PropertyHookTest::colourReachesEveryViewer() {
  QFETCH(QVariant, value);
  QFETCH(QColor, expected);
  Fixture f;
  QVERIFY(f.setUp(3));
  f.holder.setPropertyId(handle(0), "Curve.LineColor");
  // A second entry whose id differs only in case; it is never changed and must still be there at
  // the end.
  f.holder.setPropertyId(handle(1), "curve.linecolor");
  f.window.propertyIds = &f.holder;

  QVERIFY(f.change(handle(0), value));
  for (SubViewer* viewer : f.window.viewers) {
    // Validity is compared first because several rows expect no colour at all. Viewers start with
    // a valid black, so an invalid wireColor proves that the hook reached them in those rows too.
    QCOMPARE(viewer->wireColor.isValid(), expected.isValid());
    if (expected.isValid()) QCOMPARE(viewer->wireColor, expected);
    QCOMPARE(viewer->backColor, QColor(255, 255, 255, 255));
    // Nothing has run the event loop since the call, so a paint counted here would have happened
    // inside the slot.
    QVERIFY(f.paints.untouched(viewer));
  }
  // QTRY_VERIFY runs the event loop until the paint arrives. At least one is asked for, not an
  // exact number, since Qt may merge or add repaints.
  for (SubViewer* viewer : f.window.viewers) QTRY_VERIFY(f.paints.count(viewer) >= 1);
  QCOMPARE(f.holder.ids().size(), std::size_t(2));
}

// A panel reaches the hook by the slot's signature alone, as a property browser would.
void PropertyHookTest::panelConnectsByName() {
  Fixture f;
  QVERIFY(f.setUp(2));
  f.holder.setPropertyId(handle(2), "Curve.LineColor");
  f.window.propertyIds = &f.holder;
  FakePropertyManager manager;
  // Qt normalises signatures, so a const QVariant& parameter matches the plain QVariant written
  // here. A mismatch is found only at run time, as a failed connect.
  QVERIFY(QObject::connect(&manager, SIGNAL(valueChanged(QtProperty*, QVariant)), &f.window,
                           SLOT(curveParamsChanged(QtProperty*, QVariant))));
  emit manager.valueChanged(handle(2), QColor(200, 100, 50));
  // Sender and receiver live in one thread, so the slot ran during the emit and the colours can be
  // compared without waiting; only the repaints need the event loop.
  for (SubViewer* viewer : f.window.viewers) QCOMPARE(viewer->wireColor, QColor(200, 100, 50));
  for (SubViewer* viewer : f.window.viewers) QTRY_VERIFY(f.paints.count(viewer) >= 1);
}

WIREVIEWER_GUI_TEST_MAIN(PropertyHookTest)

#include "tst_property_hook.moc"
