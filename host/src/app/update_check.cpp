/*
 * Runs update checks. check puts a new UpdateTask on its own thread. The task's run fetches the
 * manifest, and a newer release is then downloaded into a ReleaseFile while being hashed, checked
 * against its minisign signature, unpacked with tar into a new version folder and made current by
 * switching a symlink. Status scripts travel by signal to the page through PageReplies. Two pieces
 * of process-wide state are shared: gInstall keeps installs from overlapping and remembers what
 * was installed, and gRestartProgram holds the launcher a restart uses. finish releases the guard
 * and emits finished, which stops the thread and deletes the task.
 */
#include "update_check.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <memory>
#include <optional>

#include "core/minisign.hpp"
#include "core/update_release.hpp"

namespace norvan {
namespace {

using update::State;

// The manifest is read up to one byte past this limit, so a body that is too large can be told
// apart from one exactly at the limit.
constexpr qint64 kMaxManifestBytes = 1 << 20;
// 2 << 30 is 2147483648 bytes. The qint64 keeps the shift out of int range.
constexpr qint64 kMaxReleaseBytes = qint64(2) << 30;
// Aborts a request once no bytes have moved for 30 s.
constexpr int kTransferTimeoutMs = 30'000;

// Guards gRestartProgram, which task threads write and other threads read.
QMutex gRestartLock;
QString gRestartProgram;

// One install at a time in the whole process, and no second download of a
// release that is already installed: two checks a few seconds apart (start-up
// and the page's own) would otherwise both download and install.
struct InstallGuard {
  QMutex lock;
  bool busy = false;
  // The last release this process installed. Later checks compare the manifest against it.
  std::optional<SemVer> installed;
};
InstallGuard gInstall;

// The downloaded release in a private folder: created exclusively, hashed
// while written, and the same open file later verified and unpacked.
class ReleaseFile {
 public:
  bool open() {
    // The private folder and the file inside it are removed when this object is destroyed.
    if (!dir_.isValid()) return false;  // mkdtemp: mode 0700
    path_ = dir_.path() + "/release.tar.gz";
    // O_EXCL fails if the name already exists. O_CLOEXEC keeps the descriptor out of spawned
    // processes, and tar gets the file through descriptorPath instead.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd_ >= 0;
  }
  ~ReleaseFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool write(QByteArrayView bytes) {
    // The bytes are hashed as they arrive, so a prehashed signature needs no second pass over the
    // file.
    hasher_.update(bytes);
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
      // A write interrupted by a signal is retried. A short write continues from where it stopped,
      // and a zero or error result fails.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      left -= n;
    }
    size_ += bytes.size();
    return true;
  }
  std::optional<QString> verify(const minisign::PublicKey& key, const minisign::Signature& sig) {
    const minisign::Digest digest = hasher_.finish();
    if (sig.prehashed) return minisign::verify(key, sig, digest, std::nullopt);
    // The legacy form signs the bytes themselves: map the file rather than read it in.
    if (size_ == 0) return minisign::verify(key, sig, digest, QByteArrayView());
    void* map = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (map == MAP_FAILED) return QStringLiteral("cannot read the downloaded release");
    auto result =
        minisign::verify(key, sig, digest, QByteArrayView(static_cast<const char*>(map), size_));
    ::munmap(map, static_cast<size_t>(size_));
    return result;
  }
  // The open file as a path another process can read: the same inode whatever
  // happens to the name in the folder meanwhile.
  QString descriptorPath() const { return "/proc/self/fd/" + QString::number(fd_); }
  // The writes leave the offset at the end. This moves it back to the start before unpacking and
  // reports whether that worked.
  bool rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

