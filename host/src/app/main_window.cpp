#include "main_window.hpp"

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace norvan {
namespace {

class StudioPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptAlert(const QUrl&, const QString& message) override {
    QMessageBox::information(QWebEngineView::forPage(this), QStringLiteral("Norvan"), message);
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
  const QStringList paths = localFiles(drop->mimeData());
  if (paths.isEmpty()) return false;
  drop->acceptProposedAction();
  if (type == QEvent::Drop && onFilesDropped) onFilesDropped(readDroppedImages(paths));
  return true;
}

}  // namespace norvan
