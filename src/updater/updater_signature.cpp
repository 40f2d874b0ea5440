// Reading minisign key and signature files and checking their Ed25519 signatures with libcrypto.
#include "updater/updater_signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace kelvatro::updater {

namespace {

// Both prefixes include the space after the colon, so what follows is the comment's exact text.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kReadChunk = 1 << 16;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext new_digest_context() { return DigestContext(EVP_MD_CTX_new(), EVP_MD_CTX_free); }

// The lines of a small text file: "\n" ends a line, a "\r" before it is dropped, a last line without
// "\n" counts, and nothing may follow the last expected line.
std::optional<std::vector<std::string_view>> read_lines(std::string_view text, std::size_t expected) {
  // The returned views point into `text`, which must outlive them. With two lines expected,
  // "a\nb\n" gives "a" and "b", while "a\nb\n\n" leaves a "\n" over and is refused.
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < expected) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (lines.size() != expected || !text.empty()) return std::nullopt;
  return lines;
}

// A base64 line that decodes to exactly `size` bytes.
std::optional<std::string> decode_line(std::string_view line, std::size_t size) {
  // The exact size is what lets the parsers below cut fields at fixed offsets.
  std::optional<std::string> bytes = decode_base64(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

// Copies without a bounds check: the caller must know that `offset` + N lies within `bytes`, as
// decode_line's size check ensures for the parsers.
template <std::size_t N>
std::array<std::uint8_t, N> take_bytes(std::string_view bytes, std::size_t offset) {
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), bytes.data() + offset, N);
  return out;
}

// False stands for a wrong signature as well as for a failure inside libcrypto, so no error can
// pass for a match.
bool verify_ed25519(const Ed25519Key& key, const Ed25519Signature& signature, std::span<const std::uint8_t> message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> public_key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  DigestContext context = new_digest_context();
  if (!public_key || !context) return false;
  // The digest argument stays null because Ed25519 does its own hashing; libcrypto then takes the
  // message only in one piece.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// Feeds the whole of `file` to `consume` in chunks; false when it cannot be read to its end.
template <class Consume>
bool read_file_chunks(const std::filesystem::path& file, Consume consume) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> buffer(kReadChunk);
  // A short last read puts the stream in a failed state, yet its bytes still count, so they are
  // consumed before the loop tests the stream again. A file of 70000 bytes comes as 65536 and then
  // 4464; an empty file succeeds without a call to `consume`.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize count = in.gcount();
    if (count > 0 && !consume(std::span<const char>(buffer.data(), static_cast<std::size_t>(count)))) return false;
  }
  // The loop also ends on a read error; only reaching the end of the file counts as success, so a
  // digest is never taken of a part.
  return in.eof();
}

// The digest of the whole file under `algorithm`, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> digest_of_file(const std::filesystem::path& file, const EVP_MD* algorithm) {
  DigestContext context = new_digest_context();
  if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) return std::nullopt;
  bool read = read_file_chunks(file, [&](std::span<const char> chunk) {
    return EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()) == 1;
  });
  // The buffer must hold the algorithm's full digest before it is written: 64 bytes for
  // BLAKE2b-512, 32 for SHA-256.
  std::vector<std::uint8_t> digest(static_cast<std::size_t>(EVP_MD_get_size(algorithm)));
  if (!read || EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) != 1) return std::nullopt;
  return digest;
}

}  // namespace

// Stricter than libcrypto's decoder, which skips white space at the ends: only whole groups of
// four from the alphabet pass, with "=" allowed just as the final padding. "QUI=" has one padding
// character, decodes to three bytes and is cut to the two bytes "AB". Empty text is refused.
std::optional<std::string> decode_base64(std::string_view text) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  std::string_view body = text.substr(0, text.size() - padding);
  auto in_alphabet = [](char c) { return alphabet.find(c) != std::string_view::npos; };
  if (!std::ranges::all_of(body, in_alphabet)) return std::nullopt;
  // libcrypto's block decoder writes three bytes per four characters, padding included.
  std::string out(text.size() / 4 * 3, '\0');
  int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0 || static_cast<std::size_t>(written) != out.size()) return std::nullopt;
  out.resize(out.size() - padding);
  return out;
}

