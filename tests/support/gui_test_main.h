#pragma once

#include <QApplication>
#include <QtTest>

#include "loaded_modules.h"

// main() of a Qt Test program that shows widgets: Qt's own (non-native) dialogs, so tests can
// drive them under Xvfb, and the loaded modules kept once the tests ran, so LeakSanitizer can
// still name what the GL driver holds.
#define WIREVIEWER_GUI_TEST_MAIN(TestObject)                        \
  int main(int argc, char* argv[]) {                                \
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);        \
    QApplication app(argc, argv);                                   \
    app.setAttribute(Qt::AA_Use96Dpi, true);                        \
    TestObject test;                                                \
    QTEST_SET_MAIN_SOURCE_PATH                                      \
    const int result = QTest::qExec(&test, argc, argv);             \
    keepLoadedModules();                                            \
    return result;                                                  \
  }
