#pragma once
#include <QJsonValue>
#include <QObject>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

namespace norvan {

class AppState;

// What the commands need from the rest of the host; tests give stand-ins.
struct CommandServices {
  // Opens a web page in the default browser; on failure returns the system's text.
  std::function<std::optional<QString>(const QUrl&)> openUrl;
  std::function<void(bool english)> setMenuLanguage;
  std::function<void()> startUpdateCheck;
  std::function<void()> restart;
  QString siteBase;
  QString accountBase;
  QString localBase;  // "http://127.0.0.1:8799"; the probe asks <localBase>/health
  int probeTimeoutMs = 800;
};

// The seven host commands the page may invoke by name. Arguments are checked
// here, before any effect; a failure is a plain text for the page's rejected
// promise. `done` is called exactly once, possibly later (the probe).
class CommandDispatcher : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(bool ok, const QJsonValue& result)>;
  CommandDispatcher(AppState& state, CommandServices services, QObject* parent = nullptr);

  void invoke(const QString& name, const QJsonValue& args, Done done);

 private:
  void probeLocalBackend(Done done);

  AppState& state_;
  CommandServices services_;
  QNetworkAccessManager* network_;
};

}  // namespace norvan