// The second line holds 42 bytes, or 56 base64 characters: the tag "Ed" at 0, the key's id at 2
// and the key itself at 10.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  auto lines = read_lines(file_text, 2);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  std::optional<std::string> bytes = decode_line((*lines)[1], 2 + 8 + 32);
  if (!bytes || !bytes->starts_with("Ed")) return std::nullopt;
  return MinisignPublicKey{take_bytes<8>(*bytes, 2), take_bytes<32>(*bytes, 10)};
}

// Lines two and four carry the signatures: 74 bytes (tag, key id, signature) and the 64 bytes of
// the global signature. Parsing checks only the form; whether the signatures hold is left to
// signature_is_from_key and signature_covers_file.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  auto lines = read_lines(file_text, 4);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix) || !(*lines)[2].starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  std::optional<std::string> signature_line = decode_line((*lines)[1], 2 + 8 + 64);
  std::optional<std::string> global_line = decode_line((*lines)[3], 64);
  if (!signature_line || !global_line) return std::nullopt;
  MinisignSignature signature;
  // The tags differ only in the case of the second letter: "ED" signs the file's BLAKE2b-512
  // digest, "Ed" the file's own bytes. Mixing them up would make every check fail.
  if (signature_line->starts_with("ED")) {
    signature.content = SignedContent::Blake2bDigest;
  } else if (signature_line->starts_with("Ed")) {
    signature.content = SignedContent::WholeFile;
  } else {
    return std::nullopt;
  }
  signature.key_id = take_bytes<8>(*signature_line, 2);
  signature.signature = take_bytes<64>(*signature_line, 10);
  // Kept without its prefix, because the global signature covers only the text after it.
  signature.trusted_comment = std::string((*lines)[2].substr(kTrustedPrefix.size()));
  signature.global_signature = take_bytes<64>(*global_line, 0);
  return signature;
}

// The global signature covers the 64 bytes of the file signature followed by the trusted comment,
// so neither can be exchanged alone. For "kelvatro 1.0.1 linux-x86_64", 27 characters, that makes
// 91 bytes. The key id is only a quick comparison; the proof is the Ed25519 check. Nothing here
// looks at the file.
bool signature_is_from_key(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (key.key_id != signature.key_id) return false;
  std::vector<std::uint8_t> covered(signature.signature.begin(), signature.signature.end());
  covered.insert(covered.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return verify_ed25519(key.key, signature.global_signature, covered);
}

// Checks the file's content only, not the key id or the trusted comment, so a caller that relies
// on the comment needs signature_is_from_key as well.
bool signature_covers_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                           const std::filesystem::path& file) {
  std::optional<std::vector<std::uint8_t>> message;
  if (signature.content == SignedContent::Blake2bDigest) {
    message = digest_of_file(file, EVP_blake2b512());
  } else {
    // Ed25519 over the file itself cannot be fed in pieces: the whole file is held for the check.
    message.emplace();
    bool read = read_file_chunks(file, [&](std::span<const char> chunk) {
      message->insert(message->end(), chunk.begin(), chunk.end());
      return true;
    });
    // After a failed read the bytes gathered so far are dropped, and the missing message makes the
    // result false.
    if (!read) message.reset();
  }
  return message && verify_ed25519(key.key, signature.signature, *message);
}

// Gives 64 lower-case digits, the high half of each byte first: 0xAF becomes "af". A file that
// cannot be read gives nothing, not the digest of a part.
std::optional<std::string> sha256_hex_of_file(const std::filesystem::path& file) {
  std::optional<std::vector<std::uint8_t>> digest = digest_of_file(file, EVP_sha256());
  if (!digest) return std::nullopt;
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : *digest) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

}  // namespace kelvatro::updater
