#pragma once
// The narrow objects the page reaches through the web channel. Each exposes
// only the operations the page may ask for and checks every argument here;
// results travel back by a script the host evaluates in the page.
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#include "core/drop_filter.hpp"
#include "core/fs_scope.hpp"
#include "core/url_scope.hpp"

class QNetworkAccessManager;
class QNetworkReply;
class QWebEnginePage;
class QWidget;

namespace norvan {

class CommandDispatcher;

// True for a URL of the studio's own origin (the private scheme's app host).
bool isStudioOrigin(const QUrl& url);

// Scripts, replies and events reach the page only while it shows the studio
// origin; the facades below answer nothing else.
class PageReplies {
 public:
  explicit PageReplies(QWebEnginePage* page) : page_(page) {}
  void reply(int id, bool ok, const QJsonValue& value) const;
  void emitEvent(const QString& name, const QJsonValue& payload) const;
  void evaluate(const QString& script) const;
  bool studioShown() const;

 private:
  QPointer<QWebEnginePage> page_;
};

// The largest file fs.readFile hands over: it crosses the channel as base64 text.
inline constexpr qint64 kMaxReadFileBytes = 64LL << 20;

// Emits `norvan-files-dropped` with the records (nothing for none) and tells
// the user, in the page's language, which files were too large to take.
void sendDroppedFiles(const PageReplies& replies, const DropResult& drop, bool english);

// An HTTP method the page may ask for (a token), and a header name and
// value that cannot split the request (no control characters).
bool isHttpToken(QByteArrayView text);
bool isHeaderValue(QByteArrayView text);

class CoreFacade : public QObject {
  Q_OBJECT
 public:
  CoreFacade(CommandDispatcher& commands, PageReplies replies, QObject* parent = nullptr);
  Q_INVOKABLE void invoke(int id, const QString& command, const QString& argsJson);

 private:
  CommandDispatcher& commands_;
  PageReplies replies_;
};

class HttpFacade : public QObject {
  Q_OBJECT
 public:
  HttpFacade(UrlScope scope, PageReplies replies, QObject* parent = nullptr);
  Q_INVOKABLE void send(int id, const QString& requestJson);
  Q_INVOKABLE void cancel(int id);

 private:
  UrlScope scope_;
  PageReplies replies_;
  QNetworkAccessManager* network_;
  QHash<int, QPointer<QNetworkReply>> running_;
};

class FsFacade : public QObject {
  Q_OBJECT
 public:
  FsFacade(FsScope scope, PageReplies replies, QObject* parent = nullptr);
  Q_INVOKABLE void call(int id, const QString& operation, const QString& path);

 private:
  FsScope scope_;
  PageReplies replies_;
};

class DialogFacade : public QObject {
  Q_OBJECT
 public:
  DialogFacade(QWidget* window, PageReplies replies, QObject* parent = nullptr);
  Q_INVOKABLE void open(int id, const QString& optionsJson);

 private:
  QPointer<QWidget> window_;
  PageReplies replies_;
};

class WindowFacade : public QObject {
  Q_OBJECT
 public:
  WindowFacade(QWidget* window, PageReplies replies, QObject* parent = nullptr);
  Q_INVOKABLE void query(int id, const QString& operation);

 private:
  QPointer<QWidget> window_;
  PageReplies replies_;
};

}  // namespace norvan
