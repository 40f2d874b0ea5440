// The application configuration: identity, the window `main`, the policy text, the updater settings,
// the permission grant and the default icon, as build_app_context returns them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "config/app_context.h"

namespace kelvatro::config {
namespace {

// The configuration is built once, on the first call, and shared read-only by the cases, so none
// of them depends on their order. The first cases compare its fields with literal values, which
// makes any change of the configuration show up here. Others hand parts of it, or small tables of
// their own, to the functions that decide at run time: which policy header a page gets, which
// commands are granted and which addresses may be opened.
const AppContext& context() {
  static const AppContext built = build_app_context();
  return built;
}

std::string base64_decode(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0;
  int buffer = 0;
  for (char c : text) {
    // Padding ends the text. The bits still waiting at that point are fewer than a byte and are
    // dropped.
    if (c == '=') break;
    std::size_t value = alphabet.find(c);
    // Line breaks and spaces are not skipped but count as invalid. The marker text then fails the
    // caller's check of the first line, which prints it.
    if (value == std::string::npos) return "<invalid base64>";
    // Each character adds six bits, and a byte is taken as soon as eight are there. For "TW", 19
    // and 22 give 19 * 64 + 22 = 1238 with 12 bits; 4 stay behind, and 1238 >> 4 is 77, the letter
    // M. Used bits are never cleared from the buffer, which is why the byte is masked with 0xff.
    buffer = (buffer << 6) | static_cast<int>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

TEST(AppContext, Identity) {
  const AppIdentity& id = context().identity;
  EXPECT_EQ(id.product_name, "Kelvatro");
  EXPECT_EQ(id.version, "1.0.0");
  // The three numbers are separate fields from the version text, so they must be changed together
  // with it.
  EXPECT_EQ((std::tuple{id.version_major, id.version_minor, id.version_patch}), (std::tuple{1, 0, 0}));
  EXPECT_EQ(id.identifier, "jp.vestoria.kelvatro");
  EXPECT_EQ(id.package_name, "kelvatro");
  EXPECT_EQ(id.minimum_system_version, "10.13");
}

TEST(AppContext, OneWindowMainAsConfigured) {
  // The number of windows is asserted first, because the rest of the case reads the fields of the
  // window that main_window picks.
  ASSERT_EQ(context().windows.size(), 1u);
  const WindowConfig& window = main_window(context());
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Kelvatro");
  EXPECT_EQ(window.width, 1200);
  EXPECT_EQ(window.height, 800);
  EXPECT_FALSE(window.centered);
  EXPECT_FALSE(window.native_file_drop);  // dropped files must reach the page
  // The flags are joined, so a failure says only that one of them is wrong, not which.
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_TRUE(window.decorations && window.visible && window.focus && window.javascript_enabled);
  EXPECT_FALSE(window.maximized || window.fullscreen || window.transparent || window.always_on_top ||
               window.private_browsing || window.zoom_hotkeys);
}

TEST(AppContext, PolicyTextVerbatim) {
  EXPECT_EQ(context().csp,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "font-src 'self'; connect-src ipc: http://ipc.localhost https://*.ingest.sentry.io");
  // The loopback host puts its own origin where the desktop has the ipc sources.
  EXPECT_TRUE(content_security_policy("http://127.0.0.1:4321")
                  .ends_with("; connect-src http://127.0.0.1:4321 https://*.ingest.sentry.io"));
}

TEST(AppContext, PolicyHeaderCarriesTheScriptHashes) {
  constexpr std::string_view global[] = {"'sha256-AAA='"};
  constexpr std::string_view index_only[] = {"'sha256-BBB='"};
  // "/none.html" is left out of this table on purpose: a page without an entry still gets the
  // global hashes, but no others.
  const PageHashes pages[] = {{"/index.html", index_only}, {"/other.html", global}};
  const AssetTable table{{}, global, pages};
  const std::string policy = content_security_policy("ipc:");
  // [page, expected script-src]
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "script-src 'self' 'sha256-AAA=' 'sha256-BBB=';"},
      {"/none.html", "script-src 'self' 'sha256-AAA=';"},
  };
  for (const auto& [page, expected] : cases) {
    std::string header = csp_header_for_page(policy, table, page);
    // The expected text runs to the semicolon, so it fixes the order (global hashes first, then
    // the page's own) and that nothing else follows in the directive.
    EXPECT_NE(header.find(expected), std::string::npos) << page << ": " << header;
    // The hashes must come after 'self' inside script-src and leave default-src in front of it as
    // it was.
    EXPECT_TRUE(header.starts_with("default-src 'self'; script-src 'self' ")) << header;
  }
  EXPECT_EQ(csp_header_for_page(policy, AssetTable{}, "/index.html"), policy);  // no hashes: unchanged
}

TEST(AppContext, UpdaterSettings) {
  ASSERT_EQ(context().plugins.size(), 1u);
  const PluginSettings& updater = context().plugins[0];
  EXPECT_EQ(updater.name, "updater");
  // The raw text is checked before parsing because nlohmann::json sorts the keys of an object, so
  // the written order could no longer be seen in the parsed value.
  EXPECT_TRUE(updater.json.starts_with(R"({"active":true,"dialog":true,"endpoints":[")")) << updater.json;
  nlohmann::json settings = nlohmann::json::parse(updater.json);
  ASSERT_EQ(settings["endpoints"].size(), 1u);
  std::string endpoint = settings["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://") && endpoint.ends_with("/latest.json")) << endpoint;

  // The base64 text of a minisign public-key file: its comment line and its key line.
  std::string pubkey = settings["pubkey"];
  // 152 characters are 38 groups of four, which decode to 114 bytes at most.
  EXPECT_EQ(pubkey.size(), 152u);
  std::string file = base64_decode(pubkey);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key ")) << file;
  // If there were no line break, find would give npos and npos + 1 wraps to 0, so key_line would
  // be the whole text and fail the next check.
  std::string key_line = file.substr(file.find('\n') + 1);
  // The bytes of "Ed", 0x45 and 0x64, begin with the bit groups 010001 and 010110, which are R and
  // W. The third character already depends on the byte after them, so only two can be expected
  // here.
  EXPECT_TRUE(key_line.starts_with("RW")) << key_line;  // "Ed" + key id + key, in base64
  EXPECT_TRUE(key_line.ends_with("\n"));
}

TEST(AppContext, DevelopmentSettings) {
  EXPECT_EQ(context().development.dev_url, "http://localhost:1420/");
  EXPECT_EQ(context().development.frontend_dist, "../dist");
  // The list is compared in order, so moving an icon fails as well as adding or removing one.
  EXPECT_EQ(context().development.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
}

TEST(AppContext, DefaultIconIsThirtyTwoSquareRgba) {
  const WindowIcon& icon = context().default_icon;
  EXPECT_EQ(icon.size(), 4096u);
  // Pixels lie row by row with four bytes each, alpha last. With a size of 32, the pixel (16, 16)
  // has its alpha at (16 * 32 + 16) * 4 + 3 = 2115, and all pixels take 32 * 32 * 4 = 4096 bytes.
  auto alpha = [&](int x, int y) { return icon[static_cast<std::size_t>((y * kIconSize + x) * 4 + 3)]; };
  EXPECT_EQ(alpha(0, 0), 0);  // rounded corner
  EXPECT_EQ(alpha(16, 16), 255);
}

TEST(PermissionGrant, FiveSetsForTheMainWindow) {
  const PermissionGrant& grant = context().grant;
  EXPECT_EQ(grant.window_label, "main");
  EXPECT_TRUE(grant.local_content_only);
  // The comparison covers the order of the sets too, and a sixth set would fail it.
  EXPECT_EQ(grant.permission_sets, (std::vector<std::string>{"core:default", "dialog:default", "opener:default",
                                                             "process:default", "updater:default"}));
}

TEST(PermissionGrant, ShellCommandsInsideAndOutside) {
  const PermissionGrant& grant = context().grant;
  // [command, granted]
  const std::pair<std::string_view, bool> cases[] = {
      {"plugin:app|version", true},
      {"plugin:event|listen", true},
      {"plugin:event|unlisten", true},
      {"plugin:dialog|open", true},
      {"plugin:opener|open_url", true},
      {"plugin:process|restart", true},
      {"plugin:updater|check", true},
      {"plugin:updater|download_and_install", true},
      {"plugin:window|set_title", false},
      {"plugin:window|close", false},
      {"plugin:webview|create_webview", false},
      {"plugin:opener|open_path", false},
      {"plugin:fs|read_file", false},
      {"plugin:app|Version", false},
      {"plugin:app|version ", false},
      {"", false},
  };
  // Names must match exactly: another letter case, a trailing space or an empty name is not
  // granted. A default set does not open its whole plugin either, as opener grants open_url but
  // not open_path.
  for (const auto& [command, granted] : cases) EXPECT_EQ(command_granted(grant, command), granted) << command;
}

TEST(PermissionGrant, OpenerUrlScope) {
  const PermissionGrant& grant = context().grant;
  EXPECT_EQ(grant.opener_url_scope, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  // [url, allowed]
  const std::pair<std::string_view, bool> cases[] = {
      {"mailto:support@example.com", true},
      {"tel:+81-3-0000-0000", true},
      {"http://example.com/", true},
      {"https://example.com/terms", true},
      {"file:///etc/passwd", false},
      {"/home/user/report.csv", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com/", false},
      {"ftp://example.com/", false},
      {"https:", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(url_in_opener_scope(grant, url), allowed) << url;
}

}  // namespace
}  // namespace kelvatro::config
