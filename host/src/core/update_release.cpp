#include "update_release.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <limits>

#include "js_literal.hpp"

namespace norvan::update {
namespace {

// RFC 3339 date-time, with the field ranges checked (leap seconds allowed).
bool isRfc3339(const QString& text) {
  static const QRegularExpression re(
      R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-](\d{2}):(\d{2}))$)");
  const auto m = re.match(text);
  if (!m.hasMatch()) return false;
  const auto n = [&m](int i) { return m.captured(i).toInt(); };
  const int year = n(1), month = n(2), day = n(3);
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  if (n(4) > 23 || n(5) > 59 || n(6) > 60) return false;
  if (m.capturedLength(9) && (n(9) > 23 || n(10) > 59)) return false;
  return true;
}

}  // namespace

std::optional<QString> endpoint(const QString& base) {
  QString b = base;
  while (b.endsWith('/')) b.chop(1);
  const QUrl url(b + "/download/updates.json", QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return std::nullopt;
  return url.toString();
}

std::variant<Release, QString> readManifest(const QByteArray& json, const QString& platform) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    return QStringLiteral("the update manifest is not a JSON object");
  const QJsonObject m = doc.object();
  const QString versionText = m.value("version").toString();
  // The version later travels into a page script: only a true semantic version is taken.
  const auto version = SemVer::parse(versionText);
  if (!version) return "invalid value for `version`: " + versionText;
  if (m.contains("pub_date")) {
    const QString date = m.value("pub_date").toString();
    if (!m.value("pub_date").isString() || !isRfc3339(date))
      return "invalid value for `pub_date`: " + date;
  }
  QJsonObject entry = m;
  if (m.contains("platforms")) {
    const QJsonValue e = m.value("platforms").toObject().value(platform);
    if (!e.isObject())
      return "the platform `" + platform + "` was not found on the response `platforms` object";
    entry = e.toObject();
  }
  const QString url = entry.value("url").toString();
  if (url.isEmpty()) return QStringLiteral("the `url` field was not set on the updater response");
  const QString signature = entry.value("signature").toString();
  if (signature.isEmpty())
    return QStringLiteral("the `signature` field was not set on the updater response");
  return Release{*version, url, signature};
}

void Progress::setTotal(const QByteArray& contentLength) {
  total_ = -1;
  if (contentLength.isEmpty() || contentLength.size() > 18) return;
  for (const char c : contentLength)
    if (c < '0' || c > '9') return;
  total_ = contentLength.toLongLong();
}

std::optional<int> Progress::add(qint64 bytes) {
  downloaded_ += bytes;
  if (total_ <= 0) return std::nullopt;
  const double ratio = static_cast<double>(downloaded_) / static_cast<double>(total_) * 100.0;
  int percent = 0;
  if (std::isnan(ratio))
    percent = 0;
  else if (ratio >= static_cast<double>(std::numeric_limits<int>::max()))
    percent = std::numeric_limits<int>::max();
  else
    percent = static_cast<int>(ratio);
  // A compressed or lying answer can run past its length: never report more than 100.
  percent = std::min(percent, 100);
  if (percent / 10 <= last_ / 10) return std::nullopt;
  last_ = percent;
  return percent;
}

QString statusScript(State state, const QString& version, int percent, bool userRequested) {
  static const char* const kNames[] = {"available", "downloading", "ready", "uptodate", "error"};
  return "window.__norvikUpdateStatus && window.__norvikUpdateStatus(" +
         js::string(QString::fromLatin1(kNames[static_cast<int>(state)])) +
         ", {version: " + js::string(version) + ", phanTram: " + QString::number(percent) +
         ", thuCong: " + (userRequested ? "true" : "false") + "})";
}

}  // namespace norvan::update
