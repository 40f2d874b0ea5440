// The start-up both hosts share: the per-run invoke key, the application configuration built on its
// own 8 MiB-stack thread, the setup step and the command handler the hosts are assembled from, and the
// one way a failed start ends (exit status 101).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "core/invoke.h"

namespace kelvatro::shell {

inline constexpr int kStartFailureStatus = 101;
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// What the setup step is given: the configuration, the handle to emit events with, and the shell's
// path resolver for the per-user application data folder.
struct SetupApp {
  const config::AppContext* context = nullptr;
  AppHandle app;
  std::function<std::expected<std::filesystem::path, std::string>()> resolve_app_data_dir;
};

// Runs once on the main thread, after the window (or the test host's socket) exists and before any
// command is handled. An error text ends the start with the shell's fatal setup message and status 101.
using SetupFn = std::function<std::expected<void, std::string>(const SetupApp& app)>;

// The parts a host is assembled from.
struct ShellAssembly {
  SetupFn setup;
  CommandHandler handler;
};

// Writes `message` as one line to standard error.
void print_start_failure(std::string_view message);

// Writes `message` as one line to standard error and ends the process with status 101.
[[noreturn]] void exit_start_failure(std::string_view message);

// The per-run invoke key: 16 bytes from the system's random source as 32 lower-case hex digits. A
// system without a random source ends the start (status 101).
std::string draw_invoke_key();

// Builds the configuration on a new thread with an 8 MiB stack and waits for it. Ends the start with
// status 101 when the thread cannot be created or the build ends abnormally.
config::AppContext build_context_on_startup_thread();

// The fatal setup message: the text the setup step returned, framed by the shell.
std::string fatal_setup_message(std::string_view setup_error);

// The message of a start refused before setup (another process has the data folder), framed the same way.
std::string start_refused_message(std::string_view reason);

}  // namespace kelvatro::shell
