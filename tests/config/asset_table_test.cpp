// The embedded interface: exactly the entry document, the entry script and one style sheet that it
// references, then the chunks the scripts fetch later (each screen's code, the chart library apart
// from the entry script), named with the build's 8-character tags, stored Brotli-compressed, with
// every script's CSP hash.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "config/asset_table.h"

namespace kelvatro::config {
namespace {

// Reads the embedded table back through read_asset and checks the resulting text against the
// table's other fields: paths, sizes and script hashes. The tests address entries by position: 0
// is the document, 1 the entry script, 2 the style sheet and 3 onward the chunks. The first test
// pins that layout with patterns, and later ones index on it. The text helpers turn a failed read
// into an empty string instead of stopping the test.
const AssetTable& table() { return embedded_asset_table(); }

// Returns the first match in table order, or an empty string when no path ends that way.
std::string path_with_suffix(std::string_view suffix) {
  for (const AssetEntry& entry : table().entries) {
    if (entry.path.ends_with(suffix)) return std::string(entry.path);
  }
  return {};
}

std::string index_document() { return read_asset(table(), "/index.html").value_or(""); }

std::string plain_text(const AssetEntry& entry) { return read_asset(table(), entry.path).value_or(""); }

TEST(AssetTable, TheEntryItsScriptAndStyleSheetThenTheChunksInNameOrder) {
  // More than three entries means at least one chunk. The assertion stops the test before the
  // fixed positions below could be read out of range.
  ASSERT_GT(table().entries.size(), 3u);
  EXPECT_EQ(table().entries[0].path, "/index.html");
  EXPECT_TRUE(
      std::regex_match(std::string(table().entries[1].path), std::regex(R"(/assets/index-[A-Za-z0-9_-]{8}\.js)")))
      << table().entries[1].path;
  EXPECT_TRUE(
      std::regex_match(std::string(table().entries[2].path), std::regex(R"(/assets/index-[A-Za-z0-9_-]{8}\.css)")))
      << table().entries[2].path;
  // The name part may itself contain hyphens, so the tag is whatever eight characters stand before
  // ".js": in "/assets/chunk-HistoryScreen-Ab12_-x9.js" it is "Ab12_-x9".
  const std::regex chunk(R"(/assets/chunk-[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.js)");
  for (std::size_t i = 3; i < table().entries.size(); ++i) {
    EXPECT_TRUE(std::regex_match(std::string(table().entries[i].path), chunk)) << table().entries[i].path;
    // Entry 3 has the style sheet before it, so the name order starts with the pair 3 and 4. The
    // strict comparison also rules out two chunks with the same path.
    if (i > 3) {
      EXPECT_LT(table().entries[i - 1].path, table().entries[i].path);
    }
  }
}

TEST(AssetTable, EachScreenIsAChunkThatAnotherScriptNames) {
  const std::string_view screens[] = {
      "OnboardingScreen",    "DashboardScreen",      "ImportScreen",  "InstrumentsScreen", "DataSourcesScreen",
      "BacktestSetupScreen", "BacktestResultScreen", "HistoryScreen", "CompareScreen",     "SettingsScreen",
  };
  for (std::string_view screen : screens) {
    // The closing hyphen ends the name, so a chunk whose name merely begins with a screen's name
    // does not count as that screen.
    const std::string prefix = "/assets/chunk-" + std::string(screen) + "-";
    auto found = std::ranges::find_if(table().entries, [&](const AssetEntry& e) { return e.path.starts_with(prefix); });
    EXPECT_NE(found, table().entries.end()) << screen;
  }
  // A chunk no script names could never be fetched: each one's file name is in another script.
  for (std::size_t i = 3; i < table().entries.size(); ++i) {
    const std::string_view path = table().entries[i].path;
    // Only the part after the last slash is searched for, so a script may name the chunk with or
    // without its directory.
    const std::string_view file = path.substr(path.rfind('/') + 1);
    bool named = false;
    for (std::size_t j = 1; j < table().entries.size() && !named; ++j) {
      // Neither the chunk's own text (j == i) nor the style sheet (j == 2) counts as naming it.
      // The loop stops at the first hit, since another round would overwrite the true value.
      named = j != i && j != 2 && plain_text(table().entries[j]).find(file) != std::string::npos;
    }
    EXPECT_TRUE(named) << path;
  }
}

TEST(AssetTable, TheChartLibraryIsNotInTheEntryScript) {
  // Its class names ("recharts-wrapper", ...) are in the chart library's code and nowhere else.
  EXPECT_EQ(plain_text(table().entries[1]).find("recharts-"), std::string::npos);
  // The check above would also pass if the marker had vanished from the library or the entry
  // script had read back empty. Finding the marker in a chunk shows that it still identifies the
  // library.
  bool in_a_chunk = false;
  for (std::size_t i = 3; i < table().entries.size(); ++i) {
    in_a_chunk = in_a_chunk || plain_text(table().entries[i]).find("recharts-") != std::string::npos;
  }
  EXPECT_TRUE(in_a_chunk);
}

TEST(AssetTable, EntryDocumentReferencesExactlyTheTableKeys) {
  std::string index = index_document();
  std::string script(table().entries[1].path);
  std::string style(table().entries[2].path);
  EXPECT_NE(index.find("<script type=\"module\" crossorigin src=\"" + script + "\"></script>"), std::string::npos)
      << index;
  EXPECT_NE(index.find("<link rel=\"stylesheet\" crossorigin href=\"" + style + "\">"), std::string::npos) << index;
  // No other asset reference, and no inline script the policy would have to allow.
  const std::regex any_reference(R"((src|href)="/assets/)");
  // The two references allowed are the script and style sheet tags matched above, so a third src
  // or href under /assets/ fails here.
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
  // Only white space may stand around the root element, so a script tag placed inside the body
  // would fail the match.
  const std::regex body(R"(<body>\s*<div id="root"></div>\s*</body>)");
  EXPECT_TRUE(std::regex_search(index, body)) << index;
}

TEST(AssetTable, StoredCompressedAndReadBackWhole) {
  for (const AssetEntry& entry : table().entries) {
    std::optional<std::string> plain = read_asset(table(), entry.path);
    // The value is dereferenced below, so a failed read has to end the test here.
    ASSERT_TRUE(plain.has_value()) << entry.path;
    EXPECT_EQ(plain->size(), entry.plain_size) << entry.path;
    EXPECT_GT(plain->size(), 0u);
    // Brotli's stream is not the plain text: the table holds compressed bytes.
    EXPECT_NE(std::string(entry.compressed.begin(), entry.compressed.end()), *plain) << entry.path;
  }
}

TEST(AssetTable, OnlyExactKeysFindAnything) {
  // The style sheet's tag depends on the build, so its path is looked up rather than written out.
  std::string style = path_with_suffix(".css");
  // [request path, found]
  const std::pair<std::string, bool> cases[] = {
      {style, true},           {"/index.html", true},  {"/", false},        {"index.html", false},
      {"/index.html/", false}, {"/INDEX.HTML", false}, {"/assets/", false}, {"/assets/index-00000000.css", false},
      {style + "?v=1", false},
  };
  // Lookup does no normalising: a query string, a trailing slash, other letter case or a missing
  // leading slash each make a different key, and "/" does not stand for the document.
  for (const auto& [path, found] : cases) EXPECT_EQ(read_asset(table(), path).has_value(), found) << path;
}

// Each copy has one thing wrong: the first records one byte too many for intact data, the second
// keeps the true size but only half of the compressed bytes.
TEST(AssetTable, BytesThatDoNotMatchTheRecordedSizeAreRefused) {
  const AssetEntry& real = table().entries[0];
  const AssetEntry wrong_size[] = {{real.path, real.compressed, real.plain_size + 1}};
  const AssetEntry truncated[] = {{real.path, real.compressed.first(real.compressed.size() / 2), real.plain_size}};
  EXPECT_FALSE(read_asset(AssetTable{wrong_size, {}, {}}, real.path).has_value());
  EXPECT_FALSE(read_asset(AssetTable{truncated, {}, {}}, real.path).has_value());
}

TEST(AssetTable, ScriptHashesAreTheDigestsOfThePlainScriptsInTableOrder) {
  std::vector<std::string> expected;
  for (const AssetEntry& entry : table().entries) {
    // Entries that are not scripts leave no gap in the hash list: hash 0 belongs to entry 1 and
    // hash 1 to entry 3.
    if (!entry.path.ends_with(".js")) continue;
    std::string script = plain_text(entry);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
    // A 32-byte digest encodes to 44 characters (11 groups of 4) and a terminating zero, which
    // fits in 64. The returned length leaves out the zero.
    unsigned char encoded[64];
    int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    expected.push_back("'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) +
                       "'");
  }
  // The loop below indexes both lists with one counter, so their lengths must match first.
  ASSERT_EQ(table().global_hashes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table().global_hashes[i], expected[i]) << i;
  ASSERT_EQ(table().page_hashes.size(), 1u);
  EXPECT_EQ(table().page_hashes[0].page_path, "/index.html");
  EXPECT_TRUE(table().page_hashes[0].hashes.empty());
}

}  // namespace
}  // namespace kelvatro::config
