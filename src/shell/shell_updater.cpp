// Building the updater state from the configuration and running its two commands off the caller's thread.
#include "shell/shell_updater.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>
#include <thread>

#include "shell/shell_invoke.h"
#include "updater/updater_install.h"

namespace kelvatro::shell {

namespace {

// Runs `body` on a new thread that replies with its outcome. A thread that cannot be started, or a
// body that throws, still replies.
template <class Body>
void reply_from_own_thread(ReplyFn reply, Body body, std::string_view failure_text) {
  auto run = [reply, body = std::move(body), failure = std::string(failure_text)]() mutable {
    try {
      reply(body());
    } catch (...) {
      reply(error_reply(failure));
    }
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error& error) {
    reply(error_reply(std::string(failure_text) + ": " + error.what()));
  }
}

}  // namespace

std::shared_ptr<updater::UpdaterState> make_updater_state(const config::AppContext& context,
                                                          updater::UrlPolicy url_policy, updater::InstallStep install) {
  auto state = std::make_shared<updater::UpdaterState>();
  updater::UpdaterSettings& settings = state->settings;
  auto plugin = std::ranges::find(context.plugins, std::string_view("updater"), &config::PluginSettings::name);
  if (plugin != context.plugins.end()) {
    nlohmann::json configured = nlohmann::json::parse(plugin->json, nullptr, false);
    if (configured.is_object()) {
      const nlohmann::json endpoints = configured.value("endpoints", nlohmann::json::array());
      if (endpoints.is_array() && !endpoints.empty() && endpoints.front().is_string()) {
        settings.endpoint = endpoints.front().get<std::string>();
      }
      if (auto key = configured.find("pubkey"); key != configured.end() && key->is_string()) {
        settings.public_key = key->get<std::string>();
      }
    }
  }
  settings.current_version = context.identity.version;
  settings.url_policy = url_policy;
  if (auto executable = updater::running_executable()) {
    settings.install_target = *executable;
    // Downloads a killed or closed process left beside the executable (up to a whole package each).
    updater::remove_abandoned_staged_files(settings.install_target);
  }
  state->install = std::move(install);
  return state;
}

void start_update_check(std::shared_ptr<updater::UpdaterState> state, ReplyFn reply) {
  reply_from_own_thread(
      std::move(reply),
      [state] {
        auto checked = updater::check_for_update(*state);
        if (!checked) return error_reply(checked.error());
        return ok_reply(checked->value_or("null"));
      },
      "Update check failed unexpectedly");
}

void start_update_install(std::shared_ptr<updater::UpdaterState> state, std::int64_t rid, ReplyFn reply) {
  reply_from_own_thread(
      std::move(reply),
      [state, rid] {
        auto installed = updater::download_and_install(*state, rid);
        return installed ? ok_reply("null") : error_reply(installed.error());
      },
      "Update install failed unexpectedly");
}

}  // namespace kelvatro::shell
