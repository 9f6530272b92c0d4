#pragma once
// The window-free half of the updater: reading the release manifest, the
// download's progress steps and the status scripts sent to the page.
#include <QByteArray>
#include <QString>
#include <variant>

#include "semver.hpp"

namespace norvan::update {

// The manifest's platform key for this build.
inline constexpr const char* kPlatform = "linux-x86_64";

// The manifest's address for an update base; nothing unless it is https.
std::optional<QString> endpoint(const QString& base);

struct Release {
  SemVer version;
  QString url;
  QString signature;  // base64 of the signature file
};

// The release the manifest describes for `platform`, or the check's error text.
std::variant<Release, QString> readManifest(const QByteArray& json,
                                            const QString& platform = kPlatform);

// "downloading" statuses: one per ten-percent step entered, never past 100.
class Progress {
 public:
  // The Content-Length header; anything but plain decimal digits leaves the total unknown.
  void setTotal(const QByteArray& contentLength);
  // Counts a chunk; the percent to report when it enters a further step.
  std::optional<int> add(qint64 bytes);
  qint64 downloaded() const { return downloaded_; }

 private:
  qint64 downloaded_ = 0;
  qint64 total_ = -1;
  int last_ = -1;
};

enum class State { Available, Downloading, Ready, UpToDate, Error };

// The script that hands one status to the page's update hook (guarded, so a
// page without the hook ignores it).
QString statusScript(State state, const QString& version, int percent, bool userRequested);

}  // namespace norvan::update
