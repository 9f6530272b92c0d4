#pragma once
#include <QObject>
#include <functional>
#include <vector>

class QTimer;
class QWebEnginePage;
class QWidget;

namespace norvan {

// Before the window goes away (closed, quit from the menu, restart, SIGTERM
// or SIGINT) the page is asked to write its session and the host waits for
// the answer, with the window hidden, at most `limitMs`. The page's own
// timer bounds the loss to one interval; this makes a normal close lose
// nothing. A page without the session hook (or one that does not answer) only
// costs the wait.
class SessionFlush : public QObject {
  Q_OBJECT
 public:
  SessionFlush(QWidget* window, QWebEnginePage* page, int limitMs = 10000,
               QObject* parent = nullptr);

  // Runs `next` once the page has written (at once when that already happened).
  void flushThen(std::function<void()> next);

 protected:
  // A close of the window (or a quit) waits for the write, then quits.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void poll();
  void finish();

  QWidget* window_;
  QWebEnginePage* page_;
  int limitMs_;
  QTimer* timer_;
  // Ends the wait even when the page never answers (a hung or crashed renderer).
  QTimer* deadline_;
  enum class State { Idle, Writing, Done } state_ = State::Idle;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace norvan
