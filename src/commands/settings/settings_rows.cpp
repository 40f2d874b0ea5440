// The settings rows: each command's arguments in the order it reads them, bound to its body in
// settings_commands.cpp.
#include "commands/command_binding.h"
#include "commands/command_rows.h"
#include "commands/settings/settings_commands.h"

namespace kelvatro {

namespace {

constexpr CommandRow kSettingsRows[] = {
    {"health_check", with_args<health_check, arg::db>},
    {"get_settings", with_args<get_settings, arg::db>},
    {"save_settings", with_args<save_settings, arg::db, arg::record<read_user_settings>("settings")>,
     CommandMode::Write},
    {"get_sentry_consent", with_args<get_sentry_consent, arg::db>},
    {"set_sentry_consent", with_args<set_sentry_consent, arg::db, arg::flag("enabled")>, CommandMode::Write},
    {"check_onboarding", with_args<check_onboarding, arg::db>},
    {"complete_onboarding", with_args<complete_onboarding, arg::db>, CommandMode::Write},
};

}  // namespace

std::span<const CommandRow> settings_command_rows() { return kSettingsRows; }

}  // namespace kelvatro
