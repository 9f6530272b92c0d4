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

class PageReplies {
 public:
  explicit PageReplies(QWebEnginePage* page) : page_(page) {}
  void reply(int id, bool ok, const QJsonValue& value) const;
  void emitEvent(const QString& name, const QJsonValue& payload) const;
  void evaluate(const QString& script) const;

 private:
  QPointer<QWebEnginePage> page_;
};

// Emits `norvan-files-dropped` with the records; nothing is sent for none.
void sendDroppedFiles(const PageReplies& replies, const std::vector<DroppedFile>& files);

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
