/*
 * Tests for the host's guard and command layer: origin checks on URLs, filesystem scope
 * resolution, filtering of dropped image files, asset path fallback with policy injection, and the
 * command dispatcher. Each test builds the object under test directly. The dispatcher tests share
 * an AppState and CommandServices fixture whose openUrl callback records URLs instead of opening
 * them. The run helper blocks on a QEventLoop until a command's callback fires or five seconds
 * pass. Network cases talk to a loopback QTcpServer started inside the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "core/app_state.hpp"
#include "core/asset_resolver.hpp"
#include "core/commands.hpp"
#include "core/drop_filter.hpp"
#include "core/fs_scope.hpp"
#include "core/url_scope.hpp"

using namespace norvan;

TEST(UrlScope, AllowsOnlyTheConfiguredOrigins) {
  // Two origins, one HTTPS and one plain HTTP on loopback. The cases show that a match needs
  // scheme, host and port all equal, so port 8800 or the name localhost are refused. The explicit
  // :443 case passes because it is the HTTPS default port.
  const UrlScope scope({"https://api.example.test", "http://127.0.0.1:8799"});
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.example.test/retouch", true},
      {"https://api.example.test:443/x?y=1#z", true},
      {"http://127.0.0.1:8799/health", true},
      {"http://127.0.0.1:8800/health", false},         // another port
      {"http://localhost:8799/health", false},         // another host name
      {"http://api.example.test/retouch", false},      // scheme differs
      {"https://api.example.test.evil.test/", false},  // suffix trick
      {"https://evil.test/?https://api.example.test/", false},
      {"https://user@api.example.test/", false},  // credentials in the URL
      {"file:///etc/passwd", false},
      {"not a url", false},
  };
  // Even "not a url" yields a QUrl object, and the table expects allows() to refuse it; the
  // streamed url names the failing row.
  for (const auto& c : cases) EXPECT_EQ(scope.allows(QUrl(c.url)), c.allowed) << c.url;
}

TEST(FsScope, ResolvesLinksAndDotsBeforeChecking) {
  // Two separate temporary directories, so outside is a real sibling that the scope must never
  // reach, however the path is spelled.
  QTemporaryDir home, outside;
  ASSERT_TRUE(home.isValid() && outside.isValid());
  QDir(home.path()).mkpath("Pictures/shoot");
  QFile(home.path() + "/Pictures/shoot/a.jpg").open(QIODevice::WriteOnly);
  QFile(outside.path() + "/secret.txt").open(QIODevice::WriteOnly);
  // A symlink inside home that points at the outside directory, so resolve must follow links
  // before it checks containment.
  QFile::link(outside.path(), home.path() + "/escape");
  const FsScope scope({home.path()});

  EXPECT_TRUE(scope.resolve(home.path() + "/Pictures/shoot/a.jpg"));
  EXPECT_TRUE(scope.resolve(home.path()));
  // Climbs out of home with two '..' steps into the sibling temp dir; both QTemporaryDirs share
  // the system temp parent, so the path lands on the outside secret.txt.
  EXPECT_FALSE(scope.resolve(home.path() + "/Pictures/../../" + QDir(outside.path()).dirName() +
                             "/secret.txt"));
  EXPECT_FALSE(scope.resolve(home.path() + "/escape/secret.txt"))
      << "a symlink out of home is refused";
  EXPECT_FALSE(scope.resolve(outside.path() + "/secret.txt"));
  EXPECT_FALSE(scope.resolve("Pictures/shoot/a.jpg")) << "relative paths are refused";
  // Unlike resolve, mayQuery is shown with a file that does not exist: it is allowed inside home
  // and refused outside.
  EXPECT_TRUE(scope.mayQuery(home.path() + "/Pictures/missing.jpg"));
  EXPECT_FALSE(scope.mayQuery(outside.path() + "/missing.jpg"));
  // home.path()+"x" shares home's text as a prefix, so containment must compare whole path
  // components, not raw string prefixes.
  EXPECT_FALSE(scope.resolve(home.path() + "x/a.jpg")) << "a sibling sharing the prefix is outside";
}

TEST(DropFilter, ExtensionRules) {
  const struct {
    const char* path;
    bool accepted;
  } cases[] = {
      {"/p/IMG_001.JPG", true},     {"/p/scan.TIFF", true},  {"/p/a.tif", true},
      {"/p/a.jpeg", true},          {"/p/a.webp", true},     {"/p/a.bmp", true},
      {"/p/archive.tar.png", true}, {"/p/notes.txt", false}, {"/p/anim.gif", false},
      {"/p/phone.heic", false},     {"/p/.png", false},      {"/p/noextension", false},
      {"/p/dir.png/", false},
  };
  // The table expects a case-insensitive match on the last suffix only (archive.tar.png passes). A
  // bare ".png" name, gif, heic, a missing extension and a path ending in '/' are refused.
  for (const auto& c : cases) EXPECT_EQ(hasAcceptedImageExtension(c.path), c.accepted) << c.path;
}

TEST(DropFilter, ReadsAcceptedFilesInOrderAndSkipsUnreadable) {
  QTemporaryDir dir;
  // The QFile closes when the lambda returns, so the bytes are on disk before readDroppedImages
  // reads them; the full path is returned.
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.path() + "/" + name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  };
  // The contents only serve to check that the bytes come back unchanged; acceptance depends on the
  // name and the kind of file.
  const QString jpg = write("IMG_001.JPG", "\xFF\xD8jpeg");
  const QString tiff = write("scan.TIFF", "II*\0");
  const QString txt = write("notes.txt", "hello");
  const QString locked = write("locked.png", "png");
  // An empty permission set, so a non-root reader cannot open the file and it must be skipped
  // without failing the rest of the drop.
  QFile::setPermissions(locked, QFileDevice::Permissions());
  // A directory with an image extension; it must be skipped because it is not a regular file.
  QDir(dir.path()).mkdir("folder.jpg");

  // The input order is jpg, txt, folder, locked, tiff, and results keep it. When the locked file
  // is readable it lands at index 1, between jpg and tiff.
  auto files = readDroppedImages({jpg, txt, dir.path() + "/folder.jpg", locked, tiff}).files;
  // A root user can read a file without permissions; the lock only shows for others.
  if (files.size() == 3) files.erase(files.begin() + 1);
  // After the optional erase, exactly the two readable images remain, in drop order.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "IMG_001.JPG");
  EXPECT_EQ(files[0].bytes, QByteArray("\xFF\xD8jpeg"));
  EXPECT_EQ(files[1].name, "scan.TIFF");
  // A drop holding only a directory and a non-image gives an empty list, not an error.
  EXPECT_TRUE(readDroppedImages({dir.path() + "/folder.jpg", txt}).files.empty());
}

TEST(DropFilter, SkipsFifosAndNamesFilesOverTheLimit) {
  QTemporaryDir dir;
  const QString fifo = dir.path() + "/fifo.jpg";
  // mkfifo must succeed for the test to mean anything; the .jpg name means the extension filter
  // alone would let the pipe through.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QFile big(dir.path() + "/big.png");
  big.open(QIODevice::WriteOnly);
  // 2000 bytes against the 1000-byte limit passed below, so big.png is over it while the 3-byte
  // small.png fits.
  big.write(QByteArray(2000, 'x'));
  big.close();
  QFile small(dir.path() + "/small.png");
  small.open(QIODevice::WriteOnly);
  small.write("png");
  small.close();
  // Nobody writes to the FIFO: a blocking open would hang the test here.
  const DropResult r = readDroppedImages({fifo, big.fileName(), small.fileName()}, 1000);
  // Of three accepted names only small.png is read. The FIFO is dropped silently, and big.png is
  // reported in tooLarge by its file name, not its full path.
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].name, "small.png");
  EXPECT_EQ(r.tooLarge, QStringList{"big.png"});
}

TEST(AssetResolver, FallsBackToTheIndexPage) {
  // The resolver sees this set only through the exists callback, so each expected key depends on
  // what is listed here.
  const QSet<QString> assets{"index.html",      "home.html",
                             "studio.html",     "assets/mp/wasm/vision_wasm_internal.wasm",
                             "docs/index.html", "fonts/inter.css"};
  const auto exists = [&](const QString& k) { return assets.contains(k); };
  const struct {
    const char* request;
    const char* key;
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/retouch", "index.html"},
      {"/i18n/fr.json", "index.html"},
      {"/nonexistent.png", "index.html"},
      {"/home", "home.html"},
      {"/docs/", "docs/index.html"},
      {"/fonts/inter.css", "fonts/inter.css"},
      {"/fonts%2Finter.css", "fonts/inter.css"},
      {"/assets/mp/wasm/vision_wasm_internal.wasm", "assets/mp/wasm/vision_wasm_internal.wasm"},
  };
  // The table expects these rules. The leading slash is dropped and an existing key is served as
  // is. A bare name gets ".html" when that exists (/home gives home.html), and a trailing slash
  // gets index.html. Percent-encoding is decoded (%2F is a slash). Anything else, even a missing
  // .png, falls back to index.html.
  for (const auto& c : cases) EXPECT_EQ(resolveAssetPath(c.request, exists), c.key) << c.request;
}

TEST(AssetResolver, PolicyGoesInBeforeEveryScript) {
  // The local origin is appended to connect-src after the fixed sources.
  const QString policy = contentSecurityPolicy({"http://127.0.0.1:8799"});
  EXPECT_TRUE(policy.contains("connect-src 'self' blob: data: norvan: http://127.0.0.1:8799"));
  // The head tag is upper-case and carries an attribute, so the insertion point cannot depend on a
  // literal "<head>" match.
  const QByteArray page =
      "<!doctype html><html><HEAD lang=vi><script>1</script></head><body></body></html>";
  const QByteArray out = withPolicyMeta(page, policy);
  const auto meta = out.indexOf("<meta http-equiv=\"Content-Security-Policy\"");
  ASSERT_GT(meta, 0);
  // The meta tag must start exactly where the first script started in the input, which puts it
  // ahead of every script.
  EXPECT_EQ(meta, page.indexOf("<script>"));
  // Either an HTML-escaped or a raw quote around self is accepted inside the attribute.
  EXPECT_TRUE(out.contains("&#x27;self&#x27;") || out.contains("'self'"));
}

namespace {

// Holds a command's outcome; ok stays false when the callback never runs, for example when the
// five-second timeout ends the loop.
struct CommandRun {
  bool ok = false;
  QJsonValue result;
};

CommandRun run(CommandDispatcher& d, const QString& name, const QJsonValue& args) {
  CommandRun r;
  bool finished = false;
  QEventLoop loop;
  // The callback may run synchronously inside invoke. The finished flag then skips the loop, so it
  // is not entered after the result is already in.
  d.invoke(name, args, [&](bool ok, const QJsonValue& v) {
    r = {ok, v};
    finished = true;
    loop.quit();
  });
  if (!finished) {
    // Upper bound, so a command that never answers fails the test instead of hanging it.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return r;
}

}  // namespace

class Commands : public ::testing::Test {
 protected:
  // AppState takes the remote and the local API base. Each test builds its dispatchers on this one
  // state, so a mode change made by one command is seen by the next.
  Commands() : state("https://api.example.test", "http://127.0.0.1:8799") {
    services.siteBase = "https://site.example.test";
    services.accountBase = "https://account.example.test";
    services.localBase = "http://127.0.0.1:1";  // nothing listens on port 1
    // Records each URL instead of opening it. Returning nullopt counts as success, while a
    // returned string becomes the command's error text, as the failing dispatcher below shows.
    services.openUrl = [this](const QUrl& url) -> std::optional<QString> {
      opened << url.toString();
      return std::nullopt;
    };
  }
  AppState state;
  CommandServices services;
  // URLs passed to openUrl, in call order.
  QStringList opened;
};

TEST_F(Commands, BackendSelection) {
  CommandDispatcher d(state, services);
  EXPECT_EQ(run(d, "get_api_base", {}).result.toString(), "https://api.example.test");
  // Turning local mode on returns the new base and changes what get_api_base reports next; turning
  // it off restores the remote base.
  EXPECT_EQ(run(d, "set_local_mode", QJsonObject{{"en", true}}).result.toString(),
            "http://127.0.0.1:8799");
  EXPECT_EQ(run(d, "get_api_base", {}).result.toString(), "http://127.0.0.1:8799");
  EXPECT_EQ(run(d, "set_local_mode", QJsonObject{{"en", false}}).result.toString(),
            "https://api.example.test");
}

// Each bad call must fail with an exact message and leave everything unchanged: the API base stays
// remote and openUrl is never called.
TEST_F(Commands, BadArgumentsAreRejectedWithoutEffect) {
  CommandDispatcher d(state, services);
  const struct {
    const char* name;
    QJsonValue args;
    const char* error;
  } cases[] = {
      {"set_local_mode", QJsonObject{}, "set_local_mode: missing argument 'en' (boolean)"},
      {"set_local_mode", QJsonObject{{"en", "true"}},
       "set_local_mode: argument 'en' must be a boolean"},
      {"set_local_mode", QJsonValue(42), "set_local_mode: arguments must be an object"},
      {"mo_trang_ngoai", QJsonObject{{"dich", 3}},
       "mo_trang_ngoai: argument 'dich' must be a string"},
      {"mo_trang_ngoai", QJsonObject{{"dich", "HELP"}}, "dich khong hop le: HELP"},
      {"mo_trang_ngoai", QJsonObject{{"dich", "nowhere"}}, "dich khong hop le: nowhere"},
      {"dat_menu_ngon_ngu", QJsonObject{}, "dat_menu_ngon_ngu: missing argument 'en' (boolean)"},
      {"rm_rf", QJsonObject{}, "unknown command: rm_rf"},
  };
  // Rows cover a missing key, a wrong type, non-object arguments, unknown target values and an
  // unknown command. The lookup is case-sensitive: HELP fails here while help succeeds in the next
  // test.
  for (const auto& c : cases) {
    const auto r = run(d, c.name, c.args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.result.toString(), c.error) << c.name;
  }
  // Checked after all the cases, so no rejected call changed the backend choice.
  EXPECT_EQ(state.apiBase(), "https://api.example.test");
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Commands, ExternalPagesOpenFromTheTable) {
  CommandDispatcher d(state, services);
  // help goes to the site base and profile-cloud to the account base with a fixed query, so each
  // target name maps to a base plus a path.
  EXPECT_TRUE(run(d, "mo_trang_ngoai", QJsonObject{{"dich", "help"}}).ok);
  EXPECT_TRUE(run(d, "mo_trang_ngoai", QJsonObject{{"dich", "profile-cloud"}}).ok);
  EXPECT_EQ(opened, (QStringList{"https://site.example.test/help",
                                 "https://account.example.test/profile?t=2"}));
  // A new dispatcher is built after openUrl is replaced; the string the callback returns is passed
  // on unchanged as the failed result.
  services.openUrl = [](const QUrl&) -> std::optional<QString> { return QString("no browser"); };
  CommandDispatcher failing(state, services);
  const auto r = run(failing, "mo_trang_ngoai", QJsonObject{{"dich", "home"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.result.toString(), "no browser");
}

TEST_F(Commands, ProbeIsFalseWhenNothingListensOrTheServerFails) {
  {
    CommandDispatcher d(state, services);
    // Nothing listens on port 1, yet the probe still completes with ok true and a false result: an
    // unreachable backend is a value, not an error.
    const auto r = run(d, "probe_local_backend", {});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.result, QJsonValue(false));
  }
  // A server that answers with a status, then one that never answers.
  for (const QByteArray& status :
       {QByteArray("503 Service Unavailable"), QByteArray("200 OK"), QByteArray()}) {
    QTcpServer server;
    // The system picks the port, which is read back below through serverPort.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&server, status] {
      QTcpSocket* socket = server.nextPendingConnection();
      if (status.isEmpty()) return;  // silent: the probe must give up by itself
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, status] {
        // The request is drained before the reply, which closes the connection with an empty body.
        socket->readAll();
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->flush();
      });
    });
    services.localBase = "http://127.0.0.1:" + QString::number(server.serverPort());
    // 800 ms bounds the silent case and stays well inside run's five-second limit.
    services.probeTimeoutMs = 800;
    CommandDispatcher d(state, services);
    const auto r = run(d, "probe_local_backend", {});
    // Expected true only for the status starting with "200"; the empty status gives false.
    EXPECT_EQ(r.result, QJsonValue(status.startsWith("200"))) << status.constData();
  }
}
