/*
 * A localhost HTTP server through which the page sends requests that the host then makes itself.
 * Each connection buffers its input in a Pending record. checkHeaders decides origin, secret,
 * length and target from the headers before any body byte is read. forward replays the request
 * through QNetworkAccessManager and writes the upstream answer back with CORS headers for the
 * page's origin. refuse answers and winds a connection down, and every answer carries Connection:
 * close.
 */
#include "http_relay.hpp"

#include "page_interface.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <sys/socket.h>

namespace norvan {
namespace {

// One byte past this limit is read, so that an oversized header block can be recognised.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// The largest body the page sends: a 24-megapixel photo as 16-bit PNG is well under it.
constexpr qsizetype kMaxBodyBytes = qsizetype(512) << 20;
// connections_ rises for each accepted socket and falls in its disconnected handler.
constexpr int kMaxConnections = 32;
// A request must keep arriving; an answer may take as long as the server needs.
constexpr int kIdleTimeoutMs = 10'000;
// Request headers the relay passes on; the rest describe the hop to the relay.
bool passOn(const QByteArray& name) {
  // Names are matched exactly, so callers pass them lowercased, as checkHeaders does.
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

// Every byte pair is combined, so the time taken does not depend on where the first difference
// lies; only a length mismatch returns early.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

// bodyStart and contentLength are valid only once headersChecked is set. Offsets are into buffer,
// which may already hold the start of the body.
struct HttpRelay::Pending {
  QByteArray buffer;
  bool headersChecked = false;
  qsizetype bodyStart = 0;
  qsizetype contentLength = 0;
  QByteArray method;
  QUrl target;
  QList<QPair<QByteArray, QByteArray>> headers;
  QTimer* idle = nullptr;
};

HttpRelay::HttpRelay(UrlScope scope, QString pageOrigin, QObject* parent)
    : QObject(parent),
      scope_(std::move(scope)),
      origin_(pageOrigin.toLatin1()),
      server_(new QTcpServer(this)),
      network_(new QNetworkAccessManager(this)) {
  // 32 random bytes become a 64-character hex secret that every request must repeat in
  // x-norvan-secret.
  QByteArray raw(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                       reinterpret_cast<quint32*>(raw.data() + raw.size()));
  secret_ = raw.toHex();
  connect(server_, &QTcpServer::newConnection, this, &HttpRelay::onConnection);
}

bool HttpRelay::start() {
  // Port 0 lets the system pick a free port; port() reports 0 until this listen succeeds.
  return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 HttpRelay::port() const {
  return server_->serverPort();
}

void HttpRelay::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (connections_ >= kMaxConnections) {
      // Full: make room by dropping the oldest connection that has not yet
      // sent its headers (held open by someone else, never by the page), or
      // refuse this one when every place is a request in progress.
      unchecked_.removeIf([](const QPointer<QTcpSocket>& s) { return !s; });
      if (unchecked_.isEmpty()) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      unchecked_.takeFirst()->abort();
    }
    ++connections_;
    // Qt stops taking bytes off the connection past this: a sender that is
    // refused or slow cannot fill the host's memory.
    socket->setReadBufferSize(256 * 1024);
    // A socket stays in unchecked_ until its headers are complete. An entry turns null once its
    // socket is deleted, and those entries are pruned above.
    unchecked_.append(socket);
    auto* pending = new HttpRelay::Pending;
    pending->idle = new QTimer(socket);
    pending->idle->setSingleShot(true);
    connect(pending->idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    pending->idle->start(kIdleTimeoutMs);
    // The disconnected handler deletes the record and clears the property, so a later onReadable
    // finds null and returns.
    socket->setProperty("pending", QVariant::fromValue(reinterpret_cast<quintptr>(pending)));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      delete reinterpret_cast<HttpRelay::Pending*>(socket->property("pending").value<quintptr>());
      socket->setProperty("pending", QVariant());
      --connections_;
      socket->deleteLater();
    });
  }
}

void HttpRelay::respond(QTcpSocket* socket, int status, const QByteArray& reason,
                        const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body,
                        bool close) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " +
                    (reason.isEmpty() ? "Status" : reason) + "\r\n";
  head += "Access-Control-Allow-Origin: " + origin_ + "\r\n";
  head += "Access-Control-Expose-Headers: *\r\nVary: Origin\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  socket->write(head);
  socket->write(body);
  if (close) socket->disconnectFromHost();
}