 private:
  QTemporaryDir dir_{QDir::tempPath() + "/norvan-update-XXXXXX"};
  QString path_;
  int fd_ = -1;
  qint64 size_ = 0;
  minisign::Hasher hasher_;
};

// With runningFolder "/opt/norvan/1.2.0" the root is "/opt/norvan" if that folder is writable,
// else dataFolder + "/versions". An empty runningFolder always falls back to the data folder.
QString installRoot(const UpdaterConfig& config) {
  const QFileInfo running(config.runningFolder);
  const QString beside = running.absolutePath();
  if (!config.runningFolder.isEmpty() && QFileInfo(beside).isWritable()) return beside;
  return config.dataFolder + "/versions";
}

// Unpacks the verified release into a new version folder and points `current`
// at it. Sets the launcher to restart; returns the error, if any.
std::optional<QString> install(ReleaseFile& file, const QString& root, const QString& version,
                               QString& launcherPath) {
  if (!QDir().mkpath(root)) return "cannot create " + root;
  // Staging sits inside the root, so the later rename stays on one filesystem. Any early return
  // removes it.
  QTemporaryDir staging(root + "/.staging-XXXXXX");
  if (!staging.isValid() || !file.rewind()) return "cannot prepare the install folder in " + root;
  QProcess tar;
  tar.setStandardInputFile(file.descriptorPath());
  // --no-same-owner gives the extracted files to the current user, not to the owners recorded in
  // the archive.
  tar.start("tar", {"-xzf", "-", "--no-same-owner", "-C", staging.path()});
  // tar gets up to 300000 ms (five minutes). A timeout, a crash or a non-zero exit all fail with
  // tar's stderr.
  if (!tar.waitForFinished(300'000) || tar.exitStatus() != QProcess::NormalExit ||
      tar.exitCode() != 0)
    return "cannot unpack the update: " + QString::fromLocal8Bit(tar.readAllStandardError());
  const QFileInfo launcher(staging.path() + "/norvan");
  if (!launcher.isFile() || !launcher.isExecutable())
    return QStringLiteral("the update has no norvan program at its top level");
  ::chmod(QFile::encodeName(staging.path()).constData(), 0755);

  QString name = version;
  // If "1.3.0" is taken, the loop tries "1.3.0-2", then "1.3.0-3", and so on.
  for (int n = 2; QFileInfo::exists(root + '/' + name); ++n)
    name = version + '-' + QString::number(n);
  if (!QDir().rename(staging.path(), root + '/' + name))
    return "cannot place the update in " + root;
  // The folder now lives under its final name, so the destructor must not remove it.
  staging.setAutoRemove(false);

  // A new link beside the old one, renamed over it: `current` is never missing.
  const QString link = root + "/current";
  const QString fresh = root + "/.current-" + name;
  QFile::remove(fresh);
  // The target is the bare folder name, so the link resolves inside the root. rename replaces the
  // old link in one step.
  if (::symlink(QFile::encodeName(name).constData(), QFile::encodeName(fresh).constData()) != 0 ||
      ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData()) != 0)
    return "cannot switch " + link + " to the new version";
  // Going through the link means a restart starts whatever `current` names.
  launcherPath = link + "/norvan";
  return std::nullopt;
}

}  // namespace

QString restartProgram() {
  QMutexLocker locker(&gRestartLock);
  return gRestartProgram;
}

void setRestartProgram(const QString& path) {
  QMutexLocker locker(&gRestartLock);
  gRestartProgram = path;
}

// One check, living on its own thread. Every status goes out through
// `status`, queued to the window's thread in the order sent.
class UpdateTask : public QObject {
  Q_OBJECT
 public:
  UpdateTask(UpdaterConfig config, bool userRequested)
      : config_(std::move(config)), thuCong_(userRequested) {}

