/*
 * Tests MainWindow through a real QWebEngine page. Each test makes a TestProfile whose norvan
 * scheme serves HTML registered by loadHtml, loads that HTML into the window, then drives drops,
 * menu actions, navigations or injected scripts and reads the outcome back through evaluate.
 * waitFor runs a nested event loop so page callbacks and loads can arrive while a test waits.
 * TestPages::pages is one process-wide map shared by every test, and loadHtml gives each page a
 * fresh path. main registers the norvan scheme before constructing QApplication, because Qt
 * requires custom schemes to be registered before the application object exists.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QTest>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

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
#include "core/update_release.hpp"

using namespace norvan;

namespace {

// Opening with WriteOnly truncates any existing file of that name; the returned full path is what
// the tests pass to dropOn.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile f(dir.path() + "/" + name);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return f.fileName();
}

// Delivers a drag-enter and a drop of `paths` to the widget the view renders into.
bool dropOn(QWidget* target, const QStringList& paths) {
  // Both events borrow this mime data, so it must outlive both sendEvent calls.
  QMimeData mime;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  const QPointF at(50, 50);
  // The drag-enter goes first, as in a real drag, so the target sees the drag begin before the
  // drop.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // Whether the target accepted the drop; the tests expect true even when none of the files is
  // usable.
  return drop.isAccepted();
}

}  // namespace

namespace {

// Polls `done` every 20 ms inside a nested loop, which quits early once `done` is true or after
// `ms` at the latest; the final value is returned, so a timeout reads as false.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  tick.start(20);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // A condition that already holds returns without entering the loop.
  if (!done()) loop.exec();
  return done();
}

// The value of `script` in the page's main world.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  // runJavaScript is asynchronous; only this callback fills `result`, so a reply that never comes
  // within waitFor's limit leaves an invalid QVariant.
  page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  waitFor([&] { return done; });
  return result;
}

// Serves the HTML the tests put under a path, on the studio's origin: the
// window shows nothing of any other origin.
class TestPages : public QWebEngineUrlSchemeHandler {
 public:
  // A function-local static, so the map exists before any handler runs and is shared by all
  // profiles and tests.
  static QHash<QString, QByteArray>& pages() {
    static QHash<QString, QByteArray> p;
    return p;
  }
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    // Parented to the job, so the buffer is freed along with the job.
    auto* buffer = new QBuffer(job);
    // A path nobody registered yields an empty QByteArray, which is served as an empty HTML page
    // rather than an error.
    buffer->setData(pages().value(job->requestUrl().path()));
    job->reply("text/html", buffer);
  }
};

// A profile whose norvan: scheme serves the test pages.
struct TestProfile : QWebEngineProfile {
  TestProfile() { installUrlSchemeHandler("norvan", new TestPages); }
};

bool loadHtml(MainWindow& window, const QString& html) {
  static int n = 0;
  const QString path = "/page" + QString::number(++n) + ".html";
  TestPages::pages().insert(path, html.toUtf8());
  bool loaded = false;
  // The lambda captures the local `loaded`, which is why the connection is removed again before
  // returning.
  const auto connection =
      QObject::connect(window.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  window.page()->load(QUrl("norvan://app" + path));
  // False when the load failed or did not finish within waitFor's limit.
  const bool ok = waitFor([&] { return loaded; });
  QObject::disconnect(connection);
  return ok;
}

}  // namespace

TEST(MainWindow, TakesFileDropsAndPassesAcceptedImagesInOrder) {
  TestProfile profile;
  MainWindow window(&profile);
  EXPECT_EQ(window.objectName(), "main");
  EXPECT_EQ(window.windowTitle(), "Norvan");
  EXPECT_EQ(window.minimumSize(), QSize(1140, 640));
  window.show();
  ASSERT_TRUE(loadHtml(window, "<html><body>drop here</body></html>"));
  // Drops go to the focus proxy when the view has one, since the view draws its page into that
  // child widget.
  QWidget* target = window.view()->focusProxy() ? window.view()->focusProxy() : window.view();

  QTemporaryDir dir;
  const QString jpg = writeFile(dir, "IMG_001.JPG", "jpeg-bytes");
  const QString tiff = writeFile(dir, "scan.TIFF", "tiff-bytes");
  const QString txt = writeFile(dir, "notes.txt", "text");
  std::vector<std::vector<DroppedFile>> events;
  window.onFilesDropped = [&](DropResult drop) { events.push_back(std::move(drop.files)); };

  // A FIFO named like a photo: opening it for reading would wait for a writer forever.
  const QString fifo = dir.path() + "/fifo.jpg";
  // mkfifo returns 0 on success; without a FIFO the test could not show that such a file is
  // skipped.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Of jpg, fifo, tiff and txt only the two regular images pass, and they keep their drop order:
  // jpg then tiff.
  EXPECT_TRUE(dropOn(target, {jpg, fifo, tiff, txt}));
  ASSERT_TRUE(waitFor([&] { return events.size() == 1; }));
  ASSERT_EQ(events[0].size(), 2u);
  EXPECT_EQ(events[0][0].name, "IMG_001.JPG");
  EXPECT_EQ(events[0][0].bytes, QByteArray("jpeg-bytes"));
  EXPECT_EQ(events[0][1].name, "scan.TIFF");

  // Nothing acceptable: the host still takes the drop (the page never sees
  // files), and the handler gets an empty list, which sends no event.
  const QString gif = writeFile(dir, "anim.gif", "gif");
  // Neither the gif nor a directory is an accepted file.
  EXPECT_TRUE(dropOn(target, {gif, dir.path()}));
  ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
  EXPECT_TRUE(events[1].empty());
}

TEST(MainWindow, MenuIsRebuiltPerLanguageAndRunsPageHooks) {
  TestProfile profile;
  MainWindow window(&profile);
  window.show();
  ASSERT_TRUE(loadHtml(
      window,
      "<html><head><title>t</title><script>window.setRating=function(n){document.title='rated '+n};"
      "window.__norvikUpdateStatus=function(s,o){(window.statuses=window.statuses||[])"
      ".push([s,o.version,o.phanTram,o.thuCong])}"
      "</script></head><body></body></html>"));

  AppState state("https://api.example.test", "http://127.0.0.1:8799");
  int quits = 0;
  // A build without an update key: every check reports an error, even unasked.
  UpdateCheck updates(PageReplies(window.page()),
                      UpdaterConfig{"https://update.example.test", {}, "0.8.4", {}, {}, {}});
  MenuController menus(
      &window, PageReplies(window.page()), state,
      {[](const QUrl&) { return std::optional<QString>(); }, [&] { updates.check(true); }, [] {},
       [&] { ++quits; }, "https://site.example.test", "0.8.4"});
  const auto titles = [&] {
    QStringList out;
    for (QAction* a : window.menuBar()->actions()) out << a->text();
    return out;
  };
  // The flag picks the menu language: true gives the English titles, false the Vietnamese ones, as
  // titles().at(1) becomes "Tệp".
  menus.rebuild(true);
  EXPECT_EQ(titles(), (QStringList{"Norvan", "File", "Edit", "Image", "View", "Window", "Help"}));
  EXPECT_EQ(window.findChild<QAction*>("help_keys")->shortcut(), QKeySequence("Ctrl+/"));
  EXPECT_TRUE(window.findChild<QAction*>("rate_3")->shortcut().isEmpty());
  menus.rebuild(false);
  EXPECT_EQ(titles().at(1), "Tệp");
  // A rebuild replaces the menu bar instead of adding another one.
  EXPECT_EQ(window.findChildren<QMenuBar*>().size(), 1) << "the old bar is discarded";

  // rate_3 calls the page's setRating hook with 3, and the hook sets the title checked below.
  window.findChild<QAction*>("rate_3")->trigger();
  EXPECT_TRUE(waitFor([&] { return window.page()->title() == "rated 3"; }));
  window.findChild<QAction*>("zoom_in")->trigger();  // a missing hook does nothing
  window.findChild<QAction*>("win_max")->trigger();
  EXPECT_TRUE(waitFor([&] { return window.isMaximized(); }));
  window.findChild<QAction*>("win_max")->trigger();
  EXPECT_TRUE(waitFor([&] { return !window.isMaximized(); }));

  const auto statuses = [&] {
    return evaluate(window.page(), "JSON.stringify(window.statuses||[])").toString();
  };
  // Each action triggers a check whose status reaches the page's __norvikUpdateStatus hook; with
  // no update key, each pushes ["error", "", -1, true], the last entry coming from the value
  // passed to check.
  window.findChild<QAction*>("check_update2")->trigger();
  window.findChild<QAction*>("check_update")->trigger();
  EXPECT_TRUE(waitFor([&] {
    return statuses() == R"([["error","",-1,true],["error","",-1,true]])";
  })) << statuses().toStdString();
  // An unasked check gives the same error with false as its last entry.
  updates.check(false);
  EXPECT_TRUE(waitFor([&] { return statuses().endsWith(R"(["error","",-1,false]])"); }))
      << statuses().toStdString();
}

namespace {

// Depth-first: only entries of kind Item contribute ids, but every entry's children are searched.
void collectIds(const std::vector<menu::Entry>& entries, QStringList& out) {
  for (const auto& e : entries) {
    if (e.kind == menu::Kind::Item) out << e.id;
    collectIds(e.children, out);
  }
}

}  // namespace

TEST(MainWindow, EveryMenuScriptParsesWhateverTheDataHolds) {
  TestProfile profile;
  MainWindow window(&profile);
  ASSERT_TRUE(loadHtml(window, "<html><body></body></html>"));
  QStringList ids;
  for (const auto& m : menu::menuTree()) collectIds(m.entries, ids);
  // A text with a single quote, a double quote, a backslash, a newline, a closing script tag,
  // U+2028 and a lone high surrogate, any of which could break a literal built without escaping.
  const QString nasty = QString("x'\"\\\n</script>") + QChar(0x2028) + QChar(0xd800);
  QStringList scripts{menu::browserFailureScript(nasty),
                      update::statusScript(update::State::Error, nasty, -1, true)};
  for (const auto& id : ids) scripts << menu::actionFor(id, nasty, "https://s.test", nasty).script;
  for (const auto& script : scripts) {
    // The script is embedded as a string literal and parsed by new Function without being run, so
    // a syntax error comes back as its message instead of "ok".
    const QString check = "(() => { try { new Function(" + js::string(script) +
                          "); return 'ok'; } catch (e) { return String(e); } })()";
    EXPECT_EQ(evaluate(window.page(), check).toString(), "ok") << script.toStdString();
  }
}

TEST(MainWindow, BuiltPageInterfaceDeliversDropsAsBytesAndEventsIntact) {
  TestProfile profile;
  MainWindow window(&profile);
  window.show();
  const auto script = hostInterfaceScript(hostInterfaceConfig("https://api.example.test", nullptr));
  ASSERT_TRUE(script) << "host-interface.js is missing from the asset table";
  // Injected before the load so that the page defining the listeners below already has
  // __norvanHost.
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
  window.onFilesDropped = [replies](const DropResult& drop) {
    sendDroppedFiles(replies, drop, true);
  };
  QTemporaryDir dir;
  // The explicit length of 6 keeps the leading NUL; the expected codes below are 0, 255 and 16,
  // then the letters.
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
  // The page maps each received string to its UTF-16 code units, so any change by escaping shows
  // up unit for unit.
  replies.emitEvent("probe", QJsonArray::fromStringList(nasty));
  ASSERT_TRUE(waitFor([&] { return evaluate(window.page(), "!!window.probe").toBool(); }));
  const QVariantList probe = evaluate(window.page(), "window.probe").toList();
  ASSERT_EQ(probe.size(), nasty.size());
  for (qsizetype i = 0; i < nasty.size(); ++i) {
    QVariantList expected;
    // QChar iterates UTF-16 units, so the emoji counts as two units and each lone surrogate as
    // one.
    for (QChar c : nasty[i]) expected << int(c.unicode());
    EXPECT_EQ(probe[i].toList(), expected) << i;
  }
}

TEST(MainWindow, MainFrameStaysOnTheStudioOrigin) {
  TestProfile profile;
  MainWindow window(&profile);
  window.show();
  ASSERT_TRUE(
      loadHtml(window, "<html><body><iframe src='data:text/html,x'></iframe></body></html>"));
  const QUrl studio = window.page()->url();
  // Each target lies outside the studio's norvan origin.
  for (const char* away : {"https://example.test/", "file:///etc/passwd", "data:text/html,away",
                           "http://127.0.0.1:1/"}) {
    evaluate(window.page(), QString("window.stayed = true; location.href = %1")
                                .arg(js::string(QString::fromUtf8(away))));
    // A refused navigation emits no signal, so the test simply waits a fixed time before looking.
    QTest::qWait(300);
    EXPECT_EQ(window.page()->url(), studio) << away;
    // A replaced or reloaded document would have lost `stayed`, so this proves the same document
    // is still shown.
    EXPECT_TRUE(evaluate(window.page(), "window.stayed === true").toBool()) << away;
  }
  // A frame inside the studio may load what the policy allows.
  EXPECT_EQ(
      evaluate(window.page(), "document.querySelector('iframe').contentWindow.length").toInt(), 0);
  // The studio itself can still be reloaded.
  bool reloaded = false;
  // Set before triggering so that the reload's loadFinished cannot be missed.
  QObject::connect(window.page(), &QWebEnginePage::loadFinished, [&](bool ok) { reloaded = ok; });
  window.page()->triggerAction(QWebEnginePage::Reload);
  EXPECT_TRUE(waitFor([&] { return reloaded; }));
  EXPECT_EQ(window.page()->url(), studio);
}

int main(int argc, char** argv) {
  // Set before any web engine object exists, so it applies when the engine starts.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QWebEngineUrlScheme scheme("norvan");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
  // Runs without a display unless the caller already chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
