// The shell's side of the updater: its state built from the configuration's "updater" settings, and
// the two plugin commands run on threads of their own, so the window's main thread never waits for
// the network. The "active" and "dialog" settings are kept in the configuration only: the page shows
// its own update dialog, never a native one.
#pragma once

#include <cstdint>
#include <memory>

#include "config/app_context.h"
#include "core/invoke.h"
#include "updater/updater.h"

namespace kelvatro::shell {

// The updater of a host: the configured endpoint and public key, the running version, the running
// executable as install target, and the host's own choices: whether http://127.0.0.1 may be fetched
// (the test host only) and the last install step.
std::shared_ptr<updater::UpdaterState> make_updater_state(const config::AppContext& context,
                                                          updater::UrlPolicy url_policy, updater::InstallStep install);

// plugin:updater|check: replies the offered update's metadata, null, or the failure text.
void start_update_check(std::shared_ptr<updater::UpdaterState> state, ReplyFn reply);

// plugin:updater|download_and_install: replies null once installed, or the failure text.
void start_update_install(std::shared_ptr<updater::UpdaterState> state, std::int64_t rid, ReplyFn reply);

}  // namespace kelvatro::shell
