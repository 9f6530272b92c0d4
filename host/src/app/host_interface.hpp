#pragma once
// The host page interface: web/bridge/host-interface.ts, built by the web
// build into the asset table as host-interface.js, bound to this run's
// configuration and injected into every document of the page before its own
// scripts, in the main world.
#include <QJsonObject>
#include <QString>
#include <optional>

class QWebEnginePage;

namespace norvan {

class HttpRelay;

// The configuration the interface is bound to (HostConfig on the page side):
// the API base, the user folders, the application metadata and the relay's
// port and secret (null when requests go through the web channel).
QJsonObject hostInterfaceConfig(const QString& apiBase, const HttpRelay* relay);

// The injected script; nothing when the asset table has no interface.
std::optional<QString> hostInterfaceScript(const QJsonObject& config);

void injectHostInterface(QWebEnginePage* page, const QString& script);

}  // namespace norvan
