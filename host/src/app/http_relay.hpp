#pragma once
// The host's HTTP client for large bodies. The web channel carries text only,
// so a photo sent through it is base64 inside JSON both ways (seconds for a
// 24-megapixel image). The relay is a loopback-only HTTP endpoint the page
// posts raw bytes to; it checks a per-run secret and the page origin, then
// performs the request itself under the same URL allow-list and streams the
// answer back unchanged.
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include "core/url_scope.hpp"

class QNetworkAccessManager;
class QTcpServer;
class QTcpSocket;

namespace norvan {

class HttpRelay : public QObject {
  Q_OBJECT
 public:
  HttpRelay(UrlScope scope, QString pageOrigin, QObject* parent = nullptr);
  // Listens on 127.0.0.1 at a free port; false when that is impossible (the
  // page then uses the web channel).
  bool start();
  quint16 port() const;
  const QByteArray& secret() const { return secret_; }

 private:
  struct Pending;
  void onConnection();
  void onReadable(QTcpSocket* socket);
  // False when the request was refused (and answered) on its headers alone.
  bool checkHeaders(QTcpSocket* socket, Pending* p, qsizetype headerEnd);
  void refuse(QTcpSocket* socket, int status, const QByteArray& why,
              const QList<QPair<QByteArray, QByteArray>>& headers = {});
  void respond(QTcpSocket* socket, int status, const QByteArray& reason,
               const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body,
               bool close = true);
  void forward(QTcpSocket* socket, const QByteArray& method, const QUrl& target,
               const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body);

  UrlScope scope_;
  QByteArray origin_;
  QByteArray secret_;
  QTcpServer* server_;
  QNetworkAccessManager* network_;
  int connections_ = 0;
  QList<QPointer<QTcpSocket>> unchecked_;  // connected, headers not yet in; oldest first
};

}  // namespace norvan
