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

  // Called on the window's thread with what was read off it, once per drop.
  std::function<void(DropResult)> onFilesDropped;
  // Reads `paths` as a drop would (another start of the program hands its files over here).
  void takeFiles(const QStringList& paths);
  // Shows the window (also after Hide or minimise) and raises it.
  void bringForward();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWebEngineView* view_;
};

}  // namespace norvan
