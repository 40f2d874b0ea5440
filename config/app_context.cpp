// build_app_context: every value of the application's fixed configuration. The update endpoint and
// the update-signature key come from the build settings; the asset table from the interface build.
#include "config/app_context.h"

#include <algorithm>
#include <cstdlib>

#include "config/build_settings.h"

namespace kelvatro::config {

namespace {

// The default icon: a rounded green tile with a white rising line, drawn rather than stored so the
// source stays readable. Pixels outside the rounded corners are transparent.
WindowIcon draw_default_icon() {
  WindowIcon icon{};
  static constexpr int radius = 6;
  auto inside_tile = [](int x, int y) {
    int cx = std::clamp(x, radius, kIconSize - 1 - radius);
    int cy = std::clamp(y, radius, kIconSize - 1 - radius);
    int dx = x - cx;
    int dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
  };
  // The line rises from (5, 24) to (26, 7) with one dip, two pixels thick.
  auto on_line = [](int x, int y) {
    if (x < 5 || x > 26) return false;
    int line_y = x < 14 ? 24 - (x - 5) : (x < 18 ? 15 + (x - 14) : 19 - (x - 18) * 3 / 2);
    return y >= line_y - 1 && y <= line_y + 1;
  };
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      std::uint8_t* pixel = &icon[static_cast<std::size_t>((y * kIconSize + x) * 4)];
      if (!inside_tile(x, y)) continue;
      bool white = on_line(x, y);
      pixel[0] = white ? 0xff : 0x1f;
      pixel[1] = white ? 0xff : 0x8a;
      pixel[2] = white ? 0xff : 0x4c;
      pixel[3] = 0xff;
    }
  }
  return icon;
}

std::string json_quoted(std::string_view text) {
  // Build settings are URLs and base64 text: nothing but the quote and the backslash needs escaping.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string content_security_policy(std::string_view bridge_sources) {
  std::string policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
      "font-src 'self'; connect-src ";
  policy += bridge_sources;
  policy += ' ';
  policy += kErrorReportConnectSource;
  return policy;
}

std::string csp_header_for_page(std::string_view policy, const AssetTable& assets, std::string_view page_path) {
  std::string hashes;
  for (std::string_view hash : assets.global_hashes) {
    hashes += ' ';
    hashes += hash;
  }
  for (const PageHashes& page : assets.page_hashes) {
    if (page.page_path != page_path) continue;
    for (std::string_view hash : page.hashes) {
      hashes += ' ';
      hashes += hash;
    }
  }
  std::string header(policy);
  constexpr std::string_view directive = "script-src 'self'";
  if (std::size_t at = header.find(directive); at != std::string::npos && !hashes.empty()) {
    header.insert(at + directive.size(), hashes);
  }
  return header;
}

AppContext build_app_context() {
  AppContext context;
  context.identity = {
      .product_name = "Kelvatro",
      .version = "1.0.0",
      .version_major = 1,
      .version_minor = 0,
      .version_patch = 0,
      .identifier = "jp.vestoria.kelvatro",
      .package_name = "kelvatro",
      .minimum_system_version = "10.13",
  };

  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = context.identity.product_name;
  window.width = 1200;
  window.height = 800;
  context.windows.push_back(window);

  context.csp = content_security_policy(kBridgeConnectSources);

  context.development = {
      .dev_url = "http://localhost:1420/",
      .frontend_dist = "../dist",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"},
  };

  context.plugins.push_back({
      .name = "updater",
      .json = "{\"active\":true,\"dialog\":true,\"endpoints\":[" + json_quoted(kUpdaterEndpoint) +
              "],\"pubkey\":" + json_quoted(kUpdaterPublicKey) + "}",
  });

  context.assets = &embedded_asset_table();
  context.default_icon = draw_default_icon();
  context.grant = build_permission_grant();
  return context;
}

const WindowConfig& main_window(const AppContext& context) {
  auto found = std::ranges::find(context.windows, std::string_view("main"), &WindowConfig::label);
  if (found == context.windows.end()) std::abort();  // build_app_context always lists it
  return *found;
}

}  // namespace kelvatro::config
