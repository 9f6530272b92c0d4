// norvan-update-verify PUBKEY_FILE FILE SIGNATURE_FILE
// Verifies FILE as the updater does with a download: read in 64 KB pieces,
// hashed as they come, the signature checked at the end (the legacy form
// maps the file instead). Prints the verdict, the time and the peak memory.
#include <sys/mman.h>
#include <sys/resource.h>

#include <QFile>
#include <chrono>
#include <cstdio>

#include "core/minisign.hpp"

using namespace norvan;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: norvan-update-verify PUBKEY_FILE FILE SIGNATURE_FILE\n");
    return 2;
  }
  QFile keyFile(argv[1]), sigFile(argv[3]), file(argv[2]);
  if (!keyFile.open(QIODevice::ReadOnly) || !sigFile.open(QIODevice::ReadOnly) ||
      !file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot open the inputs\n");
    return 2;
  }
  const auto key = minisign::parsePublicKey(keyFile.readAll().toBase64());
  const auto sig = minisign::parseSignature(sigFile.readAll());
  if (!std::holds_alternative<minisign::PublicKey>(key) ||
      !std::holds_alternative<minisign::Signature>(sig)) {
    std::fprintf(stderr, "bad key or signature file\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  minisign::Hasher hasher;
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;)
    hasher.update(QByteArrayView(chunk.constData(), n));
  const minisign::Digest digest = hasher.finish();
  const auto& s = std::get<minisign::Signature>(sig);
  std::optional<QString> error;
  if (s.prehashed) {
    error = minisign::verify(std::get<minisign::PublicKey>(key), s, digest, std::nullopt);
  } else {
    uchar* map = file.map(0, file.size());
    error = minisign::verify(std::get<minisign::PublicKey>(key), s, digest,
                             QByteArrayView(reinterpret_cast<const char*>(map), file.size()));
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s %.1f ms peak %.1f MB\n", error ? qPrintable(*error) : "verified", ms,
              usage.ru_maxrss / 1024.0);
  return error ? 1 : 0;
}
