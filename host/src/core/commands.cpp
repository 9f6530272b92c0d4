/*
 * Turns a named command from the page, with its JSON arguments, into an effect and a call of
 * `done`. invoke first refuses any arguments that are not absent, null or an object. It then
 * branches on the name, and each branch reads its fields through the field helper, which writes a
 * shared error text and lets the branch answer before any effect. Every branch except the probe
 * answers before returning; the probe answers when its network reply finishes. The branches act
 * only through AppState and the CommandServices handed in at construction.
 */
#include "commands.hpp"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "app_state.hpp"
#include "external_pages.hpp"

namespace norvan {
namespace {

// The named field of the arguments when it has the wanted type; a text
// naming the problem otherwise.
template <typename T>
std::optional<T> field(const QString& command, const QJsonValue& args, const QString& name,
                       QJsonValue::Type type, QString& error) {
  // Absent or null arguments read as Undefined, so they are reported as a missing argument rather
  // than as a wrong type.
  const QJsonValue value =
      args.isObject() ? args.toObject().value(name) : QJsonValue(QJsonValue::Undefined);
  if (value.type() != type) {
    // Example: set_local_mode without "en" gives "set_local_mode: missing argument 'en'
    // (boolean)", and with "en":1 gives "set_local_mode: argument 'en' must be a boolean".
    const char* wanted = type == QJsonValue::Bool ? "boolean" : "string";
    error = command + ": " + (value.isUndefined() ? "missing argument '" : "argument '") + name +
            "'" +
            (value.isUndefined() ? QString(" (") + wanted + ")" : QString(" must be a ") + wanted);
    return std::nullopt;
  }
  // The type test above guarantees that the conversion chosen here matches the JSON value.
  if constexpr (std::is_same_v<T, bool>)
    return value.toBool();
  else
    return value.toString();
}

}  // namespace

CommandDispatcher::CommandDispatcher(AppState& state, CommandServices services, QObject* parent)
    : QObject(parent),
      state_(state),
      services_(std::move(services)),
      network_(new QNetworkAccessManager(this)) {}

void CommandDispatcher::invoke(const QString& name, const QJsonValue& args, Done done) {
  QString error;
  // Undefined and null count as no arguments, so commands that take none still accept them, while
  // an array or a number fails here for every name.
  if (!args.isUndefined() && !args.isNull() && !args.isObject()) {
    done(false, name + ": arguments must be an object");
    return;
  }
  if (name == "get_api_base") {
    done(true, state_.apiBase());
  } else if (name == "set_local_mode") {
    const auto en = field<bool>(name, args, "en", QJsonValue::Bool, error);
    // `return done(...)` answers and leaves in one step, so done is never reached a second time
    // below.
    if (!en) return done(false, error);
    done(true, state_.setLocalMode(*en));
  } else if (name == "probe_local_backend") {
    probeLocalBackend(std::move(done));
  } else if (name == "mo_trang_ngoai") {
    const auto key = field<QString>(name, args, "dich", QJsonValue::String, error);
    if (!key) return done(false, error);
    // The key only selects a row of the fixed page table; an unknown key is refused before openUrl
    // is called.
    const auto url = externalPageUrl(*key, services_.siteBase, services_.accountBase);
    if (!url) return done(false, "dich khong hop le: " + *key);
    // openUrl returns text only on failure; an empty optional means the page was opened.
    if (const auto failure = services_.openUrl(QUrl(*url))) return done(false, *failure);
    done(true, QJsonValue::Null);
  } else if (name == "dat_menu_ngon_ngu") {
    const auto en = field<bool>(name, args, "en", QJsonValue::Bool, error);
    if (!en) return done(false, error);
    // An unset service is skipped, but the command still reports success.
    if (services_.setMenuLanguage) services_.setMenuLanguage(*en);
    done(true, QJsonValue::Null);
  } else if (name == "kiem_tra_cap_nhat") {
    if (services_.startUpdateCheck) services_.startUpdateCheck();
    done(true, QJsonValue::Null);
  } else if (name == "khoi_dong_lai") {
    if (services_.restart) services_.restart();
    done(true, QJsonValue::Null);
  } else {
    done(false, "unknown command: " + name);
  }
}

void CommandDispatcher::probeLocalBackend(Done done) {
  QNetworkRequest request(QUrl(services_.localBase + "/health"));
  request.setTransferTimeout(services_.probeTimeoutMs);
  QNetworkReply* reply = network_->get(request);
  // The transfer timeout only counts idle time; this bounds the whole probe.
  auto* limit = new QTimer(reply);
  limit->setSingleShot(true);
  connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
  limit->start(services_.probeTimeoutMs);
  // An abort by the timer also ends in finished, so a timeout and a normal reply both reach this
  // handler.
  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only an error-free reply with a 2xx status counts as up; a timeout, a refused connection or
    // a 503 give false. The command still succeeds, and the page reads the state from the boolean.
    const bool up = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
    // deleteLater because the reply is the sender of the signal being handled.
    reply->deleteLater();
    done(true, up);
  });
}

}  // namespace norvan
