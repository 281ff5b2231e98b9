#pragma once

#include <QApplication>
#include <QtTest>

#include "gl_driver_pin.h"

// main() of a Qt Test program that shows widgets: Qt's own (non-native) dialogs, so tests can
// drive them under Xvfb, and the GL driver pinned once the tests ran, so LeakSanitizer can
// still name what the driver holds.
#define WIREVIEWER_GUI_TEST_MAIN(TestObject)                        \
  int main(int argc, char* argv[]) {                                \
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);        \
    QApplication app(argc, argv);                                   \
    app.setAttribute(Qt::AA_Use96Dpi, true);                        \
    TestObject test;                                                \
    QTEST_SET_MAIN_SOURCE_PATH                                      \
    const int result = QTest::qExec(&test, argc, argv);             \
    pinLoadedGlDrivers();                                           \
    return result;                                                  \
  }