  void run() {
    // run executes on the task's thread, so the manager created here belongs to that thread and is
    // owned by the task.
    network_ = new QNetworkAccessManager(this);
    const auto key = minisign::parsePublicKey(config_.publicKey);
    const auto url = update::endpoint(config_.base);
    const auto current = SemVer::parse(config_.version);
    if (std::holds_alternative<QString>(key) || !url || !current) {
      // An updater that cannot be built always says so, even unasked.
      return fail(std::holds_alternative<QString>(key) ? std::get<QString>(key)
                                                       : QStringLiteral("no https update base"),
                  {}, true);
    }
    key_ = std::get<minisign::PublicKey>(key);
    current_ = *current;
    QNetworkReply* reply = network_->get(request(QUrl(*url), "application/json"));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onManifest(reply); });
  }

 signals:
  void status(const QString& script);
  void finished();

 private:
  QNetworkRequest request(const QUrl& url, const QByteArray& accept) const {
    QNetworkRequest r(url);
    r.setRawHeader("Accept", accept);
    // Identity: the percentage counts the bytes the length describes.
    r.setRawHeader("Accept-Encoding", "identity");
    r.setTransferTimeout(kTransferTimeoutMs);
    // Redirects from https down to http are refused.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!config_.extraCaFile.isEmpty()) {
      // The extra authority is added to the default set, so the usual authorities stay trusted.
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      ssl.addCaCertificates(config_.extraCaFile, QSsl::Pem);
      r.setSslConfiguration(ssl);
    }
    return r;
  }

  void send(State state, const QString& version, int percent) {
    emit status(update::statusScript(state, version, percent, thuCong_));
  }

  // Reports and ends the task. `always` for failures after a release was
  // found (and for an updater without configuration): the others speak
  // only when the user asked.
  void fail(const QString& why, const QString& version, bool always) {
    qWarning("[Norvan Desktop] update check failed: %s", qPrintable(why));
    if (always || thuCong_) send(State::Error, version, -1);
    finish();
  }

  void finish() {
    // Only the task that took the guard clears it.
    if (holdsGuard_) {
      QMutexLocker locker(&gInstall.lock);
      gInstall.busy = false;
      holdsGuard_ = false;
    }
    // finished quits the thread, and the thread's end deletes this task.
    emit finished();
  }

  void onManifest(QNetworkReply* reply) {
    // deleteLater keeps the reply usable for the rest of this method.
    reply->deleteLater();
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A network error or a non-2xx status fails quietly unless thuCong_ is set.
    if (reply->error() != QNetworkReply::NoError || code < 200 || code > 299)
      return fail("manifest: " + reply->errorString(), {}, false);
    const QByteArray body = reply->read(kMaxManifestBytes + 1);
    if (body.size() > kMaxManifestBytes) return fail("the manifest is too large", {}, false);
    const auto read = update::readManifest(body);
    if (const auto* error = std::get_if<QString>(&read)) return fail(*error, {}, false);
    release_ = std::get<update::Release>(read);
    // A manifest version equal to or older than the running one means there is nothing to do.
    if (compare(release_.version, current_) <= 0) {
      if (thuCong_) send(State::UpToDate, config_.version, -1);
      return finish();
    }
    const QString version = release_.version.toString();
    {
      QMutexLocker locker(&gInstall.lock);
      // If 1.4.0 is already installed and the manifest offers 1.4.0, the page hears Ready 1.4.0 at
      // 100 without a second download.
      if (gInstall.installed && compare(*gInstall.installed, release_.version) >= 0) {
        // Already in place: say so again instead of fetching it twice.
        locker.unlock();
        send(State::Ready, gInstall.installed->toString(), 100);
        return finish();
      }
      // Another task is installing, so this one ends without a word.
      if (gInstall.busy) return finish();  // the running install reports for both
      gInstall.busy = true;
      holdsGuard_ = true;
    }
    const auto sig = minisign::parseSignatureField(release_.signature.toLatin1());
    const QUrl download(release_.url, QUrl::StrictMode);
    // Available goes out before the signature and URL are checked, and failures from here on pass
    // always as true, so the page is never left at Available.
    send(State::Available, version, 0);
    if (const auto* error = std::get_if<QString>(&sig)) return fail(*error, version, true);
    signature_ = std::get<minisign::Signature>(sig);
    if (!download.isValid() || download.scheme() != "https")
      return fail("the release is not offered over https", version, true);
    file_ = std::make_unique<ReleaseFile>();
    if (!file_->open()) return fail("cannot create a private download file", version, true);

    QNetworkReply* get = network_->get(request(download, "application/octet-stream"));
    // The Content-Length header is handed to progress_ once headers arrive.
    connect(get, &QNetworkReply::metaDataChanged, this,
            [this, get] { progress_.setTotal(get->rawHeader("Content-Length")); });
    connect(get, &QNetworkReply::readyRead, this, [this, get] { onChunk(get); });
    connect(get, &QNetworkReply::finished, this, [this, get] { onDownloaded(get); });
  }

  void onChunk(QNetworkReply* get) {
    if (downloadFailed_) return;
    const QByteArray chunk = get->readAll();
    // The cap is checked before writing. A chunk that would cross 2 GiB sets downloadFailed_, and
    // the abort then leads to onDownloaded, which reports it.
    if (progress_.downloaded() + chunk.size() > kMaxReleaseBytes || !file_->write(chunk)) {
      downloadFailed_ = true;
      get->abort();
      return;
    }
    // A Downloading status goes out only when progress_.add returns a value.
    if (const auto percent = progress_.add(chunk.size()))
      send(State::Downloading, release_.version.toString(), *percent);
  }

  void onDownloaded(QNetworkReply* get) {
    get->deleteLater();
    const QString version = release_.version.toString();
    const QVariant code = get->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is checked first. A reply with no HTTP status skips this check.
    if (code.isValid() && (code.toInt() < 200 || code.toInt() > 299))
      return fail("Download request failed with status: " + code.toString(), version, true);
    // Picks up any bytes that arrived after the last readyRead.
    if (!downloadFailed_ && get->error() == QNetworkReply::NoError) onChunk(get);
    if (downloadFailed_ || get->error() != QNetworkReply::NoError)
      return fail("download: " + get->errorString(), version, true);
    if (const auto error = file_->verify(key_, signature_)) return fail(*error, version, true);
    QString launcher;
    if (const auto error = install(*file_, installRoot(config_), version, launcher))
      return fail(*error, version, true);
    // The restart program changes only after the install succeeded.
    setRestartProgram(launcher);
    {
      QMutexLocker locker(&gInstall.lock);
      gInstall.installed = release_.version;
    }
    send(State::Ready, version, 100);
    finish();
  }

  UpdaterConfig config_;
  bool thuCong_;
  QNetworkAccessManager* network_ = nullptr;
  minisign::PublicKey key_;
  SemVer current_;
  update::Release release_;
  minisign::Signature signature_;
  update::Progress progress_;
  std::unique_ptr<ReleaseFile> file_;
  bool downloadFailed_ = false;
  bool holdsGuard_ = false;
};

