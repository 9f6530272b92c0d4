#pragma once
// One running studio per user profile: the web engine locks the profile's
// storage, so a second process could save nothing. A later start hands its
// files to the running one, which comes forward, and exits.
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace norvan {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `profileFolder` identifies the profile (the user's data folder).
  explicit SingleInstance(const QString& profileFolder, QObject* parent = nullptr);

  // True when another process already runs this profile and has taken
  // `files`: this start should end. False when this process is the first.
  bool handOver(const QStringList& files);

  // Serves later starts: `onStart` gets their files (possibly none).
  void listen(std::function<void(const QStringList&)> onStart);

 private:
  QString folder_;
  QString serverName_;
  QLockFile lock_;
  QLocalServer* server_ = nullptr;
};

// The command line's arguments that name existing files, made absolute.
QStringList filesFromArguments(const QStringList& arguments);

}  // namespace norvan
