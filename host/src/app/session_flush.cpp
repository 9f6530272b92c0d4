#include "session_flush.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>
#include <cstdio>

namespace norvan {
namespace {

constexpr int kPollMs = 50;

// runJavaScript cannot wait for a promise: the page's answer is left in a
// global that the host reads back. A page without the hook answers "none".
constexpr const char* kStart = R"JS((function () {
  var s = window.__norvikSession;
  if (!s || typeof s.ghiNgay !== 'function') return 'none';
  window.__norvanSessionFlush = 'writing';
  Promise.resolve().then(function () { return s.ghiNgay(); }).then(
    function (ok) { window.__norvanSessionFlush = ok ? 'written' : 'failed'; },
    function () { window.__norvanSessionFlush = 'failed'; });
  return 'writing';
})())JS";

constexpr const char* kRead = "window.__norvanSessionFlush || 'none'";

}  // namespace

SessionFlush::SessionFlush(QWidget* window, QWebEnginePage* page, int limitMs, QObject* parent)
    : QObject(parent),
      window_(window),
      page_(page),
      limitMs_(limitMs),
      timer_(new QTimer(this)),
      deadline_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &SessionFlush::poll);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, [this] {
    std::fprintf(stderr, "norvan: the page did not finish writing its session in %d ms\n",
                 limitMs_);
    finish();
  });
  window_->installEventFilter(this);
  // quit() (menu, restart, SIGTERM/SIGINT) reaches the application as a Quit event.
  qApp->installEventFilter(this);
}

void SessionFlush::flushThen(std::function<void()> next) {
  if (state_ == State::Done) {
    if (next) next();
    return;
  }
  if (next) waiting_.push_back(std::move(next));
  if (state_ == State::Writing) return;
  state_ = State::Writing;
  deadline_->start(limitMs_);
  window_->hide();
  // The page answers late or, when it is torn down first, with nothing: never into a gone host.
  page_->runJavaScript(QString::fromUtf8(kStart), [self = QPointer(this)](const QVariant& answer) {
    if (!self) return;
    if (answer.toString() != "writing") return self->finish();
    self->timer_->start(kPollMs);
  });
}

void SessionFlush::poll() {
  page_->runJavaScript(QString::fromUtf8(kRead), [self = QPointer(this)](const QVariant& answer) {
    if (!self) return;
    if (answer.toString() == "writing") return self->timer_->start(kPollMs);
    if (answer.toString() == "failed")
      std::fprintf(stderr, "norvan: the page could not write its session\n");
    self->finish();
  });
}

void SessionFlush::finish() {
  if (state_ == State::Done) return;
  state_ = State::Done;
  timer_->stop();
  deadline_->stop();
  auto next = std::move(waiting_);
  waiting_.clear();
  for (auto& fn : next) fn();
}

bool SessionFlush::eventFilter(QObject* watched, QEvent* event) {
  if (state_ == State::Done) return false;
  if (event->type() == QEvent::Quit && watched == qApp) {
    flushThen([] { QApplication::quit(); });
    return true;
  }
  if (event->type() == QEvent::Close && watched == window_) {
    event->ignore();
    // The window is hidden by now, and closing a hidden window would not end the application.
    flushThen([] { QApplication::quit(); });
    return true;
  }
  return false;
}

}  // namespace norvan
