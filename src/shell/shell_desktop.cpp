// The desktop window: web context with a persistent data folder, the bridge placeholder injected ahead
// of the page's scripts, navigation and new-window refusal, event delivery on the main thread, and the
// start-up order (window, then setup, then the loop).
#include "shell/shell_desktop.h"

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/shell_desktop_internal.h"
#include "shell/shell_instance.h"
#include "shell/shell_paths.h"
#include "shell/shell_updater.h"

namespace kelvatro::shell {

namespace desktop {

bool is_app_uri(std::string_view uri) {
  return uri == kAppOrigin || (uri.starts_with(kAppOrigin) && uri.substr(kAppOrigin.size()).starts_with('/'));
}

namespace {

// Runs on the main thread: evaluates every queued event into the page, in order.
gboolean drain_events(gpointer data) {
  auto* shell = static_cast<DesktopShell*>(data);
  std::vector<std::string> messages;
  {
    std::lock_guard lock(shell->event_mutex);
    messages.swap(shell->pending_events);
    shell->drain_scheduled = false;
  }
  const char* current = webkit_web_view_get_uri(shell->view);
  if (current == nullptr || !is_app_uri(current)) return G_SOURCE_REMOVE;
  for (const std::string& message : messages) {
    std::string script = "window.__appBridge&&window.__appBridge.deliver(" + message + ");";
    webkit_web_view_evaluate_javascript(shell->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

// Callable from any thread; never waits for the page.
void emit_event(DesktopShell* shell, const std::string& event, const std::string& payload) {
  if (!has_listener(*shell->core.listeners, event)) return;
  std::string message = event_message(event, payload);
  std::lock_guard lock(shell->event_mutex);
  shell->pending_events.push_back(std::move(message));
  if (!shell->drain_scheduled) {
    shell->drain_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_events, shell, nullptr);
  }
}

// Only our own page is ever shown: any navigation elsewhere and every new window is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && is_app_uri(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

WebKitWebsiteDataManager* persistent_data_manager(const config::AppContext& context) {
  auto data = resolve_app_data_dir(context.identity.identifier);
  auto cache = resolve_app_cache_dir(context.identity.identifier);
  if (!data || !cache) return webkit_website_data_manager_new_ephemeral();
  std::string data_dir = (*data / "webview").string();
  std::string cache_dir = (*cache / "webview").string();
  return webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                         cache_dir.c_str(), nullptr);
}

// The object the page's bridge module takes over; it exists before any of the page's scripts run and
// queues events until then.
std::string bridge_placeholder_script(const std::string& invoke_key) {
  return "window.__appBridge={host:\"desktop\",invokeKey:\"" + invoke_key +
         "\",queue:[],deliver:function(m){this.queue.push(m);}};";
}

WebKitWebView* build_web_view(DesktopShell* shell) {
  const config::AppContext& context = *shell->core.context;
  WebKitWebsiteDataManager* manager = persistent_data_manager(context);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  register_schemes(web_context, shell);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allowed[] = {"app://localhost/*", nullptr};
  std::string source = bridge_placeholder_script(shell->invoke_key);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  g_object_unref(web_context);
  g_object_unref(content);

  const config::WindowConfig& window = config::main_window(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, window.javascript_enabled);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create_web_view), shell);
  return view;
}

// The window `main` as configured: title, size, no position of our own (the window manager places it),
// the default icon. We add no drop target of our own: the web view's own drag handling hands dropped
// files to the page as ordinary drop events.
GtkWidget* build_window(DesktopShell* shell) {
  const config::AppContext& context = *shell->core.context;
  const config::WindowConfig& config = config::main_window(context);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window), config.always_on_bottom);
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(context.default_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
                               config::kIconSize, config::kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  g_object_unref(icon);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return window;
}

// Shows `message` (already written to standard error) in a native error dialog and ends the process
// with status 101 once the user closes it. The window is hidden and its page's commands are refused
// meanwhile.
[[noreturn]] void refuse_start_in_dialog(DesktopShell* shell, const std::string& message) {
  if (shell != nullptr) {
    shell->start_refused = true;
    if (shell->window != nullptr) gtk_widget_hide(shell->window);
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             "Kelvatro cannot start");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Kelvatro");
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  std::exit(kStartFailureStatus);
}

// The instance lock of the data folder. When another process holds it, that one is asked to present its
// window; it may also be a process on its way out (a restart), so the lock is waited for a moment
// before the start is refused: without a dialog when the other window came forward, with one otherwise.
void hold_data_folder(const std::filesystem::path& data_dir) {
  auto locked = hold_instance_lock(data_dir, 0);
  if (locked) return;
  if (!locked.error().held_by_other) {
    const std::string message = start_refused_message(locked.error().text);
    print_start_failure(message);
    refuse_start_in_dialog(nullptr, message);
  }
  const bool presented = knock_on_first_instance(data_dir);
  locked = hold_instance_lock(data_dir, kInstanceLockWaitMs);
  if (locked) return;
  const std::string message = start_refused_message(locked.error().text);
  if (presented) exit_start_failure(message);
  print_start_failure(message);
  refuse_start_in_dialog(nullptr, message);
}

// Called on the main loop for each knock the knock server answered.
gboolean present_window(gpointer data) {
  auto* shell = static_cast<DesktopShell*>(data);
  gtk_window_present(GTK_WINDOW(shell->window));
  return G_SOURCE_REMOVE;
}

}  // namespace

}  // namespace desktop

