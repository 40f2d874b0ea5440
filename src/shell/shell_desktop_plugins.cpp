// The desktop host's plugin effects: the GTK native file chooser, the system's URL handler and a
// relaunch of the program.
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/json_writer.h"
#include "shell/shell_desktop_internal.h"
#include "updater/updater.h"
#include "updater/updater_install.h"

namespace kelvatro::shell::desktop {

namespace {

// Carries out the page's file choosing, link opening and relaunch through GTK and GLib, using the
// window and arguments held in the shared shell. Choosing a file is asynchronous: the reply
// function and the multiple flag travel in a heap object from the opening call to the response
// handler, which turns the choice into JSON and answers. Opening a link reports its result
// directly, while a relaunch spawns the new process first and quits the main loop only after that
// worked.
struct PendingDialog {
  ReplyFn reply;
  bool multiple = false;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the object that open_dialog released to the signal, so it is freed on return
  // whatever the response was.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Stays "null" when the dialog is cancelled or closed, or when a single choice yields no file
  // name.
  std::string json = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Multiple mode gives an array even for one file: choosing /a gives ["/a"], while single mode
    // gives "/a".
    if (pending->multiple) {
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      json.clear();
      JsonArrayWriter array = begin_json_array(json);
      for (GSList* item = names; item != nullptr; item = item->next) {
        next_json_element(array);
        append_json_string(json, static_cast<const char*>(item->data));
      }
      end_json_array(array);
      // The caller owns both the list and each name in it.
      g_slist_free_full(names, g_free);
    } else if (char* name = gtk_file_chooser_get_filename(chooser); name != nullptr) {
      json.clear();
      append_json_string(json, name);
      g_free(name);
    }
  }
  pending->reply(ok_reply(std::move(json)));
  // Drops the reference from gtk_file_chooser_native_new, which kept the dialog alive while it was
  // shown.
  g_object_unref(dialog);
}

void open_dialog(DesktopShell* shell, const DialogOptions& options, ReplyFn reply) {
  GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = options.title ? options.title->c_str() : nullptr;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title, GTK_WINDOW(shell->window), action, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  if (options.default_path)
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.default_path->c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // Shown without a nested loop: the reply comes from the response signal.
  auto* pending = new PendingDialog{std::move(reply), options.multiple};
  g_signal_connect(chooser, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::expected<void, std::string> open_url(DesktopShell* shell, const std::string& url) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_WINDOW(shell->window), url.c_str(), GDK_CURRENT_TIME, &error)) {
    std::string text = error != nullptr ? error->message : "failed to open " + url;
    g_clear_error(&error);
    return std::unexpected(text);
  }
  return {};
}

// Starts a new instance with the same arguments, then ends this one once the reply has gone out. The
// new instance is the program at the executable's path, which an install has replaced.
void restart(DesktopShell* shell, ReplyFn reply) {
  std::filesystem::path installed;
  if (shell->core.updater) {
    // Held just long enough to copy the path, so the spawn below runs without the updater's mutex.
    std::lock_guard lock(shell->core.updater->mutex);
    installed = shell->core.updater->settings.install_target;
  }
  std::vector<std::string> command = updater::restart_command(installed, shell->arguments);
  std::vector<char*> argv;
  // These pointers lead into the strings of `command`, which must stay alive and unchanged until
  // the spawn call returns.
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "failed to restart";
    g_clear_error(&error);
    // Without a new process this instance keeps running, and the page gets the reason.
    reply(error_reply("Failed to restart the application: " + text));
    return;
  }
  reply(ok_reply("null"));
  // Quitting at once could end the loop before the page has received the reply, so the quit waits
  // 100 ms.
  g_timeout_add(
      100,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace

PluginEffects desktop_plugin_effects(DesktopShell* shell) {
  return {
      .open_dialog = [shell](const DialogOptions& options,
                             ReplyFn reply) { open_dialog(shell, options, std::move(reply)); },
      .open_url = [shell](const std::string& url) { return open_url(shell, url); },
      .restart = [shell](ReplyFn reply) { restart(shell, std::move(reply)); },
  };
}

}  // namespace kelvatro::shell::desktop
