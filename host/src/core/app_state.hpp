#pragma once
#include <QString>
#include <mutex>

namespace norvan {

// The host's one piece of shared state: the API base the commands report.
// The lock is held only for the read or the replacement.
class AppState {
 public:
  AppState(QString remoteBase, QString localBase)
      : remote_(std::move(remoteBase)), local_(std::move(localBase)), base_(remote_) {}

  QString apiBase() const {
    std::lock_guard lock(mutex_);
    return base_;
  }
  QString setLocalMode(bool local) {
    std::lock_guard lock(mutex_);
    base_ = local ? local_ : remote_;
    return base_;
  }
  const QString& remoteBase() const { return remote_; }
  const QString& localBase() const { return local_; }

 private:
  const QString remote_;
  const QString local_;
  mutable std::mutex mutex_;
  QString base_;
};

}  // namespace norvan
