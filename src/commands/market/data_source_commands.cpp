// Data-source command bodies.
#include "commands/market/data_source_commands.h"

#include "core/json_writer.h"
#include "core/try.h"
#include "database/data_sources.h"
#include "database/prices.h"
#include "database/removals.h"
#include "model/market_json.h"

namespace kelvatro {

// Runs each data-source command as one database step inside a lambda, where the lock object lives,
// and builds the reply from the returned value once that lambda has ended. The two queries lock
// for reading; the switch and the deletion take the ordinary lock. An error comes out of the
// lambda as an AppError and is turned into the command's failure before any reply text is written.
CommandReply list_data_sources(DbState& state) {
  AppResult<std::vector<DataSource>> sources = [&] {
    LockedDb locked = lock_db_for_reading(state);
    return list_data_sources_by_priority(locked.db);
  }();
  if (!sources) return std::unexpected(app_failure(std::move(sources.error())));
  std::string reply;
  write_data_sources(reply, *sources);
  return reply;
}

CommandReply get_data_source_stats(DbState& state, std::int64_t source_id) {
  AppResult<std::int64_t> count = [&] {
    LockedDb locked = lock_db_for_reading(state);
    return count_source_prices(locked.db, source_id);
  }();
  if (!count) return std::unexpected(app_failure(std::move(count.error())));
  std::string reply;
  JsonObjectWriter object = begin_json_object(reply);
  write_i64_field(object, "source_id", source_id);
  write_i64_field(object, "price_count", *count);
  end_json_object(object);
  return reply;
}

CommandReply toggle_data_source(DbState& state, std::int64_t source_id, bool is_enabled) {
  AppResult<DataSource> source = [&]() -> AppResult<DataSource> {
    LockedDb locked = lock_db(state);
    // The row is read back under the same lock as the write, so the reply shows what is stored
    // rather than an echo of the argument. A failed write skips the read.
    if (auto set = set_data_source_enabled(locked.db, source_id, is_enabled); !set) {
      return std::unexpected(std::move(set.error()));
    }
    return get_data_source(locked.db, source_id);
  }();
  if (!source) return std::unexpected(app_failure(std::move(source.error())));
  std::string reply;
  write_data_source(reply, *source);
  return reply;
}

CommandReply delete_data_source(DbState& state, std::int64_t source_id) {
  AppResult<void> deleted = [&]() -> AppResult<void> {
    LockedDb locked = lock_db(state);
    KELVATRO_TRY(transaction, begin_transaction(locked.db));
    // On any failure the guard rolls everything back, the NotFound of a missing source included.
    if (auto removed = delete_data_source_rows(locked.db, source_id); !removed) return removed;
    // Reached only after a successful removal. A failing commit is reported like a failing
    // removal, so null is replied only once the deletion is committed.
    return commit_transaction(*transaction);
  }();
  if (!deleted) return std::unexpected(app_failure(std::move(deleted.error())));
  return null_reply();
}

}  // namespace kelvatro
