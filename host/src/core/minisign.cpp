#include "minisign.hpp"

#include <sodium.h>

#include <QList>
#include <algorithm>
#include <cstring>

namespace norvan::minisign {
namespace {

static_assert(sizeof(crypto_generichash_state) <= 384);

constexpr QByteArrayView kUntrusted = "untrusted comment: ";
constexpr QByteArrayView kTrusted = "trusted comment: ";

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Standard base64 of exactly `size` bytes, with nothing else on the line.
std::optional<QByteArray> base64Exactly(QByteArrayView text, qsizetype size) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != size) return std::nullopt;
  // The decoder tolerates missing padding; a well-formed line has it.
  if (text.size() != ((size + 2) / 3) * 4) return std::nullopt;
  return decoded.decoded;
}

QList<QByteArray> lines(QByteArrayView text) {
  QList<QByteArray> out = text.toByteArray().split('\n');
  for (auto& line : out)
    while (!line.isEmpty() && line.back() == '\r') line.chop(1);
  while (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
  return out;
}

template <std::size_t N>
void copyInto(std::array<std::uint8_t, N>& to, const QByteArray& from, qsizetype at) {
  std::memcpy(to.data(), from.constData() + at, N);
}

}  // namespace

Parsed<PublicKey> parsePublicKey(QByteArrayView setting) {
  if (setting.trimmed().isEmpty()) return QStringLiteral("no update public key is configured");
  const auto file = QByteArray::fromBase64Encoding(setting.trimmed().toByteArray(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
  if (!file) return QStringLiteral("the update public key is not base64");
  const auto ls = lines(file.decoded);
  if (ls.size() != 2 || !ls[0].startsWith(kUntrusted))
    return QStringLiteral("the update public key is not a minisign key file");
  const auto raw = base64Exactly(ls[1], 42);
  if (!raw || !raw->startsWith("Ed")) return QStringLiteral("the update public key is malformed");
  PublicKey key;
  copyInto(key.keyId, *raw, 2);
  copyInto(key.key, *raw, 10);
  return key;
}

Parsed<Signature> parseSignature(QByteArrayView fileText) {
  const auto ls = lines(fileText);
  if (ls.size() != 4) return QStringLiteral("the signature is not a minisign signature file");
  if (!ls[0].startsWith(kUntrusted)) return QStringLiteral("the signature's first line is wrong");
  if (!ls[2].startsWith(kTrusted)) return QStringLiteral("the signature has no trusted comment");
  const auto raw = base64Exactly(ls[1], 74);
  const auto global = base64Exactly(ls[3], 64);
  if (!raw || !global) return QStringLiteral("the signature cannot be decoded");
  Signature sig;
  if (raw->startsWith("ED"))
    sig.prehashed = true;
  else if (raw->startsWith("Ed"))
    sig.prehashed = false;
  else
    return QStringLiteral("the signature's algorithm is not supported");
  copyInto(sig.keyId, *raw, 2);
  copyInto(sig.signature, *raw, 10);
  sig.trustedComment = ls[2].mid(kTrusted.size());
  copyInto(sig.globalSignature, *global, 0);
  return sig;
}

Parsed<Signature> parseSignatureField(QByteArrayView base64) {
  const auto file = QByteArray::fromBase64Encoding(base64.trimmed().toByteArray(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
  if (!file) return QStringLiteral("the signature cannot be decoded");
  return parseSignature(file.decoded);
}

Hasher::Hasher() {
  sodiumReady();
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_), nullptr, 0, 64);
}

void Hasher::update(QByteArrayView bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long long>(bytes.size()));
}

Digest Hasher::finish() {
  Digest out{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_), out.data(),
                           out.size());
  return out;
}

std::optional<QString> verify(const PublicKey& key, const Signature& sig, const Digest& digest,
                              std::optional<QByteArrayView> message) {
  if (!sodiumReady()) return QStringLiteral("the signature library cannot start");
  if (sig.keyId != key.keyId) return QStringLiteral("the signature was made with a different key");
  int bad = 0;
  if (sig.prehashed) {
    bad = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                      key.key.data());
  } else {
    if (!message) return QStringLiteral("a legacy signature needs the whole file");
    bad = crypto_sign_verify_detached(
        sig.signature.data(), reinterpret_cast<const unsigned char*>(message->data()),
        static_cast<unsigned long long>(message->size()), key.key.data());
  }
  if (bad) return QStringLiteral("signature verification failed");
  // The trusted comment is signed together with the signature itself.
  QByteArray global(reinterpret_cast<const char*>(sig.signature.data()), 64);
  global += sig.trustedComment;
  if (crypto_sign_verify_detached(sig.globalSignature.data(),
                                  reinterpret_cast<const unsigned char*>(global.constData()),
                                  static_cast<unsigned long long>(global.size()), key.key.data()))
    return QStringLiteral("the trusted comment's signature is wrong");
  return std::nullopt;
}

}  // namespace norvan::minisign
