#include "help_window.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTabWidget>
#include <QWidget>

namespace {

// Closes the window it watches on Escape; the window's widgets pass the key on to it.
class EscapeCloses : public QObject {
 public:
  explicit EscapeCloses(QWidget* window) : QObject(window), window_(window) { setObjectName(kName); }
  static constexpr const char* kName = "closeOnEscape";

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (!key || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    // Escape is this window's own key, before any shortcut of the application's.
    event->accept();
    if (event->type() == QEvent::KeyPress) window_->close();
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

void closeOnEscape(QWidget* window) {
  // Once: a help window is shown again and again.
  if (window == nullptr ||
      window->findChild<QObject*>(QLatin1String(EscapeCloses::kName), Qt::FindDirectChildrenOnly) != nullptr)
    return;
  window->installEventFilter(new EscapeCloses(window));
}

void showAsProgramHelp(QTabWidget* help) {
  if (help == nullptr) return;
  // The library fills its pages by their place on every showing, so the About page stays,
  // hidden.
  for (int i = 0; i < help->count(); ++i) {
    if (help->tabText(i).remove(QLatin1Char('&')) == QLatin1String("About")) help->setTabVisible(i, false);
  }
  closeOnEscape(help);
}
