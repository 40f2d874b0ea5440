// The permission grant of the interface: which shell (plugin) commands the page of the window `main`
// may call, and the URL scope of the opener. The application's own commands are not restricted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvatro::config {

struct PermissionGrant {
  std::string window_label;                   // "main"
  bool local_content_only = true;             // no remote origin is granted anything
  std::vector<std::string> permission_sets;   // core:default, dialog:default, ...
  std::vector<std::string> allowed_commands;  // the resolved shell commands, "plugin:<plugin>|<command>"
  std::vector<std::string> opener_url_scope;  // "mailto:*", "tel:*", "http://*", "https://*"
};

PermissionGrant build_permission_grant();

// True when `command` (a "plugin:..." name) lies inside the grant.
bool command_granted(const PermissionGrant& grant, std::string_view command);

// True when `url` matches one of the opener's scope patterns (a prefix followed by '*').
bool url_in_opener_scope(const PermissionGrant& grant, std::string_view url);

}  // namespace kelvatro::config
