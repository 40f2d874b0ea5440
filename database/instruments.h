// Row access of the `instruments` table: the write record NewInstrument, the row mapper, the read,
// upsert and update functions and the instrument search with its LIKE escaping. The caller holds the
// DbState lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "model/market.h"

namespace kelvatro {

struct NewInstrument {
  std::string code;
  std::string name;
  std::optional<std::string> market_code;
  std::optional<std::string> market_name;
  std::optional<std::string> sector_code;
  std::optional<std::string> sector_name;
  InstrumentType instrument_type = InstrumentType::Stock;
  std::optional<Date> listed_at;
  std::optional<Date> delisted_at;
  bool is_active = true;
};

// Which of the fields a price-file import may lack it actually received. A field not given still goes
// into a new row (the code as its name, `stock` as its type, no market name) but leaves the stored value
// of an existing instrument alone, so a re-import does not undo the user's edits.
struct InstrumentFieldsGiven {
  bool name = true;
  bool instrument_type = true;
  bool market_name = true;
};

// What an import upserts, built from the texts it received: name and market name are used unchanged
// when their trimmed form is not empty, the type when it is one of the four type texts.
struct ImportedInstrument {
  NewInstrument row;
  InstrumentFieldsGiven given;
};
ImportedInstrument imported_instrument(std::string code, std::optional<std::string_view> name,
                                       std::optional<std::string_view> instrument_type,
                                       std::optional<std::string_view> market_name,
                                       std::optional<std::string> market_code);

// The eleven instrument columns in mapper order; a query over them ends with its FROM clause.
inline constexpr std::string_view kInstrumentColumns =
    "SELECT id, code, name, market_code, market_name, sector_code, sector_name, instrument_type, listed_at, "
    "delisted_at, is_active";

AppResult<Instrument> map_instrument_row(sqlite3_stmt* row);
// One step of a query over the instrument columns: the next instrument, or nullopt at the end.
AppResult<std::optional<Instrument>> next_instrument_row(sqlite3_stmt* query);

// NotFound "Instrument with id {} not found".
AppResult<Instrument> get_instrument(sqlite3* db, std::int64_t id);

// Inserts the instrument or updates the one with its code (which keeps its id), then reads it back.
// Updated rows take every value, NULLs included, except that an absent market code keeps the stored one
// and fields not `given` keep theirs. NotFound "Instrument with code '{}' not found" when the read-back
// finds nothing.
AppResult<Instrument> upsert_instrument(sqlite3* db, const NewInstrument& row, InstrumentFieldsGiven given = {});

// Overwrites all ten columns of the row with `id`; NotFound "Instrument with id {} not found" when no row
// changed. A code another row holds is a Database (UNIQUE constraint) failure.
AppResult<Instrument> update_instrument_row(sqlite3* db, std::int64_t id, const NewInstrument& row);

// The query made literal for LIKE ... ESCAPE '\': backslashes doubled first, then "%" and "_" escaped.
std::string escape_like_pattern(std::string_view query);

// Instruments whose code or name contains `query` (SQLite's LIKE: ASCII letters in either case),
// narrowed by the market and sector codes that are present (an empty text filters on the empty text),
// ordered by code, without a row limit.
AppResult<std::vector<Instrument>> search_instrument_rows(sqlite3* db, std::string_view query,
                                                          const std::optional<std::string>& market_code,
                                                          const std::optional<std::string>& sector_code);

}  // namespace kelvatro
