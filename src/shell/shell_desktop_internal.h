// Shared state of the desktop host's translation units (window, schemes, plugins). One instance lives
// for the whole process; GTK and WebKit objects in it are touched only on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <vector>

#include "shell/shell_invoke.h"

namespace kelvatro::shell::desktop {

inline constexpr std::string_view kAppOrigin = "app://localhost";

struct DesktopShell {
  ShellCore core;
  std::string invoke_key;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<std::string> arguments;  // argv, for a restart
  // Set when the start is refused: the page's commands are turned away while the refusal is shown
  // (the dialog's loop would otherwise hand them to a dispatcher with no state).
  bool start_refused = false;

  // Events waiting for the main thread, in emission order.
  std::mutex event_mutex;
  std::vector<std::string> pending_events;
  bool drain_scheduled = false;
};

// True for app://localhost and every path under it.
bool is_app_uri(std::string_view uri);

// Registers the app and ipc schemes on `context` (serving and bridge callbacks use `shell`).
void register_schemes(WebKitWebContext* context, DesktopShell* shell);

// The host-specific plugin effects (GTK folder chooser, system URL handler, relaunch).
PluginEffects desktop_plugin_effects(DesktopShell* shell);

}  // namespace kelvatro::shell::desktop
