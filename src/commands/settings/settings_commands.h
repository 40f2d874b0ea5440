// The settings area's commands: the settings record (user_settings.h), the error-report consent, the
// onboarding flag and the health check, all kept as key/value rows of `user_settings`; their seven bodies,
// whose rows are in settings_rows.cpp; and the consent-gated start of error reporting.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "commands/settings/user_settings.h"
#include "commands/state.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "error_report/error_report.h"

namespace kelvatro {

// The `sentry_consent` setting: true unless it is stored with a value other than "true".
AppResult<bool> read_sentry_consent(sqlite3* db);

// The number of tables in the catalogue whose name does not begin with "_" (sqlite_sequence counts).
AppResult<std::int64_t> count_named_tables(sqlite3* db);

// Start-up's error-report decision: reads the consent under the DbState lock (a failed read counts as
// consent) and starts the reporter with `options` when it is given; null when it is withheld. Read
// once per process: a change of the consent takes effect at the next start.
std::shared_ptr<ErrorReporter> init_error_reporting(DbState& state,
                                                    ErrorReportOptions options = default_error_report_options());

// ---- The commands ----------------------------------------------------------------------------------
// Each holds the DbState lock for the whole of its database work; a database failure replies the text
// of to_user_message.

inline constexpr std::string_view kDamagedHealthText = "Database file is damaged: the check after start found damage";

// {"ok":true,"message":"Database ready with {n} tables","integrity":...}, n from count_named_tables;
// while the last write failed for want of disk space (DbState::writes_lack_room), the failure
// kDiskFullText instead. integrity is "unchecked", "checking", "intact" or "damaged"
// (DbState::integrity); a damaged file gives ok false and kDamagedHealthText.
CommandReply health_check(DbState& state);
// The stored settings as write_user_settings gives them.
CommandReply get_settings(DbState& state);
// store_user_settings; null.
CommandReply save_settings(DbState& state, const UserSettings& settings);
// true or false, as read_sentry_consent reads it.
CommandReply get_sentry_consent(DbState& state);
// Stores "true" or "false"; null. The running reporter stays as it is until the next start.
CommandReply set_sentry_consent(DbState& state, bool enabled);
// true when `onboarding_completed` is stored as "true".
CommandReply check_onboarding(DbState& state);
// Stores `onboarding_completed` as "true"; null.
CommandReply complete_onboarding(DbState& state);

}  // namespace kelvatro
