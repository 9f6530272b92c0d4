// norvan — the desktop host: one window whose web view shows the studio page
// from the embedded assets, plus the host commands, menu and dropped files.
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlScheme>
#include <csignal>
#include <cstdio>

#include "app/asset_scheme_handler.hpp"
#include "app/http_relay.hpp"
#include "app/main_window.hpp"
#include "app/menu_bar.hpp"
#include "app/page_interface.hpp"
#include "core/app_state.hpp"
#include "core/asset_resolver.hpp"
#include "core/build_config.hpp"
#include "core/commands.hpp"

using namespace norvan;

namespace {

constexpr const char* kFatalStart = "không khởi động được Norvan";
constexpr const char* kFatalNoWindow = "thiếu cửa sổ main";

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::exit(1);
}

int gSignalPipe[2] = {-1, -1};
void onTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM/SIGINT quit the event loop, so the web engine flushes its storage.
void quitOnSignals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte;
    [[maybe_unused]] auto n = ::read(gSignalPipe[0], &byte, 1);
    QApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void prepareWebEngineEnvironment() {
  // Chromium will not start its sandbox as root (CI and containers); users keep it.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  flags += " --autoplay-policy=no-user-gesture-required";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

void registerScheme() {
  QWebEngineUrlScheme scheme(config::kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QString jsString(const QString& text) {
  QString out = text;
  out.replace('\\', "\\\\").replace('"', "\\\"");
  return '"' + out + '"';
}

QString hostInterfaceScript(const QString& apiBase, const HttpRelay* relay) {
  QFile file(":/norvan/host_api.js");
  if (!file.open(QIODevice::ReadOnly)) return {};
  const auto dir = [](QStandardPaths::StandardLocation l) {
    return QStandardPaths::writableLocation(l);
  };
  const QJsonObject config{
      {"apiBase", apiBase},
      {"dirs", QJsonObject{{"home", QDir::homePath()},
                           {"desktop", dir(QStandardPaths::DesktopLocation)},
                           {"document", dir(QStandardPaths::DocumentsLocation)},
                           {"download", dir(QStandardPaths::DownloadLocation)},
                           {"picture", dir(QStandardPaths::PicturesLocation)}}},
      {"app", QJsonObject{{"name", config::kProductName},
                          {"version", config::kVersion},
                          {"identifier", config::kAppId}}},
      {"relay", relay ? QJsonValue(QJsonObject{{"port", relay->port()},
                                               {"secret", QString::fromLatin1(relay->secret())}})
                      : QJsonValue()},
  };
  return QString::fromUtf8(file.readAll()) + "(" +
         QJsonDocument(config).toJson(QJsonDocument::Compact) + ");";
}

QString uniqueDownloadName(const QString& folder, const QString& suggested) {
  const QFileInfo info(suggested.isEmpty() ? QStringLiteral("download") : suggested);
  QString name = info.fileName();
  for (int n = 1; QFileInfo::exists(folder + '/' + name); ++n) {
    name = info.completeBaseName() + QString(" (%1)").arg(n) +
           (info.suffix().isEmpty() ? "" : "." + info.suffix());
  }
  return name;
}

}  // namespace

namespace {

int runStudio(int argc, char** argv, bool& restartRequested) {
  prepareWebEngineEnvironment();
  registerScheme();
  QApplication::setOrganizationName("Norvan");
  QApplication::setApplicationName("Norvan");
  QApplication::setApplicationVersion(config::kVersion);
  QApplication app(argc, argv);
  quitOnSignals(app);

  // The remote base is a build setting; NORVAN_API_BASE overrides it for
  // development and tests (pointing the studio at a local server).
  const QString envBase = qEnvironmentVariable("NORVAN_API_BASE");
  QString remoteBase = envBase.isEmpty() ? QString(config::kRemoteApiBase) : envBase;
  while (remoteBase.endsWith('/')) remoteBase.chop(1);
  AppState state(remoteBase, config::kLocalApiBase);

  QStringList allowedOrigins{config::kRemoteApiBase, config::kRemoteApiBase2, config::kUpdateBase,
                             config::kSiteBase, config::kLocalApiBase};
  if (!envBase.isEmpty()) allowedOrigins << remoteBase;
  const UrlScope urlScope(allowedOrigins);
  const auto dir = [](QStandardPaths::StandardLocation l) {
    return QStandardPaths::writableLocation(l);
  };
  const FsScope fsScope({QDir::homePath(), dir(QStandardPaths::DesktopLocation),
                         dir(QStandardPaths::DocumentsLocation),
                         dir(QStandardPaths::DownloadLocation),
                         dir(QStandardPaths::PicturesLocation)});

  // Photos travel to the processing server as raw bytes through the relay.
  auto* relay = new HttpRelay(urlScope, config::kAppOrigin, &app);
  // NORVAN_HTTP_RELAY=0 keeps every request on the web channel (for a machine
  // where loopback listening is refused, and to test that path).
  const bool relayUp = qEnvironmentVariable("NORVAN_HTTP_RELAY") != "0" && relay->start();
  QStringList connectOrigins = urlScope.origins();
  if (relayUp) connectOrigins << "http://127.0.0.1:" + QString::number(relay->port());

  // Web storage (local storage, indexed database) persists per user.
  auto* profile = new QWebEngineProfile(QStringLiteral("norvan"), &app);
  const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  profile->setPersistentStoragePath(dataDir + "/webdata");
  profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                        "/webcache");
  profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  profile->installUrlSchemeHandler(
      config::kScheme, new AssetSchemeHandler(contentSecurityPolicy(connectOrigins), profile));

  // Downloads started by the page go to the Downloads folder without a dialog.
  QObject::connect(
      profile, &QWebEngineProfile::downloadRequested, &app,
      [dir](QWebEngineDownloadRequest* download) {
        const QString folder = dir(QStandardPaths::DownloadLocation);
        QDir().mkpath(folder);
        download->setDownloadDirectory(folder);
        download->setDownloadFileName(uniqueDownloadName(folder, download->suggestedFileName()));
        download->accept();
      });

  MainWindow window(profile);
  QWebEnginePage* page = window.page();
  if (window.objectName() != "main") fatal(kFatalNoWindow);
  QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested,
                   [](QWebEngineFileSystemAccessRequest request) { request.accept(); });

  const PageReplies replies(page);
  const auto openUrl = [](const QUrl& url) -> std::optional<QString> {
    if (QDesktopServices::openUrl(url)) return std::nullopt;
    return "could not open the default browser for " + url.toString();
  };
  // The new process starts only once this one has let go of its web profile
  // (see main), so the two never share the storage.
  const auto restart = [&restartRequested] {
    restartRequested = true;
    QApplication::quit();
  };
  const auto startUpdateCheck = [] {};
  MenuController menus(&window, replies, state,
                       {openUrl, startUpdateCheck, restart, [] { QApplication::quit(); },
                        config::kSiteBase, config::kVersion});

  CommandServices services;
  services.openUrl = openUrl;
  services.setMenuLanguage = [&menus](bool english) { menus.rebuild(english); };
  services.startUpdateCheck = startUpdateCheck;
  services.restart = restart;
  services.siteBase = config::kSiteBase;
  services.accountBase = config::kAccountBase;
  services.localBase = state.localBase();
  CommandDispatcher commands(state, services);

  auto* channel = new QWebChannel(page);
  channel->registerObject("core", new CoreFacade(commands, replies, channel));
  channel->registerObject("http", new HttpFacade(urlScope, replies, channel));
  channel->registerObject("fs", new FsFacade(fsScope, replies, channel));
  channel->registerObject("dialog", new DialogFacade(&window, replies, channel));
  channel->registerObject("window", new WindowFacade(&window, replies, channel));
  page->setWebChannel(channel, QWebEngineScript::MainWorld);

  const QString interfaceScript = hostInterfaceScript(remoteBase, relayUp ? relay : nullptr);
  if (interfaceScript.isEmpty()) fatal(kFatalStart);
  QWebEngineScript inject;
  inject.setName("norvan-host-interface");
  inject.setInjectionPoint(QWebEngineScript::DocumentCreation);
  inject.setWorldId(QWebEngineScript::MainWorld);
  inject.setRunsOnSubFrames(false);
  inject.setSourceCode(interfaceScript);
  page->scripts().insert(inject);

  window.onFilesDropped = [replies](std::vector<DroppedFile> files) {
    if (files.empty()) return;
    QJsonArray payload;
    for (const auto& f : files)
      payload.append(
          QJsonObject{{"name", f.name}, {"bytes", QString::fromLatin1(f.bytes.toBase64())}});
    replies.emitEvent("norvan-files-dropped", payload);
  };

  page->load(QUrl(QString(config::kAppOrigin) + "/index.html"));
  window.show();

  // Set-up step, once, on the event thread after the window exists.
  QTimer::singleShot(0, &app, [&] {
    const auto tops = QApplication::topLevelWidgets();
    const bool hasMain =
        std::any_of(tops.begin(), tops.end(), [](QWidget* w) { return w->objectName() == "main"; });
    if (!hasMain) fatal(kFatalNoWindow);
    replies.evaluate("window.__NORVAN_API_BASE__ = " + jsString(remoteBase) + ";");
    menus.rebuild(false);
    if (window.menuBar()->actions().size() != 7) fatal(kFatalStart);
  });

  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  bool restartRequested = false;
  const int code = runStudio(argc, argv, restartRequested);
  if (!restartRequested) return code;
  // Everything Qt and the web engine held is released: start again, same arguments.
  ::execv("/proc/self/exe", argv);
  std::perror("norvan: restart failed");
  return 1;
}
