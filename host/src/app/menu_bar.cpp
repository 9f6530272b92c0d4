#include "menu_bar.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>

namespace norvan {

void buildMenuBar(QMenuBar* bar, bool english, const std::function<void(const char*)>& runInPage,
                  const std::function<void()>& quit) {
  bar->clear();
  const auto tr = [english](const char* vi, const char* en) {
    return QString::fromUtf8(english ? en : vi);
  };
  QMenu* file = bar->addMenu(tr("&Tệp", "&File"));
  QAction* open = file->addAction(tr("Mở ảnh…", "Open images…"));
  open->setShortcut(QKeySequence::Open);
  QObject::connect(open, &QAction::triggered, bar, [runInPage] {
    runInPage("if(typeof window.__norvikOpenFiles==='function')window.__norvikOpenFiles();");
  });
  file->addSeparator();
  QAction* quitAction = file->addAction(tr("Thoát", "Quit"));
  quitAction->setShortcut(QKeySequence::Quit);
  QObject::connect(quitAction, &QAction::triggered, bar, quit);

  QMenu* help = bar->addMenu(tr("Trợ &giúp", "&Help"));
  QAction* update = help->addAction(tr("Kiểm tra cập nhật", "Check for updates"));
  QObject::connect(update, &QAction::triggered, bar, [runInPage] {
    runInPage("if(typeof window.__norvikCheckUpdate==='function')window.__norvikCheckUpdate();");
  });
}

}  // namespace norvan
