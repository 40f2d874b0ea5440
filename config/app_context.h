// The application's fixed configuration, compiled into the program and read once by the shell at
// start: identity, the one window, the content-security policy, development and packaging settings,
// the updater's plugin settings, the embedded asset table, the default window icon and the permission
// grant of the interface. Nothing in it changes while the program runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "config/permissions.h"

namespace kelvatro::config {

struct AppIdentity {
  std::string product_name;  // also the window title and the entry document's title
  std::string version;       // the text the shell reports to the page and the updater compares against
  int version_major = 0;
  int version_minor = 0;
  int version_patch = 0;
  std::string identifier;  // names the per-user data folder and the keychain service
  std::string package_name;
  std::string minimum_system_version;
};

struct WindowConfig {
  std::string label;
  std::string url;  // the entry document of the asset table, relative to the app origin
  std::string title;
  int width = 0;
  int height = 0;
  bool centered = false;  // no position: the window system places the window
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool maximized = false;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  // Off so that files dropped on the window reach the page as ordinary drop events.
  bool native_file_drop = false;
  bool javascript_enabled = true;
  bool private_browsing = false;
  bool zoom_hotkeys = false;
  bool link_previews = true;
};

struct DevelopmentSettings {
  std::string dev_url;        // the interface's development server
  std::string frontend_dist;  // the built interface, relative to the configuration
  std::vector<std::string> icons;
};

// 32 x 32 pixels, four bytes each (RGBA), row by row from the top.
inline constexpr int kIconSize = 32;
using WindowIcon = std::array<std::uint8_t, kIconSize * kIconSize * 4>;

// A plugin's settings: its name and its JSON object as compact text.
struct PluginSettings {
  std::string name;
  std::string json;
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowConfig> windows;  // exactly one: `main`
  std::string csp;                    // the policy text of every page
  DevelopmentSettings development;
  std::vector<PluginSettings> plugins;  // exactly one: "updater"
  const AssetTable* assets = nullptr;   // the embedded interface (static storage)
  WindowIcon default_icon{};
  PermissionGrant grant;
};

// The connect-src sources of the desktop shell's command bridge: its scheme source and its
// plain-HTTP origin (the form a host without custom schemes would use).
inline constexpr std::string_view kBridgeConnectSources = "ipc: http://ipc.localhost";
// Every subdomain of the error-report ingest domain (the interface's error reports).
inline constexpr std::string_view kErrorReportConnectSource = "https://*.ingest.sentry.io";

// The six-directive policy with the given bridge sources in connect-src ahead of the error-report
// source. The desktop's policy uses kBridgeConnectSources; the loopback test host passes its own origin.
std::string content_security_policy(std::string_view bridge_sources);

// The policy a response for `page_path` carries: `policy` with the asset table's script hashes (the
// hashes for every page, then the page's own) added to script-src.
std::string csp_header_for_page(std::string_view policy, const AssetTable& assets, std::string_view page_path);

// The complete configuration. Reads no file and has no side effect.
AppContext build_app_context();

// The window labelled `main`; build_app_context always lists it.
const WindowConfig& main_window(const AppContext& context);

}  // namespace kelvatro::config
