/*
 * Serves the private scheme's assets. resolveAssetPath maps a request path to an existing asset
 * key, and HTML answers carry the policy from contentSecurityPolicy, inserted by withPolicyMeta.
 */
#include "asset_resolver.hpp"

#include <QRegularExpression>
#include <QUrl>

namespace norvan {

QString resolveAssetPath(const QString& requestPath,
                         const std::function<bool(const QString&)>& exists) {
  QString path = requestPath;
  // The trailing slash is dropped before decoding, so "/docs/" becomes "docs" and the lookup tries
  // "docs", then "docs.html", then "docs/index.html".
  if (path.endsWith('/')) path.chop(1);
  path = QUrl::fromPercentEncoding(path.toUtf8());
  if (path.startsWith('/')) path.remove(0, 1);
  if (path.isEmpty()) path = "index.html";
  for (const QString& candidate : {path, path + ".html", path + "/index.html"}) {
    if (exists(candidate)) return candidate;
  }
  return "index.html";
}

QString contentSecurityPolicy(const QStringList& connectOrigins) {
  const QString self = "'self' norvan: qrc:";
  return QStringList{
      "default-src " + self,
      "img-src 'self' data: blob: https:",
      "media-src 'self' data: blob:",
      "style-src 'self' 'unsafe-inline'",
      "font-src 'self' data:",
      "script-src 'self' 'unsafe-inline' 'unsafe-eval'",
      "connect-src 'self' blob: data: norvan: " + connectOrigins.join(' '),
      "script-src-attr 'unsafe-inline'",
      "style-src-attr 'unsafe-inline'",
      "style-src-elem 'self' 'unsafe-inline'",
  }
      .join("; ");
}

QByteArray withPolicyMeta(const QByteArray& html, const QString& policy) {
  static const QRegularExpression headTag(R"(<head(\s[^>]*)?>)",
                                          QRegularExpression::CaseInsensitiveOption);
  const QString escaped = policy.toHtmlEscaped();
  const QByteArray meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped.toUtf8() + "\">";
  // Only the first 64 KiB is searched for the tag. A page without one gets the meta tag in front
  // of the whole document.
  const auto match = headTag.match(QString::fromUtf8(html.left(65536)));
  if (!match.hasMatch()) return meta + html;
  // The match ran on a decoded prefix: find the same tag in the bytes.
  const QByteArray tag = match.captured(0).toUtf8();
  // The tag is looked up again in the raw bytes because offsets in the decoded text need not match
  // byte offsets. The first occurrence of the tag's bytes is used.
  const qsizetype at = html.indexOf(tag);
  QByteArray out = html;
  out.insert(at + tag.size(), meta);
  return out;
}

}  // namespace norvan
