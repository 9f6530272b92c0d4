#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <QAction>
#include <QEventLoop>
#include <QMenuBar>
#include <QTimer>
#include <QWebEnginePage>

#include "app/main_window.hpp"
#include "app/menu_bar.hpp"
#include "core/app_state.hpp"

using namespace norvan;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile f(dir.path() + "/" + name);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return f.fileName();
}

// Delivers a drag-enter and a drop of `paths` to the widget the view renders into.
bool dropOn(QWidget* target, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  const QPointF at(50, 50);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace

TEST(MainWindow, TakesFileDropsAndPassesAcceptedImagesInOrder) {
  QWebEngineProfile profile;
  MainWindow window(&profile);
  EXPECT_EQ(window.objectName(), "main");
  EXPECT_EQ(window.windowTitle(), "Norvan");
  EXPECT_EQ(window.minimumSize(), QSize(1140, 640));
  window.show();
  window.view()->setHtml("<html><body>drop here</body></html>");
  QWidget* target = window.view()->focusProxy() ? window.view()->focusProxy() : window.view();

  QTemporaryDir dir;
  const QString jpg = writeFile(dir, "IMG_001.JPG", "jpeg-bytes");
  const QString tiff = writeFile(dir, "scan.TIFF", "tiff-bytes");
  const QString txt = writeFile(dir, "notes.txt", "text");
  std::vector<std::vector<DroppedFile>> events;
  window.onFilesDropped = [&](std::vector<DroppedFile> files) {
    events.push_back(std::move(files));
  };

  EXPECT_TRUE(dropOn(target, {jpg, tiff, txt}));
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].size(), 2u);
  EXPECT_EQ(events[0][0].name, "IMG_001.JPG");
  EXPECT_EQ(events[0][0].bytes, QByteArray("jpeg-bytes"));
  EXPECT_EQ(events[0][1].name, "scan.TIFF");

  // Nothing acceptable: the host still takes the drop (the page never sees
  // files), and the handler gets an empty list, which sends no event.
  const QString gif = writeFile(dir, "anim.gif", "gif");
  EXPECT_TRUE(dropOn(target, {gif, dir.path()}));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[1].empty());
}

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  tick.start(20);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  if (!done()) loop.exec();
  return done();
}

}  // namespace

TEST(MainWindow, MenuIsRebuiltPerLanguageAndRunsPageHooks) {
  QWebEngineProfile profile;
  MainWindow window(&profile);
  window.show();
  bool loaded = false;
  QObject::connect(window.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  window.view()->setHtml(
      "<html><head><title>t</title><script>window.setRating=function(n){document.title='rated '+n}"
      "</script></head><body></body></html>");
  ASSERT_TRUE(waitFor([&] { return loaded; }));

  AppState state("https://api.example.test", "http://127.0.0.1:8799");
  int quits = 0;
  MenuController menus(&window, PageReplies(window.page()), state,
                       {[](const QUrl&) { return std::optional<QString>(); }, [] {}, [] {},
                        [&] { ++quits; }, "https://site.example.test", "0.8.4"});
  const auto titles = [&] {
    QStringList out;
    for (QAction* a : window.menuBar()->actions()) out << a->text();
    return out;
  };
  menus.rebuild(true);
  EXPECT_EQ(titles(), (QStringList{"Norvan", "File", "Edit", "Image", "View", "Window", "Help"}));
  EXPECT_EQ(window.findChild<QAction*>("help_keys")->shortcut(), QKeySequence("Ctrl+/"));
  EXPECT_TRUE(window.findChild<QAction*>("rate_3")->shortcut().isEmpty());
  menus.rebuild(false);
  EXPECT_EQ(titles().at(1), "Tệp");
  EXPECT_EQ(window.findChildren<QMenuBar*>().size(), 1) << "the old bar is discarded";

  window.findChild<QAction*>("rate_3")->trigger();
  EXPECT_TRUE(waitFor([&] { return window.page()->title() == "rated 3"; }));
  window.findChild<QAction*>("zoom_in")->trigger();  // a missing hook does nothing
  window.findChild<QAction*>("win_max")->trigger();
  EXPECT_TRUE(waitFor([&] { return window.isMaximized(); }));
  window.findChild<QAction*>("win_max")->trigger();
  EXPECT_TRUE(waitFor([&] { return !window.isMaximized(); }));
}

int main(int argc, char** argv) {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
