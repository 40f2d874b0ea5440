// Minisign signatures of update packages, verified with OpenSSL's libcrypto (Ed25519, BLAKE2b-512).
// The public key file is a comment line and a key line ("Ed", an 8-byte key id, the 32-byte key, in
// base64); a signature file is the untrusted comment, the signature line ("Ed" over the file itself or
// "ED" over its BLAKE2b-512 digest, the key id, the 64-byte signature), the trusted comment and the
// global signature over the signature bytes followed by the trusted comment's text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvatro::updater {

using KeyId = std::array<std::uint8_t, 8>;
using Ed25519Key = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

struct MinisignPublicKey {
  KeyId key_id{};
  Ed25519Key key{};
};

enum class SignedContent { WholeFile, Blake2bDigest };  // "Ed" (legacy) and "ED" (prehashed)

struct MinisignSignature {
  SignedContent content = SignedContent::Blake2bDigest;
  KeyId key_id{};
  Ed25519Signature signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  Ed25519Signature global_signature{};
};

// Standard base64 with padding, nothing else (no blanks, no line breaks). Gives nothing for any other text.
std::optional<std::string> decode_base64(std::string_view text);

// A public key file's text: "untrusted comment: ..." and the key line, each line ending in "\n" (the
// last one may lack it, "\r\n" is also read). Gives nothing for any other text.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

// A signature file's text, its four lines read as above. Gives nothing for any other text.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// True when the key ids match and the global signature covers the signature and the trusted comment,
// so the comment is the signer's own.
bool signature_is_from_key(const MinisignPublicKey& key, const MinisignSignature& signature);

// True when the signature covers the content of `file` (the file itself or its BLAKE2b-512 digest, as
// the signature says). Reads the file; a file that cannot be read is not covered.
bool signature_covers_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                           const std::filesystem::path& file);

// The SHA-256 digest of `file` as 64 lower-case hex digits, or nothing when it cannot be read.
std::optional<std::string> sha256_hex_of_file(const std::filesystem::path& file);

}  // namespace kelvatro::updater
