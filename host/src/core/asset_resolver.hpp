#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvan {

// Maps a request path of the private scheme to an asset key (no leading
// slash). A path naming no asset falls back to "<path>.html", then
// "<path>/index.html", then "index.html" — so every unknown path answers the
// index page, which the page's bridge relies on.
QString resolveAssetPath(const QString& requestPath,
                         const std::function<bool(const QString&)>& exists);

// The content-security policy for HTML answers.
QString contentSecurityPolicy(const QStringList& connectOrigins);

// Puts the policy into an HTML page as a <meta http-equiv> right after the
// first head start tag, ahead of every script (Qt 6.4 cannot set response
// headers on a custom scheme).
QByteArray withPolicyMeta(const QByteArray& html, const QString& policy);

}  // namespace norvan