UpdateCheck::UpdateCheck(PageReplies replies, UpdaterConfig config, QObject* parent)
    : QObject(parent), replies_(replies), config_(std::move(config)) {}

// Each running check gets up to 5 s to stop before this object goes away.
UpdateCheck::~UpdateCheck() {
  for (QThread* thread : std::as_const(running_)) {
    thread->quit();
    thread->wait(5000);
  }
}

void UpdateCheck::check(bool userRequested) {
  // The thread has no parent and is deleted by the lambda connected below once it finishes.
  auto* thread = new QThread;
  auto* task = new UpdateTask(config_, userRequested);
  // The task is moved before the thread starts, so run executes on the new thread.
  task->moveToThread(thread);
  running_.insert(thread);
  connect(thread, &QThread::started, task, &UpdateTask::run);
  // The lambda runs on this object's thread, so the page is only touched from there.
  connect(task, &UpdateTask::status, this,
          [replies = replies_](const QString& script) { replies.evaluate(script); });
  connect(task, &UpdateTask::finished, thread, &QThread::quit);
  connect(thread, &QThread::finished, task, &QObject::deleteLater);
  connect(thread, &QThread::finished, this, [this, thread] {
    running_.remove(thread);
    thread->deleteLater();
  });
  thread->start();
}

}  // namespace norvan

#include "update_check.moc"
