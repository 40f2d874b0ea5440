// Reading minisign key and signature files: the forms that are read and the faults that are not.
#include <gtest/gtest.h>

#include "update_fixture.h"

namespace kelvatro::updater {
namespace {

using namespace testing;

// Empty text is refused rather than decoded to an empty string. The "AP8=" row gives its expected
// value with an explicit length, because the decoded bytes begin with a zero byte that would
// otherwise end the string.
TEST(Base64, StandardPaddedTextOnly) {
  // [text, decoded or nothing]
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"AP8=", std::string("\0\xff", 2)},
      {"YQ", std::nullopt},
      {"YQ=", std::nullopt},
      {"Y===", std::nullopt},
      {"YW=j", std::nullopt},
      {"YW J", std::nullopt},
      {"YWJj\n", std::nullopt},
      {"YW-j", std::nullopt},
  };
  for (const auto& [text, decoded] : cases) {
    EXPECT_EQ(decode_base64(text), decoded) << '"' << text << '"';
  }
}

TEST(MinisignFiles, KeyAndSignatureLinesAreReadStrictly) {
  SigningKey key = make_signing_key("KEY-ID-1");
  // The encoded key is 2 + 8 + 32 = 42 bytes: algorithm, key id and public key. The rows below
  // break one thing at a time, such as the algorithm letters or one byte too many.
  std::string key_line = base64("Ed" + key.id + key.public_bytes());
  std::string comment = "untrusted comment: minisign public key\n";
  // [key file, read]
  const std::pair<std::string, bool> keys[] = {
      {comment + key_line + "\n", true},
      {comment + key_line, true},
      {"untrusted comment: x\r\n" + key_line + "\r\n", true},
      {comment + key_line + "\n\n", false},
      {"comment: minisign public key\n" + key_line + "\n", false},
      {comment + base64("ED" + key.id + key.public_bytes()) + "\n", false},
      {comment + base64("Ed" + key.id + key.public_bytes() + "x") + "\n", false},
      {key_line + "\n", false},
  };
  for (const auto& [file, read] : keys) {
    EXPECT_EQ(parse_minisign_public_key(file).has_value(), read) << file;
  }

  std::string sound = signature_file(key, "package", {.trusted_comment = "kelvatro 1.0.1 linux-x86_64"});
  // Builds a copy of the sound file with one line exchanged, counted from 0: untrusted comment,
  // signature, trusted comment, global signature. The index is not checked, so it must stay within
  // 0 to 3.
  auto replace_line = [&](int index, const std::string& line) {
    std::vector<std::string> lines;
    std::stringstream in(sound);
    for (std::string each; std::getline(in, each);) lines.push_back(each);
    lines[static_cast<std::size_t>(index)] = line;
    std::string out;
    for (const std::string& each : lines) out += each + "\n";
    return out;
  };
  // [signature file, read]
  const std::pair<std::string, bool> signatures[] = {
      {sound, true},
      {replace_line(0, "signature from minisign secret key"), false},
      {replace_line(1, base64("ED" + key.id + std::string(63, 'x'))), false},
      {replace_line(2, "kelvatro 1.0.1 linux-x86_64"), false},
      {replace_line(3, base64(std::string(65, 'x'))), false},
      {sound + "extra\n", false},
      {sound.substr(0, sound.rfind('\n', sound.size() - 2) + 1), false},
  };
  // The signature rows miss their length by one byte each way, 63 and 65 instead of 64. The last
  // row cuts the file after its third line: the search starts before the final newline and so
  // finds the one ending the trusted comment.
  for (const auto& [file, read] : signatures) {
    EXPECT_EQ(parse_minisign_signature(file).has_value(), read) << file;
  }
}

}  // namespace
}  // namespace kelvatro::updater
