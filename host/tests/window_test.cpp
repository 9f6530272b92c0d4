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
#include <QJsonArray>
#include <QMenuBar>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "app/host_interface.hpp"
#include "app/main_window.hpp"
#include "app/menu_bar.hpp"
#include "app/update_check.hpp"
#include "core/app_state.hpp"
#include "core/js_literal.hpp"
#include "core/menu_model.hpp"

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

// The value of `script` in the page's main world.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  waitFor([&] { return done; });
  return result;
}

bool loadHtml(MainWindow& window, const QString& html) {
  bool loaded = false;
  const auto connection =
      QObject::connect(window.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  window.view()->setHtml(html, QUrl("https://page.example.test/"));
  const bool ok = waitFor([&] { return loaded; });
  QObject::disconnect(connection);
  return ok;
}

}  // namespace

TEST(MainWindow, MenuIsRebuiltPerLanguageAndRunsPageHooks) {
  QWebEngineProfile profile;
  MainWindow window(&profile);
  window.show();
  bool loaded = false;
  QObject::connect(window.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  window.view()->setHtml(
      "<html><head><title>t</title><script>window.setRating=function(n){document.title='rated '+n};"
      "window.__norvikDesktop={notify:function(m,k){window.notified=[m,k]}}"
      "</script></head><body></body></html>");
  ASSERT_TRUE(waitFor([&] { return loaded; }));

  AppState state("https://api.example.test", "http://127.0.0.1:8799");
  int quits = 0;
  MenuController* menuBar = nullptr;
  const UpdateCheck updates(PageReplies(window.page()), [&] { return menuBar->english(); });
  MenuController menus(
      &window, PageReplies(window.page()), state,
      {[](const QUrl&) { return std::optional<QString>(); }, [&] { updates.check(true); }, [] {},
       [&] { ++quits; }, "https://site.example.test", "0.8.4"});
  menuBar = &menus;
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

  // No updater yet: the update items say so, in the bar's language.
  const auto notified = [&] { return evaluate(window.page(), "window.notified").toStringList(); };
  window.findChild<QAction*>("check_update2")->trigger();
  EXPECT_TRUE(waitFor([&] { return !notified().isEmpty(); }));
  EXPECT_EQ(notified(), (QStringList{"Chưa hỗ trợ kiểm tra cập nhật.", "err"}));
  menus.rebuild(true);
  window.findChild<QAction*>("check_update")->trigger();
  EXPECT_TRUE(waitFor([&] {
    return notified() == QStringList{"Checking for updates is not available yet.", "err"};
  }));
}

namespace {

void collectIds(const std::vector<menu::Entry>& entries, QStringList& out) {
  for (const auto& e : entries) {
    if (e.kind == menu::Kind::Item) out << e.id;
    collectIds(e.children, out);
  }
}

}  // namespace

TEST(MainWindow, EveryMenuScriptParsesWhateverTheDataHolds) {
  QWebEngineProfile profile;
  MainWindow window(&profile);
  ASSERT_TRUE(loadHtml(window, "<html><body></body></html>"));
  QStringList ids;
  for (const auto& m : menu::menuTree()) collectIds(m.entries, ids);
  const QString nasty = QString("x'\"\\\n</script>") + QChar(0x2028) + QChar(0xd800);
  QStringList scripts{menu::browserFailureScript(nasty), menu::updateCheckUnavailableScript(true)};
  for (const auto& id : ids) scripts << menu::actionFor(id, nasty, "https://s.test", nasty).script;
  for (const auto& script : scripts) {
    const QString check = "(() => { try { new Function(" + js::string(script) +
                          "); return 'ok'; } catch (e) { return String(e); } })()";
    EXPECT_EQ(evaluate(window.page(), check).toString(), "ok") << script.toStdString();
  }
}

TEST(MainWindow, BuiltPageInterfaceDeliversDropsAsBytesAndEventsIntact) {
  QWebEngineProfile profile;
  MainWindow window(&profile);
  window.show();
  const auto script = hostInterfaceScript(hostInterfaceConfig("https://api.example.test", nullptr));
  ASSERT_TRUE(script) << "host-interface.js is missing from the asset table";
  injectHostInterface(window.page(), *script);
  ASSERT_TRUE(loadHtml(
      window,
      "<html><head><script>"
      "const codes = (s) => Array.from({length: s.length}, (_, i) => s.charCodeAt(i));"
      "__norvanHost.event.listen('norvan-files-dropped', (e) => {"
      "  window.dropped = e.payload.map((f) => [f.name, f.bytes instanceof Uint8Array,"
      "                                         Array.from(f.bytes)]); });"
      "__norvanHost.event.listen('probe', (e) => { window.probe = e.payload.map(codes); });"
      "</script></head><body>drop here</body></html>"));
  EXPECT_EQ(evaluate(window.page(), "window.__NORVAN_API_BASE__").toString(),
            "https://api.example.test");

  // A real drop on the window, through the event the host emits.
  const PageReplies replies(window.page());
  window.onFilesDropped = [replies](std::vector<DroppedFile> files) {
    sendDroppedFiles(replies, files);
  };
  QTemporaryDir dir;
  const QByteArray bytes("\x00\xff\x10png", 6);
  const QString name = QString::fromUtf8("ảnh \"1\" <b>.png");  // no slash in a file name
  QWidget* target = window.view()->focusProxy() ? window.view()->focusProxy() : window.view();
  ASSERT_TRUE(dropOn(target, {writeFile(dir, name, bytes)}));
  ASSERT_TRUE(waitFor([&] { return evaluate(window.page(), "!!window.dropped").toBool(); }));
  const QVariantList dropped = evaluate(window.page(), "window.dropped").toList();
  ASSERT_EQ(dropped.size(), 1);
  const QVariantList record = dropped[0].toList();
  EXPECT_EQ(record[0].toString(), name);
  EXPECT_TRUE(record[1].toBool()) << "bytes arrive as a Uint8Array";
  EXPECT_EQ(record[2].toList(), (QVariantList{0, 255, 16, 'p', 'n', 'g'}));

  // Texts no literal may break, through a real JavaScript engine, unit for unit.
  const QStringList nasty{
      QString("quotes \" ' and \\ backslash"),
      QString(QChar(0)) + "1 NUL then digit",
      QString("controls \x01\x1f\x7f\n\r\t"),
      QString(QChar(0x2028)) + QChar(0x2029) + "separators",
      "</script><!-- -->",
      QString::fromUtf8("Tiếng Việt 😀"),
      QString(QChar(0xd800)) + "lone" + QChar(0xdc00),
  };
  replies.emitEvent("probe", QJsonArray::fromStringList(nasty));
  ASSERT_TRUE(waitFor([&] { return evaluate(window.page(), "!!window.probe").toBool(); }));
  const QVariantList probe = evaluate(window.page(), "window.probe").toList();
  ASSERT_EQ(probe.size(), nasty.size());
  for (qsizetype i = 0; i < nasty.size(); ++i) {
    QVariantList expected;
    for (QChar c : nasty[i]) expected << int(c.unicode());
    EXPECT_EQ(probe[i].toList(), expected) << i;
  }
}

int main(int argc, char** argv) {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
