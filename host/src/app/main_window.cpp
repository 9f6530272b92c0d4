#include "main_window.hpp"

#include "page_interface.hpp"

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace norvan {
namespace {

class StudioPage : public QWebEnginePage {
 public:
  StudioPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // The studio reads no local files through the web engine: its files come
    // through the host's facades, inside the user's folders.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  }

 protected:
  void javaScriptAlert(const QUrl&, const QString& message) override {
    QMessageBox::information(QWebEngineView::forPage(this), QStringLiteral("Norvan"), message);
  }
  // The window shows the studio and nothing else: the host's powers belong
  // to that origin. Outside pages open in the browser (mo_trang_ngoai).
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return !isMainFrame || isStudioOrigin(url);
  }
};

QStringList localFiles(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const auto& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

MainWindow::MainWindow(QWebEngineProfile* profile, QWidget* parent) : QMainWindow(parent) {
  setObjectName("main");
  setWindowTitle("Norvan");
  resize(1440, 900);
  setMinimumSize(1140, 640);
  view_ = new QWebEngineView(this);
  view_->setPage(new StudioPage(profile, view_));
  setCentralWidget(view_);
  // Drops land on the view's inner widgets; the application-wide filter sees
  // them first and keeps operating-system file drops away from the page.
  qApp->installEventFilter(this);
}

QWebEnginePage* MainWindow::page() const {
  return view_->page();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  // A drag that started in this window (the viewer's image, a thumbnail) is
  // the page's own business, never an import.
  if (auto* source = qobject_cast<QWidget*>(drop->source()); source && source->window() == this)
    return false;
  const QStringList paths = localFiles(drop->mimeData());
  if (paths.isEmpty()) return false;
  drop->acceptProposedAction();
  if (type == QEvent::Drop) takeFiles(paths);
  return true;
}

void MainWindow::bringForward() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::takeFiles(const QStringList& paths) {
  // Off the window's thread: a slow disk, a huge file or a special file
  // must not freeze the window. The results come back in drop order.
  // One reader thread, so drops arrive in the order they were made.
  static QThreadPool* readers = [] {
    auto* pool = new QThreadPool(qApp);
    pool->setMaxThreadCount(1);
    return pool;
  }();
  QPointer<MainWindow> self(this);
  readers->start([self, paths] {
    DropResult result = readDroppedImages(paths);
    QMetaObject::invokeMethod(
        qApp,
        [self, result = std::move(result)]() mutable {
          if (self && self->onFilesDropped) self->onFilesDropped(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace norvan
