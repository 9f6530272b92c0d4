#pragma once
// Verification of minisign (Ed25519) signatures: the prehashed form ("ED",
// the message's BLAKE2b-512 digest is signed) that current signers make by
// default, and the legacy form ("Ed", the message itself is signed). The key
// id must match, and the trusted comment is accepted only with its global
// signature. Errors are short texts for the update status log.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace norvan::minisign {

using KeyId = std::array<std::uint8_t, 8>;
using Digest = std::array<std::uint8_t, 64>;

struct PublicKey {
  KeyId keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  KeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  QByteArray trustedComment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> globalSignature{};
};

template <typename T>
using Parsed = std::variant<T, QString>;  // the value, or what is wrong with the input

// The public key as the build setting holds it: the standard base64 of the
// two-line key file (comment line, key line).
Parsed<PublicKey> parsePublicKey(QByteArrayView setting);
// The text of a signature file (four lines).
Parsed<Signature> parseSignature(QByteArrayView fileText);
// The `signature` field of a release manifest: the base64 of a signature file.
Parsed<Signature> parseSignatureField(QByteArrayView base64);

// BLAKE2b-512 over a message that arrives in pieces.
class Hasher {
 public:
  Hasher();
  void update(QByteArrayView bytes);
  Digest finish();

 private:
  alignas(64) unsigned char state_[384];
};

// Nothing when `sig` is a good signature by `key`; otherwise the reason.
// A prehashed signature needs only the digest; a legacy one needs the whole
// message (`message` null then fails).
std::optional<QString> verify(const PublicKey& key, const Signature& sig, const Digest& digest,
                              std::optional<QByteArrayView> message);

}  // namespace norvan::minisign