void HttpRelay::onReadable(QTcpSocket* socket) {
  auto* p = reinterpret_cast<HttpRelay::Pending*>(socket->property("pending").value<quintptr>());
  if (!p) return;
  // Every arrival restarts the timer, so only a sender that stalls for kIdleTimeoutMs is aborted.
  p->idle->start(kIdleTimeoutMs);
  if (!p->headersChecked) {
    // The read is capped so the buffer never exceeds kMaxHeaderBytes + 1. For example, with 60 KB
    // already buffered, at most 4 KB + 1 more is read; anything further stays in the socket.
    p->buffer += socket->read(kMaxHeaderBytes + 1 - p->buffer.size());
    const qsizetype headerEnd = p->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
      if (p->buffer.size() > kMaxHeaderBytes) refuse(socket, 431, "request headers too large");
      return;
    }
    // Everything about the caller is decided from the headers, before a
    // byte of the body is read.
    unchecked_.removeAll(socket);
    if (!checkHeaders(socket, p, headerEnd)) return;
  }
  // wanted is the number of body bytes still missing. For example, headers ending at 300 give
  // bodyStart 304; with contentLength 100 and 350 bytes buffered, 54 more are read. Bytes beyond
  // the body are never taken off the socket.
  const qsizetype wanted = p->bodyStart + p->contentLength - p->buffer.size();
  if (wanted > 0) p->buffer += socket->read(wanted);
  if (p->buffer.size() < p->bodyStart + p->contentLength) return;

  const QByteArray body = p->buffer.mid(p->bodyStart, p->contentLength);
  p->buffer.clear();
  p->idle->stop();
  // With readyRead cut, later bytes on this socket are never parsed as another request.
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  forward(socket, p->method, p->target, p->headers, body);
}

void HttpRelay::refuse(QTcpSocket* socket, int status, const QByteArray& why,
                       const QList<QPair<QByteArray, QByteArray>>& headers) {
  static const QHash<int, QByteArray> kReasons{
      {204, "No Content"},        {400, "Bad Request"},
      {403, "Forbidden"},         {411, "Length Required"},
      {413, "Content Too Large"}, {431, "Request Header Fields Too Large"}};
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  // close is false: the write shutdown below ends the connection instead of disconnectFromHost.
  respond(socket, status, kReasons.value(status, "Refused"), headers, why, false);
  // Closing with the caller's unread body in the way would reset the
  // connection and lose the answer: end our side, then drop whatever still
  // arrives (never kept) until the caller closes or a short grace ends.
  socket->flush();
  const auto finishWrite = [socket] {
    // The write side shuts only once every queued byte has gone, so the whole answer precedes end
    // of stream. bytesWritten retries the check until then.
    if (socket->bytesToWrite() == 0)
      ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
  };
  connect(socket, &QTcpSocket::bytesWritten, socket, finishWrite);
  finishWrite();
  connect(socket, &QTcpSocket::readyRead, socket,
          [socket] { socket->skip(socket->bytesAvailable()); });
  QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
}

