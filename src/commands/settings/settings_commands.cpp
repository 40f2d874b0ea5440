// The settings, consent, onboarding and health commands over `user_settings` and the catalogue. Every
// body holds the DbState lock for the whole of its database work; their rows are in settings_rows.cpp.
#include "commands/settings/settings_commands.h"

#include "core/json_writer.h"
#include "core/try.h"
#include "database/query.h"
#include "database/settings.h"

namespace kelvatro {

namespace {

constexpr std::string_view kSentryConsentKey = "sentry_consent";
constexpr std::string_view kOnboardingKey = "onboarding_completed";

std::string_view integrity_text(IntegrityState state) {
  switch (state) {
    case IntegrityState::Checking:
      return "checking";
    case IntegrityState::Intact:
      return "intact";
    case IntegrityState::Damaged:
      return "damaged";
    case IntegrityState::Unchecked:
      break;
  }
  return "unchecked";
}

}  // namespace

// ---- The bodies ------------------------------------------------------------------------------------

CommandReply health_check(DbState& state) {
  // Ready means that writes go through; after one failed for want of room they may not.
  if (state.writes_lack_room.load()) return std::unexpected(failure_text(std::string(kDiskFullText)));
  auto count = [&] {
    LockedDb db = lock_db_for_reading(state);
    return count_named_tables(db.db);
  }();
  if (!count) return std::unexpected(app_failure(std::move(count.error())));
  const IntegrityState integrity = state.integrity.load();
  const bool damaged = integrity == IntegrityState::Damaged;
  std::string reply;
  JsonObjectWriter object = begin_json_object(reply);
  write_bool_field(object, "ok", !damaged);
  write_string_field(
      object, "message",
      damaged ? std::string(kDamagedHealthText) : "Database ready with " + std::to_string(*count) + " tables");
  write_string_field(object, "integrity", integrity_text(integrity));
  end_json_object(object);
  return reply;
}

CommandReply get_settings(DbState& state) {
  auto settings = [&] {
    LockedDb db = lock_db_for_reading(state);
    return load_user_settings(db.db);
  }();
  if (!settings) return std::unexpected(app_failure(std::move(settings.error())));
  return write_user_settings(*settings);
}

CommandReply save_settings(DbState& state, const UserSettings& settings) {
  auto stored = [&] {
    LockedDb db = lock_db(state);
    return store_user_settings(db.db, settings);
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return null_reply();
}

CommandReply get_sentry_consent(DbState& state) {
  auto consent = [&] {
    LockedDb db = lock_db_for_reading(state);
    return read_sentry_consent(db.db);
  }();
  if (!consent) return std::unexpected(app_failure(std::move(consent.error())));
  return flag_reply(*consent);
}

CommandReply set_sentry_consent(DbState& state, bool enabled) {
  // The running reporter is left as it is: the consent is read again at the next start.
  auto stored = [&] {
    LockedDb db = lock_db(state);
    return put_setting(db.db, kSentryConsentKey, enabled ? "true" : "false");
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return null_reply();
}

CommandReply check_onboarding(DbState& state) {
  auto stored = [&] {
    LockedDb db = lock_db_for_reading(state);
    return get_setting(db.db, kOnboardingKey);
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return flag_reply(stored->has_value() && **stored == "true");
}

CommandReply complete_onboarding(DbState& state) {
  auto stored = [&] {
    LockedDb db = lock_db(state);
    return put_setting(db.db, kOnboardingKey, "true");
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return null_reply();
}

AppResult<bool> read_sentry_consent(sqlite3* db) {
  KELVATRO_TRY(stored, get_setting(db, kSentryConsentKey));
  return !stored->has_value() || **stored == "true";
}

AppResult<std::int64_t> count_named_tables(sqlite3* db) {
  // substr rather than LIKE '_%': in LIKE an unescaped underscore matches any character.
  return query_one(
      db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 1) <> '_'", {},
      [](sqlite3_stmt* row) -> AppResult<std::int64_t> { return sqlite3_column_int64(row, 0); }, "table count");
}

std::shared_ptr<ErrorReporter> init_error_reporting(DbState& state, ErrorReportOptions options) {
  auto consent = [&] {
    LockedDb db = lock_db(state);
    return read_sentry_consent(db.db);
  }();
  // A failed read is no reason to stay silent about errors.
  if (consent && !*consent) return nullptr;
  return start_error_reporter(std::move(options));
}

}  // namespace kelvatro
