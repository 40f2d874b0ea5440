// Build tool: turns the interface build (index.html, the entry script, one style sheet and the chunks
// the scripts fetch later) into the C++ source of the embedded asset table, each file
// Brotli-compressed, with every script's CSP hash. It refuses a build whose entry document does not
// reference exactly the one entry script and the one style sheet present, or whose chunks are not
// exactly those the scripts name (from the entry script on), so the table's keys and the references
// always come from the same build.
//
//   kelvatro_embed_assets <interface build folder> <output .cpp>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Asset {
  std::string path;  // request path, "/index.html" or "/assets/..."
  std::string plain;
  std::string compressed;
};

bool read_file(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

bool compress(const std::string& plain, std::string& out) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  out.assign(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return false;
  }
  out.resize(size);
  return true;
}

std::string csp_sha256(const std::string& plain) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), digest);
  unsigned char encoded[64];
  int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

std::string cpp_string_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_bytes(std::ostream& out, const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    out << (i % 24 == 0 ? "\n    " : " ") << "0x" << digits[byte >> 4] << digits[byte & 15] << ',';
  }
}

// The chunk file names a script holds: each word "chunk-<name>-<tag>.js" (letters, digits, "_", "-", ".").
std::vector<std::string> chunk_names(const std::string& script) {
  static const std::regex tagged(R"re(chunk-[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.js)re");
  const auto in_word = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  };
  std::vector<std::string> names;
  for (std::size_t at = script.find("chunk-"); at != std::string::npos; at = script.find("chunk-", at + 1)) {
    if (at > 0 && in_word(script[at - 1])) continue;
    std::size_t end = at;
    while (end < script.size() && in_word(script[end])) ++end;
    std::string word = script.substr(at, end - at);
    if (std::regex_match(word, tagged)) names.push_back(std::move(word));
  }
  return names;
}

int fail(const std::string& message) {
  std::cerr << "embed_assets: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: kelvatro_embed_assets <interface build folder> <output .cpp>");
  const fs::path dist = argv[1];
  const fs::path output = argv[2];

  std::string index;
  if (!read_file(dist / "index.html", index)) return fail("cannot read " + (dist / "index.html").string());

  // The references of the entry document: exactly one module script and one style sheet.
  static const std::regex reference(R"re((?:src|href)="(/assets/index-[A-Za-z0-9_-]{8}\.(js|css))")re");
  std::vector<std::string> scripts;
  std::vector<std::string> styles;
  for (auto it = std::sregex_iterator(index.begin(), index.end(), reference); it != std::sregex_iterator(); ++it) {
    ((*it)[2] == "js" ? scripts : styles).push_back((*it)[1]);
  }
  if (scripts.size() != 1 || styles.size() != 1) {
    return fail("index.html must reference exactly one /assets/index-<tag>.js and one /assets/index-<tag>.css");
  }

  std::vector<Asset> assets;
  for (const std::string& path : {std::string("/index.html"), scripts[0], styles[0]}) {
    Asset asset{path, {}, {}};
    if (!read_file(dist / path.substr(1), asset.plain)) return fail("cannot read " + path);
    assets.push_back(std::move(asset));
  }
  // The chunks: every one the entry script names, and every one those name in turn (a chunk's file name
  // stands in a script as a word of its own, "./chunk-<name>-<tag>.js" or "assets/chunk-<name>-<tag>.js").
  for (std::size_t at = 1; at < assets.size(); ++at) {
    if (!assets[at].path.ends_with(".js")) continue;
    for (const std::string& name : chunk_names(assets[at].plain)) {
      const std::string path = "/assets/" + name;
      if (std::ranges::find(assets, path, &Asset::path) != assets.end()) continue;
      Asset asset{path, {}, {}};
      if (!read_file(dist / path.substr(1), asset.plain)) {
        return fail(assets[at].path + " names " + path + ", which the build does not hold");
      }
      assets.push_back(std::move(asset));
    }
  }

  // Nothing else may be in the build: an unreferenced file would be dead weight, or a sign that the
  // references are not read as the page reads them.
  std::vector<std::string> present;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (item.is_regular_file()) present.push_back("/" + fs::relative(item.path(), dist).generic_string());
  }
  std::vector<std::string> expected;
  for (const Asset& asset : assets) expected.push_back(asset.path);
  std::ranges::sort(present);
  std::ranges::sort(expected);
  if (present != expected) {
    std::string listed;
    for (const auto& name : present) {
      if (!std::ranges::binary_search(expected, name)) listed += " " + name;
    }
    return fail(
        "the interface build must hold exactly index.html, the entry script, one style sheet and the "
        "chunks the scripts name; not named:" +
        listed);
  }

  // The chunks after the three, in name order, so that the table does not depend on the scripts' order.
  std::ranges::sort(assets.begin() + 3, assets.end(), {}, &Asset::path);
  std::vector<std::string> script_hashes;
  for (Asset& asset : assets) {
    if (!compress(asset.plain, asset.compressed)) return fail("cannot compress " + asset.path);
    if (asset.path.ends_with(".js")) script_hashes.push_back(csp_sha256(asset.plain));
  }

  std::ostringstream source;
  source << "// Generated by kelvatro_embed_assets from the interface build; do not edit.\n"
            "#include \"config/asset_table.h\"\n\n"
            "namespace kelvatro::config {\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    source << "// " << assets[i].path << " (" << assets[i].plain.size() << " bytes plain)\n"
           << "constexpr std::uint8_t kAsset" << i << "[] = {";
    write_bytes(source, assets[i].compressed);
    source << "\n};\n\n";
  }
  source << "constexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    source << "    {" << cpp_string_literal(assets[i].path) << ", kAsset" << i << ", " << assets[i].plain.size()
           << "},\n";
  }
  source << "};\n\n"
         << "constexpr std::string_view kGlobalHashes[] = {";
  for (std::size_t i = 0; i < script_hashes.size(); ++i) {
    source << (i == 0 ? "" : ", ") << cpp_string_literal(script_hashes[i]);
  }
  source << "};\n"
         << "constexpr PageHashes kPageHashes[] = {{\"/index.html\", {}}};\n\n"
         << "constexpr AssetTable kTable{kEntries, kGlobalHashes, kPageHashes};\n\n"
         << "}  // namespace\n\n"
         << "const AssetTable& embedded_asset_table() { return kTable; }\n\n"
         << "}  // namespace kelvatro::config\n";

  // Rewrite only on change so an unchanged interface build recompiles nothing.
  std::string previous;
  if (read_file(output, previous) && previous == source.str()) return 0;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source.str();
  if (!out) return fail("cannot write " + output.string());
  return 0;
}
