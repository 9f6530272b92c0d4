#include "http_relay.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace norvan {
namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Request headers the relay passes on; the rest describe the hop to the relay.
bool passOn(const QByteArray& name) {
  static const QList<QByteArray> kSkip{"host",
                                       "origin",
                                       "referer",
                                       "connection",
                                       "content-length",
                                       "x-norvan-secret",
                                       "accept-encoding",
                                       "sec-fetch-site",
                                       "sec-fetch-mode",
                                       "sec-fetch-dest",
                                       "sec-ch-ua",
                                       "sec-ch-ua-mobile",
                                       "sec-ch-ua-platform",
                                       "user-agent"};
  return !kSkip.contains(name);
}

struct Pending {
  QByteArray buffer;
  qsizetype headerEnd = -1;
  qsizetype contentLength = 0;
};

bool sameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

HttpRelay::HttpRelay(UrlScope scope, QString pageOrigin, QObject* parent)
    : QObject(parent),
      scope_(std::move(scope)),
      origin_(pageOrigin.toLatin1()),
      server_(new QTcpServer(this)),
      network_(new QNetworkAccessManager(this)) {
  QByteArray raw(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                       reinterpret_cast<quint32*>(raw.data() + raw.size()));
  secret_ = raw.toHex();
  connect(server_, &QTcpServer::newConnection, this, &HttpRelay::onConnection);
}

bool HttpRelay::start() {
  return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 HttpRelay::port() const {
  return server_->serverPort();
}

void HttpRelay::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setProperty("pending", QVariant::fromValue(reinterpret_cast<quintptr>(new Pending)));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, [socket] {
      delete reinterpret_cast<Pending*>(socket->property("pending").value<quintptr>());
      socket->setProperty("pending", QVariant());
      socket->deleteLater();
    });
  }
}

void HttpRelay::respond(QTcpSocket* socket, int status, const QByteArray& reason,
                        const QList<QPair<QByteArray, QByteArray>>& headers,
                        const QByteArray& body) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " +
                    (reason.isEmpty() ? "Status" : reason) + "\r\n";
  head += "Access-Control-Allow-Origin: " + origin_ + "\r\n";
  head += "Access-Control-Expose-Headers: *\r\nVary: Origin\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  socket->write(head);
  socket->write(body);
  socket->disconnectFromHost();
}

void HttpRelay::onReadable(QTcpSocket* socket) {
  auto* p = reinterpret_cast<Pending*>(socket->property("pending").value<quintptr>());
  if (!p) return;
  p->buffer += socket->readAll();
  if (p->headerEnd < 0) {
    p->headerEnd = p->buffer.indexOf("\r\n\r\n");
    if (p->headerEnd < 0) {
      if (p->buffer.size() > kMaxHeaderBytes)
        respond(socket, 431, "Request Header Fields Too Large", {}, {});
      return;
    }
    const QList<QByteArray> lines = p->buffer.left(p->headerEnd).split('\n');
    for (const auto& line : lines.mid(1)) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
        p->contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
  }
  if (p->buffer.size() < p->headerEnd + 4 + p->contentLength) return;

  // Whole request in: parse it and take it off the socket.
  const QList<QByteArray> lines = p->buffer.left(p->headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray secret, origin;
  for (const auto& line : lines.mid(1)) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLower(),
                     value = line.mid(colon + 1).trimmed();
    if (name == "x-norvan-secret") secret = value;
    if (name == "origin") origin = value;
    if (passOn(name) && !name.startsWith("access-control-request")) headers.append({name, value});
  }
  const QByteArray body = p->buffer.mid(p->headerEnd + 4, p->contentLength);
  p->buffer.clear();
  socket->disconnect(this);

  const QByteArray method = requestLine.value(0);
  if (origin != origin_) return respond(socket, 403, "Forbidden", {}, "origin not allowed");
  if (method == "OPTIONS") {
    return respond(socket, 204, "No Content",
                   {{"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD"},
                    {"Access-Control-Allow-Headers", "*, x-norvan-secret"},
                    {"Access-Control-Max-Age", "600"}},
                   {});
  }
  if (!sameBytes(secret, secret_)) return respond(socket, 403, "Forbidden", {}, "bad secret");
  const QUrl relayUrl("http://relay" + QString::fromLatin1(requestLine.value(1)));
  const QUrl target(QUrlQuery(relayUrl).queryItemValue("u", QUrl::FullyDecoded), QUrl::StrictMode);
  const QByteArray realMethod = QUrlQuery(relayUrl).queryItemValue("m").toLatin1();
  if (!target.isValid() || !scope_.allows(target))
    return respond(socket, 403, "Forbidden", {{"X-Norvan-Refused", "1"}},
                   "url not allowed: " + target.toEncoded());
  forward(socket, realMethod.isEmpty() ? method : realMethod, target, headers, body);
}

void HttpRelay::forward(QTcpSocket* socket, const QByteArray& method, const QUrl& target,
                        const QList<QPair<QByteArray, QByteArray>>& headers,
                        const QByteArray& body) {
  QNetworkRequest request(target);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
  QPointer<QTcpSocket> client(socket);
  // The page gave up (abort): stop the upstream request too.
  connect(socket, &QTcpSocket::disconnected, reply, &QNetworkReply::abort);
  connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl& next) {
    if (scope_.allows(next))
      emit reply->redirectAllowed();
    else
      reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, client, target] {
    reply->deleteLater();
    if (!client) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      // No answer at all: the page's fetch must fail like a network error.
      return respond(client, 502, "Bad Gateway", {{"X-Norvan-Network-Error", "1"}},
                     reply->errorString().toUtf8());
    }
    QList<QPair<QByteArray, QByteArray>> out;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
      const QByteArray lower = name.toLower();
      if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding" ||
          lower == "content-encoding" || lower.startsWith("access-control-"))
        continue;
      out.append({name, value});
    }
    out.append({"X-Norvan-Url", reply->url().toEncoded()});
    respond(client, status.toInt(),
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), out,
            reply->readAll());
  });
  Q_UNUSED(target);
}

}  // namespace norvan