bool HttpRelay::checkHeaders(QTcpSocket* socket, HttpRelay::Pending* p, qsizetype headerEnd) {
  // Lines are split on LF alone; trimmed() later removes each CR.
  const QList<QByteArray> lines = p->buffer.left(headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  QByteArray secret, origin, length;
  bool chunked = false;
  for (const auto& line : lines.mid(1)) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLower(),
                     value = line.mid(colon + 1).trimmed();
    if (name == "x-norvan-secret") secret = value;
    if (name == "origin") origin = value;
    if (name == "content-length") length = value;
    // Any Transfer-Encoding header, whatever its value, leads to a 411 below.
    if (name == "transfer-encoding") chunked = true;
    if (passOn(name) && !name.startsWith("access-control-request"))
      p->headers.append({name, value});
  }
  const QByteArray method = requestLine.value(0);
  // The origin is checked before OPTIONS, so a preflight from another origin gets 403 rather than
  // the CORS allowances.
  if (origin != origin_) return refuse(socket, 403, "origin not allowed"), false;
  // A preflight skips the secret check and gets 204 with the allowed methods and headers, cached
  // for 600 seconds.
  if (method == "OPTIONS") {
    refuse(socket, 204, {},
           {{"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD"},
            {"Access-Control-Allow-Headers", "*, x-norvan-secret"},
            {"Access-Control-Max-Age", "600"}});
    return false;
  }
  if (!sameBytes(secret, secret_)) return refuse(socket, 403, "bad secret"), false;
  if (chunked) return refuse(socket, 411, "a body needs a Content-Length"), false;
  // Content-Length must be 1 to 12 ASCII digits, with no sign, space or list. Twelve digits cannot
  // overflow toLongLong, and the kMaxBodyBytes check follows. A missing header means an empty
  // body.
  bool plain = !length.isEmpty() && length.size() <= 12;
  for (const char c : length) plain = plain && c >= '0' && c <= '9';
  if (!length.isEmpty() && !plain) return refuse(socket, 400, "bad Content-Length"), false;
  p->contentLength = length.isEmpty() ? 0 : length.toLongLong();
  if (p->contentLength > kMaxBodyBytes) return refuse(socket, 413, "body too large"), false;

  // The request target is a path and query. A dummy host turns it into a URL so that QUrlQuery can
  // read u (the real target, decoded) and m (an optional method override).
  const QUrl relayUrl("http://relay" + QString::fromLatin1(requestLine.value(1)));
  const QUrl target(QUrlQuery(relayUrl).queryItemValue("u", QUrl::FullyDecoded), QUrl::StrictMode);
  const QByteArray realMethod = QUrlQuery(relayUrl).queryItemValue("m").toUtf8();
  // StrictMode makes a malformed u invalid, and it is refused the same way as an out-of-scope URL.
  if (!target.isValid() || !scope_.allows(target)) {
    refuse(socket, 403, "url not allowed: " + target.toEncoded(), {{"X-Norvan-Refused", "1"}});
    return false;
  }
  // Without m, the request line's method is used. m is uppercased, e.g. put becomes PUT, and
  // either way the method must be an HTTP token.
  p->method = realMethod.isEmpty() ? method : realMethod.toUpper();
  if (!isHttpToken(p->method)) return refuse(socket, 400, "invalid method"), false;
  p->target = target;
  p->headersChecked = true;
  p->bodyStart = headerEnd + 4;
  return true;
}

void HttpRelay::forward(QTcpSocket* socket, const QByteArray& method, const QUrl& target,
                        const QList<QPair<QByteArray, QByteArray>>& headers,
                        const QByteArray& body) {
  QNetworkRequest request(target);
  // A redirect proceeds only when redirectAllowed is emitted, which the handler below does just
  // for URLs scope_ allows.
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
    // The page's socket may already be gone; the reply is still scheduled for deletion above.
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
      // Framing, encoding and upstream CORS headers are dropped, because respond writes its own
      // Content-Length and CORS lines.
      if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding" ||
          lower == "content-encoding" || lower.startsWith("access-control-"))
        continue;
      out.append({name, value});
    }
    // X-Norvan-Url gives the page the final URL after any allowed redirects.
    out.append({"X-Norvan-Url", reply->url().toEncoded()});
    respond(client, status.toInt(),
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), out,
            reply->readAll());
  });
  Q_UNUSED(target);
}

}  // namespace norvan
