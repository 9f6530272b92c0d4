// norvan — the desktop host: one window whose web view shows the studio page
// from the embedded assets, plus the host commands, menu and dropped files.
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlScheme>
#include <csignal>
#include <cstdio>
#include <vector>

#include "app/asset_scheme_handler.hpp"
#include "app/host_interface.hpp"
#include "app/http_relay.hpp"
#include "app/main_window.hpp"
#include "app/menu_bar.hpp"
#include "app/page_interface.hpp"
#include "app/session_flush.hpp"
#include "app/single_instance.hpp"
#include "app/update_check.hpp"
#include "core/app_state.hpp"
#include "core/asset_resolver.hpp"
#include "core/build_config.hpp"
#include "core/chromium_flags.hpp"
#include "core/commands.hpp"
#include "core/download_policy.hpp"
#include "core/js_literal.hpp"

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

// The user's switches (the variable's and those after --webEngineArgs) are
// kept beside ours; setting the variable alone would make the web engine drop
// the command line's.
void prepareWebEngineEnvironment(const QStringList& engineArguments) {
  // Chromium will not start its sandbox as root (CI and containers); users keep it.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  const QStringList ours{"--autoplay-policy=no-user-gesture-required"};
  const QStringList user =
      splitChromiumFlags(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")) + engineArguments;
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          joinChromiumFlags(mergeChromiumFlags(ours, user)).toLocal8Bit());
}