int run_desktop_shell(ShellAssembly assembly, int argc, char** argv) {
  using namespace desktop;
  std::string invoke_key = draw_invoke_key();
  // The context is read by the shell for the life of the process.
  static const config::AppContext context = build_context_on_startup_thread();

  if (!gtk_init_check(&argc, &argv)) {
    exit_start_failure("error while running application: failed to initialise GTK (is a display available?)");
  }

  const auto data_dir = resolve_app_data_dir(context.identity.identifier);
  // Before any window exists, so a second start never shows one of its own.
  if (data_dir) hold_data_folder(*data_dir);

  // Lives until the process ends: callbacks of GTK, WebKit and command threads all point at it.
  auto* shell = new DesktopShell();
  shell->invoke_key = std::move(invoke_key);
  for (int i = 0; i < argc; ++i) shell->arguments.emplace_back(argv[i]);
  shell->core.context = &context;
  shell->core.handler = std::move(assembly.handler);
  shell->core.listeners = std::make_shared<EventListeners>();
  shell->core.app.emit = [shell](const std::string& event, std::string payload) { emit_event(shell, event, payload); };
  shell->core.effects = desktop_plugin_effects(shell);
  // Plain HTTP is refused everywhere; an install replaces this program's own executable.
  shell->core.updater = make_updater_state(context, {.allow_loopback_http = false}, updater::replace_target_step());

  shell->window = build_window(shell);
  shell->view = build_web_view(shell);
  gtk_container_add(GTK_CONTAINER(shell->window), GTK_WIDGET(shell->view));
  gtk_widget_show_all(shell->window);
  gtk_widget_grab_focus(GTK_WIDGET(shell->view));
  // The page's requests reach our scheme handlers only through the main loop, so none is answered
  // before setup below has returned.
  webkit_web_view_load_uri(shell->view, "app://localhost/");

  SetupApp setup_app{&context, shell->core.app, [] { return resolve_app_data_dir(context.identity.identifier); }};
  if (assembly.setup) {
    if (std::expected<void, std::string> ready = assembly.setup(setup_app); !ready) {
      const std::string message = fatal_setup_message(ready.error());
      print_start_failure(message);
      refuse_start_in_dialog(shell, message);
    }
  }
  // A later start on the same folder knocks here to bring this window forward. The knocks are read on
  // the knock server's own thread; only the presenting comes to the main loop.
  std::unique_ptr<KnockServer> knocks;
  if (data_dir) knocks = start_knock_server(*data_dir, [shell] { g_idle_add(present_window, shell); });

  // SIGINT and SIGTERM end the loop like closing the window, so the web view's storage is written out.
  auto quit = [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGINT, quit, nullptr);
  g_unix_signal_add(SIGTERM, quit, nullptr);

  gtk_main();
  return 0;
}

}  // namespace kelvatro::shell
