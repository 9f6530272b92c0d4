/*
 * Implements the objects the page calls through the web channel, and the PageReplies path that
 * answers them. Each facade method returns silently unless the view shows the studio origin, then
 * checks its arguments, does the work and answers with reply(id, ok, value), which evaluates a
 * script calling the page's reply handler with that id; events go out the same way through
 * emitEvent. Core calls go to the command dispatcher, HTTP calls go through a network manager
 * under the URL scope, file calls resolve paths through the folder scope, and dialog and window
 * calls act on the main window. Binary data crosses as base64 text both ways.
 */
#include "page_interface.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWidget>
#include <QWindow>

#include "core/build_config.hpp"
#include "core/commands.hpp"
#include "core/js_literal.hpp"

namespace norvan {

// Only scheme and host are compared with the configured origin, and there must be no explicit port
// and no user info, so any path under the studio host passes while the same host with :8080 does
// not.
bool isStudioOrigin(const QUrl& url) {
  const QUrl studio(QString::fromLatin1(config::kAppOrigin));
  return url.scheme() == studio.scheme() && url.host() == studio.host() && url.port() == -1 &&
         url.userInfo().isEmpty();
}

bool PageReplies::studioShown() const {
  return page_ && isStudioOrigin(page_->url());
}

void PageReplies::evaluate(const QString& script) const {
  // Every script, reply and event passes through here, so nothing reaches a page showing another
  // origin; page_ is a QPointer, so a deleted page also counts as not shown.
  if (studioShown()) page_->runJavaScript(script, QWebEngineScript::MainWorld);
}

bool isHttpToken(QByteArrayView text) {
  // Letters, digits and these symbols are the HTTP token characters; empty text is not a token, so
  // an empty method or header name is refused.
  static constexpr QByteArrayView kSymbols = "!#$%&'*+-.^_`|~";
  if (text.isEmpty()) return false;
  for (const char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && !kSymbols.contains(c)) return false;
  }
  return true;
}

bool isHeaderValue(QByteArrayView text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Tab is the only control character let through; bytes from 0x80 up pass, so UTF-8 text in a
    // value survives, and an empty value is accepted.
    if ((u < 0x20 && u != '\t') || u == 0x7f) return false;
  }
  return true;
}

void PageReplies::reply(int id, bool ok, const QJsonValue& value) const {
  // The && guard makes the call do nothing while the page has not installed its reply handler; the
  // first argument carries the id of the call being answered.
  evaluate("window.__norvanHostReply&&window.__norvanHostReply(" + QString::number(id) + ',' +
           (ok ? "true" : "false") + ',' + js::value(value) + ");");
}

void PageReplies::emitEvent(const QString& name, const QJsonValue& payload) const {
  evaluate("window.__norvanHostEmit&&window.__norvanHostEmit(" + js::string(name) + ',' +
           js::value(payload) + ");");
}

void sendDroppedFiles(const PageReplies& replies, const DropResult& drop, bool english) {
  if (!drop.tooLarge.isEmpty()) {
    // Shifting by 20 turns bytes into whole mebibytes, rounding down.
    const QString limit = QString::number(kMaxDroppedFileBytes >> 20);
    const QString text =
        (english ? "Too large to open (over " + limit + " MB): "
                 : QString::fromUtf8("Ảnh quá lớn, không mở được (trên ") + limit + " MB): ") +
        drop.tooLarge.join(", ");
    replies.evaluate(
        js::fill(u"window.__norvikDesktop && window.__norvikDesktop.notify(${'text'},'err')",
                 {{"text", text}})
            .value_or(QString()));
  }
  // Too-large files are reported even when nothing else was taken; the event goes out only when at
  // least one file was read.
  if (drop.files.empty()) return;
  // Bytes cross as base64 text (a third larger, not several times as numbers
  // would be); the page interface hands them to listeners as Uint8Array.
  QJsonArray payload;
  for (const auto& f : drop.files)
    payload.append(
        QJsonObject{{"name", f.name}, {"bytes", QString::fromLatin1(f.bytes.toBase64())}});
  replies.emitEvent("norvan-files-dropped", payload);
}

// ---- core ------------------------------------------------------------------

CoreFacade::CoreFacade(CommandDispatcher& commands, PageReplies replies, QObject* parent)
    : QObject(parent), commands_(commands), replies_(replies) {}

