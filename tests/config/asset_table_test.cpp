// The embedded interface: exactly the entry document, one script and one style sheet, named with the
// build's 8-character tags that the entry document references, stored Brotli-compressed, with the
// script's CSP hash.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <regex>
#include <string>

#include "config/asset_table.h"

namespace kelvatro::config {
namespace {

const AssetTable& table() { return embedded_asset_table(); }

std::string path_with_suffix(std::string_view suffix) {
  for (const AssetEntry& entry : table().entries) {
    if (entry.path.ends_with(suffix)) return std::string(entry.path);
  }
  return {};
}

std::string index_document() { return read_asset(table(), "/index.html").value_or(""); }

TEST(AssetTable, ExactlyTheEntryOneScriptAndOneStyleSheet) {
  ASSERT_EQ(table().entries.size(), 3u);
  EXPECT_EQ(table().entries[0].path, "/index.html");
  const std::regex tagged(R"(/assets/index-[A-Za-z0-9_-]{8}\.(js|css))");
  int scripts = 0;
  int styles = 0;
  for (std::size_t i = 1; i < table().entries.size(); ++i) {
    std::string path(table().entries[i].path);
    EXPECT_TRUE(std::regex_match(path, tagged)) << path;
    (path.ends_with(".js") ? scripts : styles) += 1;
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
}

TEST(AssetTable, EntryDocumentReferencesExactlyTheTableKeys) {
  std::string index = index_document();
  std::string script = path_with_suffix(".js");
  std::string style = path_with_suffix(".css");
  EXPECT_NE(index.find("<script type=\"module\" crossorigin src=\"" + script + "\"></script>"), std::string::npos)
      << index;
  EXPECT_NE(index.find("<link rel=\"stylesheet\" crossorigin href=\"" + style + "\">"), std::string::npos) << index;
  // No other asset reference, and no inline script the policy would have to allow.
  const std::regex any_reference(R"((src|href)="/assets/)");
  EXPECT_EQ(std::distance(std::sregex_iterator(index.begin(), index.end(), any_reference), std::sregex_iterator()), 2);
  EXPECT_EQ(index.find("<script>"), std::string::npos);
}

TEST(AssetTable, EntryDocumentHead) {
  std::string index = index_document();
  for (std::string_view expected :
       {"<html lang=\"ja\">", "<meta charset=\"UTF-8\" />",
        R"(<meta name="viewport" content="width=device-width, initial-scale=1.0" />)", "<title>Kelvatro</title>"}) {
    EXPECT_NE(index.find(expected), std::string::npos) << expected;
  }
  const std::regex body(R"(<body>\s*<div id="root"></div>\s*</body>)");
  EXPECT_TRUE(std::regex_search(index, body)) << index;
}

TEST(AssetTable, StoredCompressedAndReadBackWhole) {
  for (const AssetEntry& entry : table().entries) {
    std::optional<std::string> plain = read_asset(table(), entry.path);
    ASSERT_TRUE(plain.has_value()) << entry.path;
    EXPECT_EQ(plain->size(), entry.plain_size) << entry.path;
    EXPECT_GT(plain->size(), 0u);
    // Brotli's stream is not the plain text: the table holds compressed bytes.
    EXPECT_NE(std::string(entry.compressed.begin(), entry.compressed.end()), *plain) << entry.path;
  }
}

TEST(AssetTable, OnlyExactKeysFindAnything) {
  std::string style = path_with_suffix(".css");
  // [request path, found]
  const std::pair<std::string, bool> cases[] = {
      {style, true},           {"/index.html", true},  {"/", false},        {"index.html", false},
      {"/index.html/", false}, {"/INDEX.HTML", false}, {"/assets/", false}, {"/assets/index-00000000.css", false},
      {style + "?v=1", false},
  };
  for (const auto& [path, found] : cases) EXPECT_EQ(read_asset(table(), path).has_value(), found) << path;
}

TEST(AssetTable, BytesThatDoNotMatchTheRecordedSizeAreRefused) {
  const AssetEntry& real = table().entries[0];
  const AssetEntry wrong_size[] = {{real.path, real.compressed, real.plain_size + 1}};
  const AssetEntry truncated[] = {{real.path, real.compressed.first(real.compressed.size() / 2), real.plain_size}};
  EXPECT_FALSE(read_asset(AssetTable{wrong_size, {}, {}}, real.path).has_value());
  EXPECT_FALSE(read_asset(AssetTable{truncated, {}, {}}, real.path).has_value());
}

TEST(AssetTable, ScriptHashIsTheDigestOfThePlainScript) {
  std::string script = read_asset(table(), path_with_suffix(".js")).value_or("");
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  unsigned char encoded[64];
  int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  std::string expected =
      "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) + "'";

  ASSERT_EQ(table().global_hashes.size(), 1u);
  EXPECT_EQ(table().global_hashes[0], expected);
  ASSERT_EQ(table().page_hashes.size(), 1u);
  EXPECT_EQ(table().page_hashes[0].page_path, "/index.html");
  EXPECT_TRUE(table().page_hashes[0].hashes.empty());
}

}  // namespace
}  // namespace kelvatro::config
