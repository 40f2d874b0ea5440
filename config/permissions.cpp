// The interface's permission grant, resolved: the five permission sets of the main window and the
// shell commands they allow.
#include "config/permissions.h"

#include <algorithm>

namespace kelvatro::config {

// Fills a new grant from literals on each call. Nothing derives the commands from the set names,
// so a change to permission_sets needs the matching change in allowed_commands: command_granted
// looks at the commands alone, url_in_opener_scope at the URL patterns alone.
PermissionGrant build_permission_grant() {
  PermissionGrant grant;
  grant.window_label = "main";
  grant.local_content_only = true;
  grant.permission_sets = {"core:default", "dialog:default", "opener:default", "process:default", "updater:default"};
  // Each entry is the complete name, plugin and command joined by '|', because command_granted
  // compares whole strings; a wildcard here would match only itself.
  grant.allowed_commands = {
      // core:app:default
      "plugin:app|version",
      "plugin:app|name",
      "plugin:app|identifier",
      // core:event:default
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:event|emit",
      "plugin:event|emit_to",
      // core:path:default
      "plugin:path|resolve_directory",
      "plugin:path|resolve",
      "plugin:path|normalize",
      "plugin:path|join",
      "plugin:path|dirname",
      "plugin:path|extname",
      "plugin:path|basename",
      "plugin:path|is_absolute",
      // core:window:default and core:webview:default: reading state only
      "plugin:window|get_all_windows",
      "plugin:window|scale_factor",
      "plugin:window|inner_position",
      "plugin:window|outer_position",
      "plugin:window|inner_size",
      "plugin:window|outer_size",
      "plugin:window|is_fullscreen",
      "plugin:window|is_minimized",
      "plugin:window|is_maximized",
      "plugin:window|is_focused",
      "plugin:window|is_decorated",
      "plugin:window|is_resizable",
      "plugin:window|is_maximizable",
      "plugin:window|is_minimizable",
      "plugin:window|is_closable",
      "plugin:window|is_visible",
      "plugin:window|title",
      "plugin:window|current_monitor",
      "plugin:window|primary_monitor",
      "plugin:window|available_monitors",
      "plugin:window|theme",
      "plugin:webview|get_all_webviews",
      "plugin:webview|webview_position",
      "plugin:webview|webview_size",
      // core:image:default, core:resources:default, core:menu:default, core:tray:default
      "plugin:image|new",
      "plugin:image|from_bytes",
      "plugin:image|from_path",
      "plugin:image|rgba",
      "plugin:image|size",
      "plugin:resources|close",
      "plugin:menu|new",
      "plugin:menu|append",
      "plugin:menu|items",
      "plugin:tray|new",
      "plugin:tray|set_icon",
      "plugin:tray|set_tooltip",
      // dialog:default
      "plugin:dialog|message",
      "plugin:dialog|ask",
      "plugin:dialog|confirm",
      "plugin:dialog|open",
      "plugin:dialog|save",
      // opener:default
      "plugin:opener|open_url",
      "plugin:opener|reveal_item_in_dir",
      // process:default
      "plugin:process|exit",
      "plugin:process|restart",
      // updater:default
      "plugin:updater|check",
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:updater|download_and_install",
  };
  // Each pattern must end in '*': the matcher drops the last character without looking at it, so
  // "tel:*" becomes the prefix "tel:", while a plain "tel:" would become "tel".
  grant.opener_url_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  return grant;
}

// Whole-string, case-sensitive search: "plugin:window|theme" is found, "plugin:window|set_theme"
// is not. The application's own commands are not in the list either and give false, so callers
// should ask only about plugin commands.
bool command_granted(const PermissionGrant& grant, std::string_view command) {
  return std::ranges::find(grant.allowed_commands, command) != grant.allowed_commands.end();
}

// One matching pattern is enough, and an empty pattern list matches nothing. A pattern must hold
// at least its '*', since the length minus one is taken without a check for an empty string.
bool url_in_opener_scope(const PermissionGrant& grant, std::string_view url) {
  return std::ranges::any_of(grant.opener_url_scope, [url](std::string_view pattern) {
    // Every pattern is a literal prefix followed by one trailing '*'.
    std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    // Case counts, and whatever follows the prefix is not examined: "mailto:" with any or no
    // address after it matches, "MAILTO:" does not. An empty url fails against each of the four
    // patterns.
    return url.starts_with(prefix);
  });
}

}  // namespace kelvatro::config
