#pragma once
// The updater: every check (the silent one at start-up, the menu's items, the
// command kiem_tra_cap_nhat) is a task on its own thread that reads the
// release manifest, downloads a newer release while hashing it, verifies its
// minisign signature and installs it, reporting each stage to the page's
// update hook in order.
//
// On Linux a release is a signed .tar.gz of the install folder. It is
// unpacked into a new version folder under a writable root (beside the
// running version's folder when that is writable, else under the user's data
// folder) and the symlink `current` there is switched to it by a rename; the
// restart then starts `current/norvan`.
#include <QObject>
#include <QSet>
#include <QString>

#include "page_interface.hpp"

class QThread;

namespace norvan {

struct UpdaterConfig {
  QString base;           // the update server's https base
  QByteArray publicKey;   // base64 of the minisign key file; empty fails every check
  QString version;        // the running version
  QString runningFolder;  // the folder of the executable as started
  QString dataFolder;     // the user's data folder, the fallback root
  QString extraCaFile;    // PEM of a further trusted authority (development and tests)
};

class UpdateCheck : public QObject {
  Q_OBJECT
 public:
  UpdateCheck(PageReplies replies, UpdaterConfig config, QObject* parent = nullptr);
  ~UpdateCheck() override;

  // Starts one independent check; `userRequested` makes "nothing newer" and
  // a failed manifest speak (thuCong).
  void check(bool userRequested);

 private:
  PageReplies replies_;
  UpdaterConfig config_;
  QSet<QThread*> running_;
};

// The program a restart starts: the executable as found at start-up (the
// file may since have been replaced), or the `current` launcher once an
// update was installed.
QString restartProgram();
void setRestartProgram(const QString& path);

}  // namespace norvan
