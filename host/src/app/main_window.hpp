#pragma once
#include <QMainWindow>
#include <functional>
#include <vector>

#include "core/drop_filter.hpp"

class QWebEngineView;
class QWebEnginePage;
class QWebEngineProfile;

namespace norvan {

// The one window, `main`: its whole client area is the web view. File drops
// on it are taken here, not given to the page.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(QWebEngineProfile* profile, QWidget* parent = nullptr);
  QWebEnginePage* page() const;
  QWebEngineView* view() const { return view_; }

  std::function<void(std::vector<DroppedFile>)> onFilesDropped;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWebEngineView* view_;
};

}  // namespace norvan
