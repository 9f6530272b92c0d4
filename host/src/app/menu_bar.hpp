#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

#include "page_interface.hpp"

class QMainWindow;

namespace norvan {

class AppState;

// Builds the application menu from the menu model and carries out the chosen
// items: page hooks by guarded scripts, window actions, browser pages.
class MenuController : public QObject {
  Q_OBJECT
 public:
  struct Services {
    std::function<std::optional<QString>(const QUrl&)> openUrl;
    std::function<void()> startUpdateCheck;
    std::function<void()> restart;
    std::function<void()> quit;
    QString siteBase;
    QString version;
  };
  MenuController(QMainWindow* window, PageReplies replies, const AppState& state, Services services,
                 QObject* parent = nullptr);

  // Builds the whole bar in the language asked for and installs it; the old bar goes.
  void rebuild(bool english);
  void choose(const QString& id);
  // The language of the bar last built; the page asks for its own base language.
  bool english() const { return english_; }

 private:
  QPointer<QMainWindow> window_;
  PageReplies replies_;
  const AppState& state_;
  Services services_;
  bool english_ = false;
};

}  // namespace norvan
