// The schema of the database as an ordered list of numbered migrations, and run_migrations, which brings
// any database, new or old, up to the latest schema and records each applied step in `_migrations`.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/error.h"
#include "database/sqlite.h"

namespace kelvatro {

// One step of the schema: a fixed entry of the list built into the program.
struct SchemaMigration {
  std::int32_t version = 0;
  std::string_view name;
  std::string_view sql;  // one batch: statements separated by semicolons, run in order
};

// Versions 1 to 15, 17, 18 and 20 to 22, ascending (16 and 19 are not used).
std::span<const SchemaMigration> schema_migrations();

// Applies, each in its own transaction and in list order, every migration whose version exceeds the
// highest recorded one (a version below it that was never recorded is not applied). Failures of the
// bookkeeping are AppError::Database; failures of a migration are AppError::Migration with its version,
// name and the engine's text, and roll that migration back entirely; earlier ones stay applied.
AppResult<void> run_migrations(sqlite3* db);

}  // namespace kelvatro
