#include "url_scope.hpp"

namespace norvan {
namespace {

QString originOf(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https") return {};
  const int defaultPort = scheme == "https" ? 443 : 80;
  return scheme + "://" + url.host().toLower() + ":" + QString::number(url.port(defaultPort));
}

}  // namespace

UrlScope::UrlScope(const QStringList& origins) {
  for (const auto& o : origins) {
    const QString normal = originOf(QUrl(o));
    if (!normal.isEmpty() && !origins_.contains(normal)) origins_ << normal;
  }
}

bool UrlScope::allows(const QUrl& url) const {
  if (!url.userInfo().isEmpty()) return false;
  const QString origin = originOf(url);
  return !origin.isEmpty() && origins_.contains(origin);
}

}  // namespace norvan