void CoreFacade::invoke(int id, const QString& command, const QString& argsJson) {
  if (!replies_.studioShown()) return;
  QJsonValue args = QJsonValue::Undefined;
  if (!argsJson.isEmpty()) {
    QJsonParseError error{};
    // Wrapping the text in brackets lets any single JSON value, a bare number or string included,
    // parse as element 0 of an array; empty text leaves the arguments undefined.
    const auto doc = QJsonDocument::fromJson(("[" + argsJson + "]").toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
      return replies_.reply(id, false, command + ": arguments are not JSON");
    args = doc.array().at(0);
  }
  // The callback keeps its own copy of the replies rather than this, so it does not depend on the
  // facade still existing when the answer comes.
  const PageReplies replies = replies_;
  commands_.invoke(command, args, [replies, id](bool ok, const QJsonValue& result) {
    replies.reply(id, ok, result);
  });
}

// ---- http ------------------------------------------------------------------

HttpFacade::HttpFacade(UrlScope scope, PageReplies replies, QObject* parent)
    : QObject(parent),
      scope_(std::move(scope)),
      replies_(replies),
      network_(new QNetworkAccessManager(this)) {}

void HttpFacade::send(int id, const QString& requestJson) {
  if (!replies_.studioShown()) return;
  // Text that is not a JSON object gives an empty object, so the missing url fails the check below
  // as not allowed.
  const QJsonObject req = QJsonDocument::fromJson(requestJson.toUtf8()).object();
  const QUrl url(req.value("url").toString(), QUrl::StrictMode);
  if (!url.isValid() || !scope_.allows(url)) {
    return replies_.reply(id, false, "url not allowed: " + req.value("url").toString());
  }
  const QString methodText = req.value("method").toString("GET");
  // Uppercased before the check, so "post" is sent as POST; a missing method means GET.
  const QByteArray method = methodText.toUpper().toUtf8();
  // Whatever reaches the request line or a header line must not end it early.
  if (!isHttpToken(method)) return replies_.reply(id, false, "invalid method: " + methodText);
  QNetworkRequest request(url);
  // With this policy every redirect waits until the handler below allows it, so a redirect cannot
  // lead outside the URL scope.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  for (const auto& pair : req.value("headers").toArray()) {
    const auto kv = pair.toArray();
    // Entries that are not [name, value] pairs are skipped, but one bad name or value fails the
    // whole request.
    if (kv.size() != 2) continue;
    const QByteArray name = kv.at(0).toString().toUtf8(), value = kv.at(1).toString().toUtf8();
    if (!isHttpToken(name) || !isHeaderValue(value))
      return replies_.reply(id, false, "invalid header: " + kv.at(0).toString());
    request.setRawHeader(name, value);
  }
  const QByteArray body = QByteArray::fromBase64(req.value("body").toString().toLatin1());
  QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
  running_.insert(id, reply);
  connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl& target) {
    if (scope_.allows(target))
      emit reply->redirectAllowed();
    else
      reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, id] {
    running_.remove(id);
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no response arrived, as after a network failure or a cancel; an abort
    // is reported as the plain word aborted.
    if (!status.isValid()) {
      const bool aborted = reply->error() == QNetworkReply::OperationCanceledError;
      return replies_.reply(id, false, aborted ? QStringLiteral("aborted") : reply->errorString());
    }
    QJsonArray headers;
    for (const auto& [name, value] : reply->rawHeaderPairs())
      headers.append(QJsonArray{QString::fromLatin1(name), QString::fromUtf8(value)});
    // Headers go back as [name, value] pairs in arrival order and the body as base64, so binary
    // answers survive the text channel.
    replies_.reply(
        id, true,
        QJsonObject{
            {"status", status.toInt()},
            {"statusText", reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()},
            {"url", reply->url().toString()},
            {"headers", headers},
            {"body", QString::fromLatin1(reply->readAll().toBase64())}});
  });
}

void HttpFacade::cancel(int id) {
  if (!replies_.studioShown()) return;
  // An unknown or finished id finds nothing: finished requests leave running_, and the QPointer is
  // null once its reply is deleted.
  if (auto reply = running_.value(id)) reply->abort();
}

// ---- fs --------------------------------------------------------------------

FsFacade::FsFacade(FsScope scope, PageReplies replies, QObject* parent)
    : QObject(parent), scope_(std::move(scope)), replies_(replies) {}