void registerScheme() {
  QWebEngineUrlScheme scheme(config::kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Not a local scheme: the studio's documents may not read file: URLs.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// A name no file in `folder` has, nor any download still being written
// there (two exports of one name at once must not share a file).
QString uniqueDownloadName(const QString& folder, const QString& suggested,
                           const QSet<QString>& writing) {
  const QFileInfo info(suggested.isEmpty() ? QStringLiteral("download") : suggested);
  QString name = info.fileName();
  for (int n = 1; QFileInfo::exists(folder + '/' + name) || writing.contains(folder + '/' + name);
       ++n) {
    name = info.completeBaseName() + QString(" (%1)").arg(n) +
           (info.suffix().isEmpty() ? "" : "." + info.suffix());
  }
  return name;
}

// The update settings of the build; NORVAN_UPDATE_BASE, NORVAN_UPDATE_PUBKEY
// and NORVAN_UPDATE_CA replace them for development and tests (a local
// server with its own authority and a throw-away key).
UpdaterConfig updaterConfig(const QString& dataDir) {
  const auto setting = [](const char* name, const char* built) {
    const QString env = qEnvironmentVariable(name);
    return env.isEmpty() ? QString::fromUtf8(built) : env;
  };
  UpdaterConfig c;
  c.base = setting("NORVAN_UPDATE_BASE", config::kUpdateBase);
  c.publicKey = setting("NORVAN_UPDATE_PUBKEY", config::kUpdatePublicKey).toLatin1();
  c.extraCaFile = qEnvironmentVariable("NORVAN_UPDATE_CA");
  c.version = config::kVersion;
  c.runningFolder = QFileInfo(restartProgram()).absolutePath();
  c.dataFolder = dataDir;
  return c;
}

}  // namespace

namespace {

int runStudio(int argc, char** argv, bool& restartRequested) {
  // Qt sees the arguments without the engine's: those now travel in the variable.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const EngineArguments split = splitWebEngineArguments(arguments);
  // A copy of the pointers: Qt removes the options it knows from the array it
  // is given, and a restart needs the original arguments.
  int appArgc = static_cast<int>(split.application.size());
  std::vector<char*> appArgv(argv, argv + appArgc);
  appArgv.push_back(nullptr);
  prepareWebEngineEnvironment(split.engine);
  registerScheme();
  QApplication::setOrganizationName("Norvan");
  QApplication::setApplicationName("Norvan");
  QApplication::setApplicationVersion(config::kVersion);
  QApplication app(appArgc, appArgv.data());
  quitOnSignals(app);
  SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  if (instance.handOver(filesFromArguments(QApplication::arguments()))) return 0;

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

  // The studio's exports go to the Downloads folder without a dialog; any
  // other download (another origin, a script or dot-file name) is refused.
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, &app,
                   [dir](QWebEngineDownloadRequest* download) {
                     const auto name = download->page() && isStudioOrigin(download->page()->url())
                                           ? exportDownloadName(download->url(), config::kAppOrigin,
                                                                download->suggestedFileName())
                                           : std::nullopt;
                     if (!name) {
                       qWarning("[Norvan Desktop] download refused: %s",
                                qPrintable(download->suggestedFileName()));
                       return download->cancel();
                     }
                     const QString folder = dir(QStandardPaths::DownloadLocation);
                     QDir().mkpath(folder);
                     download->setDownloadDirectory(folder);
                     static QSet<QString> writing;
                     const QString unique = uniqueDownloadName(folder, *name, writing);
                     writing.insert(folder + '/' + unique);
                     QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged,
                                      download, [download, path = folder + '/' + unique] {
                                        if (download->isFinished()) writing.remove(path);
                                      });
                     download->setDownloadFileName(unique);
                     download->accept();
                   });

  MainWindow window(profile);
  QWebEnginePage* page = window.page();
  if (window.objectName() != "main") fatal(kFatalNoWindow);
  // Every way out (close, menu quit, restart, SIGTERM/SIGINT) first lets the page write its
  // session.
  SessionFlush sessionFlush(&window, page);
  // Folder handles for the watched input and the export folder, asked by the studio only.
  QObject::connect(
      page, &QWebEnginePage::fileSystemAccessRequested,
      [](QWebEngineFileSystemAccessRequest request) {
        if (isStudioOrigin(request.origin()) &&
            request.handleType() == QWebEngineFileSystemAccessRequest::HandleType::Directory)
          request.accept();
        else
          request.reject();
      });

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
  UpdateCheck updates(replies, updaterConfig(dataDir));
  const auto startUpdateCheck = [&updates] { updates.check(true); };
  MenuController menus(&window, replies, state,
                       {openUrl, startUpdateCheck, restart, [&window] { window.close(); },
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

  const auto interfaceScript =
      hostInterfaceScript(hostInterfaceConfig(remoteBase, relayUp ? relay : nullptr));
  if (!interfaceScript) fatal(kFatalStart);
  injectHostInterface(page, *interfaceScript);

  window.onFilesDropped = [replies, &menus](const DropResult& drop) {
    sendDroppedFiles(replies, drop, menus.english());
  };
  // A later start brings this window forward with its files.
  instance.listen([&window](const QStringList& files) {
    window.bringForward();
    if (!files.isEmpty()) window.takeFiles(files);
  });
  // Files named on this start's command line, once the studio can take them.
  if (const QStringList files = filesFromArguments(QApplication::arguments()); !files.isEmpty()) {
    QObject::connect(page, &QWebEnginePage::loadFinished, &window,
                     [&window, files, once = true](bool ok) mutable {
                       if (!ok || !once) return;
                       once = false;
                       window.takeFiles(files);
                     });
  }

  page->load(QUrl(QString(config::kAppOrigin) + "/index.html"));
  window.show();

  // Set-up step, once, on the event thread after the window exists.
  QTimer::singleShot(0, &app, [&] {
    const auto tops = QApplication::topLevelWidgets();
    const bool hasMain =
        std::any_of(tops.begin(), tops.end(), [](QWidget* w) { return w->objectName() == "main"; });
    if (!hasMain) fatal(kFatalNoWindow);
    replies.evaluate("window.__NORVAN_API_BASE__ = " + js::string(remoteBase) + ";");
    menus.rebuild(false);
    if (window.menuBar()->actions().size() != 7) fatal(kFatalStart);
    updates.check(false);
  });

  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Captured now: once an update has replaced files, /proc/self/exe names the old program.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  setRestartProgram(n > 0 ? QString::fromLocal8Bit(self, n) : QStringLiteral("/proc/self/exe"));
  bool restartRequested = false;
  const int code = runStudio(argc, argv, restartRequested);
  if (!restartRequested) return code;
  // Everything Qt and the web engine held is released: start again, same arguments.
  const QByteArray program = QFile::encodeName(restartProgram());
  ::execv(program.constData(), argv);
  std::perror("norvan: restart failed");
  return 1;
}
