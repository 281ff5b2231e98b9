#include <QApplication>

#include "group_viewer.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  groupViewer window;
  window.show();
  return app.exec();
}