void FsFacade::call(int id, const QString& operation, const QString& path) {
  if (!replies_.studioShown()) return;
  const QString refused = "path outside the allowed folders: " + path;
  if (operation == "exists") {
    // A path inside the allowed folders that does not resolve is answered true with false, not as
    // an error.
    if (!scope_.mayQuery(path)) return replies_.reply(id, false, refused);
    return replies_.reply(id, true, scope_.resolve(path).has_value());
  }
  const auto resolved = scope_.resolve(path);
  if (!resolved)
    return replies_.reply(
        id, false,
        QFileInfo::exists(path) || !scope_.mayQuery(path) ? refused : "not found: " + path);
  if (operation == "readDir") {
    QJsonArray entries;
    const QDir dir(*resolved);
    if (!QFileInfo(*resolved).isDir()) return replies_.reply(id, false, "not a folder: " + path);
    for (const auto& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
      entries.append(QJsonObject{{"name", info.fileName()},
                                 {"isDirectory", info.isDir()},
                                 {"isFile", info.isFile()},
                                 {"isSymlink", info.isSymLink()}});
    }
    return replies_.reply(id, true, entries);
  }
  if (operation == "readFile" || operation == "readTextFile") {
    QFile file(*resolved);
    if (!QFileInfo(*resolved).isFile() || !file.open(QIODevice::ReadOnly))
      return replies_.reply(id, false, "cannot read: " + path);
    // A whole file crosses as one text several times its size: refuse big ones.
    const QByteArray bytes =
        file.size() > kMaxReadFileBytes ? QByteArray() : file.read(kMaxReadFileBytes + 1);
    if (file.size() > kMaxReadFileBytes || bytes.size() > kMaxReadFileBytes)
      return replies_.reply(id, false,
                            "file too large to read (over " +
                                QString::number(kMaxReadFileBytes >> 20) + " MB): " + path);
    // Text reads arrive decoded as UTF-8; the other read arrives as base64.
    if (operation == "readTextFile") return replies_.reply(id, true, QString::fromUtf8(bytes));
    return replies_.reply(id, true, QString::fromLatin1(bytes.toBase64()));
  }
  replies_.reply(id, false, "unknown fs operation: " + operation);
}

// ---- dialog ----------------------------------------------------------------

DialogFacade::DialogFacade(QWidget* window, PageReplies replies, QObject* parent)
    : QObject(parent), window_(window), replies_(replies) {}

void DialogFacade::open(int id, const QString& optionsJson) {
  if (!replies_.studioShown()) return;
  const QJsonObject options = QJsonDocument::fromJson(optionsJson.toUtf8()).object();
  const bool directory = options.value("directory").toBool(false);
  const bool multiple = options.value("multiple").toBool(false);
  // Out of the channel's message handler: the dialog runs its own event loop.
  QTimer::singleShot(0, this, [this, id, directory, multiple] {
    QWidget* parent = window_.data();
    if (directory) {
      const QString dir = QFileDialog::getExistingDirectory(parent, {}, QDir::homePath());
      // A cancelled dialog still answers ok, with null as its value.
      return replies_.reply(id, true, dir.isEmpty() ? QJsonValue() : QJsonValue(dir));
    }
    if (multiple) {
      const QStringList files = QFileDialog::getOpenFileNames(parent, {}, QDir::homePath());
      return replies_.reply(
          id, true, files.isEmpty() ? QJsonValue() : QJsonValue(QJsonArray::fromStringList(files)));
    }
    const QString file = QFileDialog::getOpenFileName(parent, {}, QDir::homePath());
    replies_.reply(id, true, file.isEmpty() ? QJsonValue() : QJsonValue(file));
  });
}

// ---- window ----------------------------------------------------------------

WindowFacade::WindowFacade(QWidget* window, PageReplies replies, QObject* parent)
    : QObject(parent), window_(window), replies_(replies) {}

void WindowFacade::query(int id, const QString& operation) {
  if (!replies_.studioShown()) return;
  QWidget* w = window_.data();
  // window_ is a QPointer, so a deleted window is answered with an error.
  if (!w) return replies_.reply(id, false, "no window");
  if (operation == "title") return replies_.reply(id, true, w->windowTitle());
  if (operation == "isMaximized") return replies_.reply(id, true, w->isMaximized());
  if (operation == "isMinimized") return replies_.reply(id, true, w->isMinimized());
  if (operation == "isFullscreen") return replies_.reply(id, true, w->isFullScreen());
  if (operation == "isVisible") return replies_.reply(id, true, w->isVisible());
  if (operation == "isFocused") return replies_.reply(id, true, w->isActiveWindow());
  if (operation == "scaleFactor") return replies_.reply(id, true, w->devicePixelRatioF());
  if (operation == "innerSize")
    return replies_.reply(id, true, QJsonObject{{"width", w->width()}, {"height", w->height()}});
  if (operation == "toggleMaximize") {
    w->isMaximized() ? w->showNormal() : w->showMaximized();
    return replies_.reply(id, true, QJsonValue::Null);
  }
  replies_.reply(id, false, "unknown window operation: " + operation);
}

}  // namespace norvan
