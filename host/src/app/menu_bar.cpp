/*
 * Builds the window's menu bar from the menu model and carries out the chosen item. rebuild walks
 * menu::menuTree() recursively and turns each entry kind into an action: copy and paste go to the
 * web view's page, close and quit go to the window and the quit service, and plain items pass
 * their id to choose. choose asks menu::actionFor what the id means and then runs a page script,
 * opens a URL, calls a service or changes the window. Both return at once when the window is gone.
 */
#include "menu_bar.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/app_state.hpp"
#include "core/menu_model.hpp"

namespace norvan {

MenuController::MenuController(QMainWindow* window, PageReplies replies, const AppState& state,
                               Services services, QObject* parent)
    : QObject(parent),
      window_(window),
      replies_(replies),
      state_(state),
      services_(std::move(services)) {}

// A fresh bar is filled and swapped in whole, so switching language never leaves items of the old
// one behind.
void MenuController::rebuild(bool english) {
  if (!window_) return;
  auto* bar = new QMenuBar(window_);
  // Held in a std::function so the lambda can call itself for submenus; it captures by reference
  // and is used only within this call.
  const std::function<void(QMenu*, const std::vector<menu::Entry>&)> fill =
      [&](QMenu* into, const std::vector<menu::Entry>& entries) {
        for (const auto& entry : entries) {
          using menu::Kind;
          switch (entry.kind) {
            case Kind::Separator:
              into->addSeparator();
              break;
            case Kind::Submenu:
              fill(into->addMenu(entry.label(english)), entry.children);
              break;
            case Kind::StandardCopy:
            case Kind::StandardPaste: {
              // No shortcut: Ctrl+C and Ctrl+V belong to the page (settings copy and paste).
              const auto webAction =
                  entry.kind == Kind::StandardCopy ? QWebEnginePage::Copy : QWebEnginePage::Paste;
              QAction* action = into->addAction(entry.label(english));
              // The view is looked up when the item fires, not when the bar is built, so the
              // action reaches the view the window holds at that moment.
              connect(action, &QAction::triggered, this, [this, webAction] {
                if (auto* view = window_ ? window_->findChild<QWebEngineView*>() : nullptr)
                  view->page()->triggerAction(webAction);
              });
              break;
            }
            case Kind::StandardCloseWindow: {
              QAction* action = into->addAction(entry.label(english));
              action->setShortcut(QKeySequence::Close);
              connect(action, &QAction::triggered, this, [this] {
                if (window_) window_->close();
              });
              break;
            }
            case Kind::StandardQuit: {
              QAction* action = into->addAction(entry.label(english));
              action->setShortcut(QKeySequence::Quit);
              connect(action, &QAction::triggered, this, [this] { services_.quit(); });
              break;
            }
            case Kind::Item: {
              QAction* action = into->addAction(entry.label(english));
              action->setObjectName(entry.id);
              if (!entry.accelerator.isEmpty())
                action->setShortcut(QKeySequence(entry.accelerator));
              // Only the id is captured; choose works out what it means each time the item fires.
              connect(action, &QAction::triggered, this, [this, id = entry.id] { choose(id); });
              break;
            }
          }
        }
      };
  for (const auto& top : menu::menuTree())
    fill(bar->addMenu(english ? top.en : top.vi), top.entries);
  window_->setMenuBar(bar);  // deletes the previous bar
  english_ = english;
}

void MenuController::choose(const QString& id) {
  if (!window_) return;
  // The same id can yield a different action as the version, site base or the state's API base
  // change, because they are read at the moment of choosing.
  const menu::Action action =
      menu::actionFor(id, services_.version, services_.siteBase, state_.apiBase());
  using Type = menu::Action::Type;
  switch (action.type) {
    case Type::None:
      break;
    case Type::Script:
      // Scripts run only while the studio origin is shown; evaluate drops them otherwise.
      replies_.evaluate(action.script);
      break;
    case Type::ScriptThenUpdateCheck:
      replies_.evaluate(action.script);
      if (services_.startUpdateCheck) services_.startUpdateCheck();
      break;
    case Type::OpenUrl:
      // openUrl returns a message only on failure, which is then shown through a page script; an
      // empty optional means the browser took the URL.
      if (const auto failure = services_.openUrl(QUrl(action.url)))
        replies_.evaluate(menu::browserFailureScript(*failure));
      break;
    case Type::Restart:
      services_.restart();
      break;
    case Type::Hide:
      window_->hide();
      break;
    case Type::Minimise:
      window_->showMinimized();
      break;
    case Type::ToggleMaximise:
      window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
      break;
    case Type::ToggleFullScreen:
      window_->isFullScreen() ? window_->showNormal() : window_->showFullScreen();
      break;
  }
}

}  // namespace norvan
