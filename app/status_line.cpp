#include "status_line.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QSizePolicy>

#include <algorithm>

namespace {

QString firstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
  // As wide as the bar gives, never wider: a long message must not widen the window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(1);
  setTextFormat(Qt::PlainText);
}

void StatusLine::setMessage(const QString& message) {
  message_ = message;
  setToolTip(message);
  showFitted();
}

bool StatusLine::fitsIn(int width) const {
  return !message_.contains(QLatin1Char('\n')) && fontMetrics().horizontalAdvance(message_) <= width;
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  showFitted();
}

void StatusLine::showFitted() {
  QString shown = firstLine(message_);
  // The lines after the first are in the tooltip; the ellipsis says there is more.
  if (shown.size() < message_.size()) shown += QStringLiteral(" \u2026");
  setText(fontMetrics().elidedText(shown, Qt::ElideRight, std::max(1, contentsRect().width())));
}
