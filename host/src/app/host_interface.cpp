/*
 * Builds the configuration the page-side host interface reads and wraps the built interface script
 * as a function of it. The wrapper runs the function only on a document whose protocol and host
 * match the studio's origin. It is registered to run at document creation, in the main world of
 * the top frame only. hostInterfaceConfig feeds hostInterfaceScript, whose string
 * injectHostInterface installs on a page.
 */
#include "host_interface.hpp"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "app/asset_store.hpp"
#include "app/http_relay.hpp"
#include "core/build_config.hpp"
#include "core/js_literal.hpp"

namespace norvan {

QJsonObject hostInterfaceConfig(const QString& apiBase, const HttpRelay* relay) {
  const auto dir = [](QStandardPaths::StandardLocation l) {
    return QStandardPaths::writableLocation(l);
  };
  // relay is JSON null when no relay is given; otherwise its port and secret go into the script's
  // argument.
  return QJsonObject{
      {"apiBase", apiBase},
      {"dirs", QJsonObject{{"home", QDir::homePath()},
                           {"desktop", dir(QStandardPaths::DesktopLocation)},
                           {"document", dir(QStandardPaths::DocumentsLocation)},
                           {"download", dir(QStandardPaths::DownloadLocation)},
                           {"picture", dir(QStandardPaths::PicturesLocation)}}},
      {"app", QJsonObject{{"name", config::kProductName},
                          {"version", config::kVersion},
                          {"identifier", config::kAppId}}},
      {"relay", relay ? QJsonValue(QJsonObject{{"port", relay->port()},
                                               {"secret", QString::fromLatin1(relay->secret())}})
                      : QJsonValue()},
  };
}

std::optional<QString> hostInterfaceScript(const QJsonObject& config) {
  const auto built = AssetStore::read(QStringLiteral("host-interface.js"));
  if (!built) return std::nullopt;
  // The built script reads its configuration as the free name
  // __NORVAN_HOST_CONFIG__: a parameter here, so it never becomes a page global.
  // Only a document of the studio's origin gets the interface (and the relay's secret).
  const QUrl studio(QString::fromLatin1(config::kAppOrigin));
  // The scheme gets a trailing colon because location.protocol reports it that way, e.g. "https:".
  // The literals come from js::string and the configuration from js::value, so the page only ever
  // sees them as data. An empty string from the asset leaves the wrapper with an empty function
  // body.
  return "if (location.protocol === " + js::string(studio.scheme() + ':') +
         " && location.host === " + js::string(studio.host()) +
         ") (function (__NORVAN_HOST_CONFIG__) {\n" + QString::fromUtf8(*built) + "\n})(" +
         js::value(config) + ");";
}

void injectHostInterface(QWebEnginePage* page, const QString& script) {
  QWebEngineScript inject;
  inject.setName(QStringLiteral("norvan-host-interface"));
  inject.setInjectionPoint(QWebEngineScript::DocumentCreation);
  inject.setWorldId(QWebEngineScript::MainWorld);
  // Frames inside the page get no copy; only the top-level document runs the interface.
  inject.setRunsOnSubFrames(false);
  inject.setSourceCode(script);
  page->scripts().insert(inject);
}

}  // namespace norvan
