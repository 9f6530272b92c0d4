/*
 * Serves each request on the application's scheme from the embedded asset table. The URL path is
 * resolved to a table key and that asset is decompressed. Its type is chosen from the key and its
 * first bytes, HTML gets the handler's policy through withPolicyMeta, and the bytes go back in a
 * buffer.
 */
#include "asset_scheme_handler.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

#include "asset_store.hpp"
#include "core/asset_resolver.hpp"
#include "mime.hpp"

namespace norvan {

AssetSchemeHandler::AssetSchemeHandler(QString policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), policy_(std::move(policy)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QString key =
      resolveAssetPath(job->requestUrl().path(QUrl::FullyEncoded), &AssetStore::contains);
  auto bytes = AssetStore::read(key);
  if (!bytes) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QByteArray keyUtf8 = key.toUtf8();
  const std::string type =
      contentTypeFor(std::string_view(keyUtf8.constData(), keyUtf8.size()),
                     std::string_view(bytes->constData(), std::min<qsizetype>(bytes->size(), 8)));
  // rfind at position 0 is a prefix test, so "text/html; charset=utf-8" also counts as HTML.
  if (type.rfind("text/html", 0) == 0) *bytes = withPolicyMeta(*bytes, policy_);
  // The buffer is a child of the job, so it is freed along with the request.
  auto* buffer = new QBuffer(job);
  buffer->setData(*bytes);
  // Qt takes a bare MIME type here; the page and its scripts are UTF-8 throughout.
  job->reply(QByteArray::fromStdString(type.substr(0, type.find(';'))), buffer);
}

}  // namespace norvan
