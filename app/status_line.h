#pragma once

#include <QLabel>
#include <QString>

class QResizeEvent;

// The window's lasting status: what the last load brought, kept in the status bar under the
// passing messages (menu hints, a pick), which hide it only while they show. It shows the
// message's first line, cut with an ellipsis to the width it has; the whole message is its
// tooltip.
class StatusLine : public QLabel {
  // A meta-object of its own, so findChild<StatusLine*> tells it from the status bar's other labels.
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  void setMessage(const QString& message);
  // The whole message, as given.
  QString message() const { return message_; }
  // True when the message shows whole in `width` pixels: one line, not wider.
  bool fitsIn(int width) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showFitted();
  QString message_;
};
