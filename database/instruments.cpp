// Instrument rows: mapping, upsert with the import's "not given" fields, update by id, search.
#include "database/instruments.h"

#include <span>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

// Moves instruments between C++ records and rows of the instruments table. Import texts first
// become a row plus flags telling which fields were received; the upsert takes both, so a name,
// type or market name that was not received leaves the stored one alone. Reads share one column
// list and one mapper that goes by position, and both write functions finish by reading the row
// back through them, so callers get what the table now holds.
std::string instrument_id_not_found(std::int64_t id) {
  return "Instrument with id " + std::to_string(id) + " not found";
}

// Trimming only decides whether there is a text; what comes back keeps its spaces. Three spaces
// give nullopt, while " Acme " is returned with both of its spaces.
std::optional<std::string> non_blank(std::optional<std::string_view> text) {
  if (!text || trim_unicode(*text).empty()) return std::nullopt;
  return std::string(*text);
}

}  // namespace

ImportedInstrument imported_instrument(std::string code, std::optional<std::string_view> name,
                                       std::optional<std::string_view> instrument_type,
                                       std::optional<std::string_view> market_name,
                                       std::optional<std::string> market_code) {
  ImportedInstrument out;
  std::optional<std::string> given_name = non_blank(name);
  std::optional<InstrumentType> given_type;
  if (instrument_type) {
    // A type text that does not parse counts as an absent one: the row gets Stock and the flag
    // says the type was not given.
    if (auto parsed = parse_instrument_type(*instrument_type)) given_type = *parsed;
  }
  out.row.market_name = non_blank(market_name);
  // Taken before the fallbacks below fill name and type, which could then no longer be told from
  // received values.
  out.given = {given_name.has_value(), given_type.has_value(), out.row.market_name.has_value()};
  // Copies the code, so this must stay above the line that moves it out. Code "A1" with a blank
  // name gives the name "A1" and given.name false.
  out.row.name = given_name ? std::move(*given_name) : code;
  out.row.instrument_type = given_type.value_or(InstrumentType::Stock);
  out.row.code = std::move(code);
  out.row.market_code = std::move(market_code);
  out.row.is_active = true;
  return out;
}

AppResult<Instrument> map_instrument_row(sqlite3_stmt* row) {
  Instrument out;
  ColumnReader reader{row};
  // The indexes 0 to 10 repeat the order of kInstrumentColumns; a column added or moved there
  // needs the same change here, or fields are filled from the wrong column.
  reader.read(out.id, read_int64_column, 0);
  reader.read(out.code, read_text_column, 1);
  reader.read(out.name, read_text_column, 2);
  reader.read(out.market_code, read_optional_text_column, 3);
  reader.read(out.market_name, read_optional_text_column, 4);
  reader.read(out.sector_code, read_optional_text_column, 5);
  reader.read(out.sector_name, read_optional_text_column, 6);
  reader.read_enum(out.instrument_type, parse_instrument_type, 7);
  reader.read(out.listed_at, read_optional_date_column, 8);
  reader.read(out.delisted_at, read_optional_date_column, 9);
  reader.read(out.is_active, read_flag_column, 10);
  return reader.finish(std::move(out));
}

AppResult<std::optional<Instrument>> next_instrument_row(sqlite3_stmt* query) {
  return next_mapped_row(query, map_instrument_row);
}

AppResult<Instrument> get_instrument(sqlite3* db, std::int64_t id) {
  const std::string sql = std::string(kInstrumentColumns) + " FROM instruments WHERE id = ?1";
  return query_one(db, sql, {int_param(id)}, map_instrument_row, instrument_id_not_found(id));
}

AppResult<Instrument> upsert_instrument(sqlite3* db, const NewInstrument& row, InstrumentFieldsGiven given) {
  // ?11 to ?13 say whether name, type and market name were given; with all three given this is the plain
  // upsert that replaces every column but the code (and an absent market code).
  constexpr std::string_view upsert =
      "INSERT INTO instruments (code, name, market_code, market_name, sector_code, sector_name, instrument_type, "
      "listed_at, delisted_at, is_active) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
      "ON CONFLICT(code) DO UPDATE SET "
      "name = CASE WHEN ?11 THEN excluded.name ELSE instruments.name END, "
      "market_code = COALESCE(excluded.market_code, instruments.market_code), "
      "market_name = CASE WHEN ?13 THEN excluded.market_name ELSE instruments.market_name END, "
      "sector_code = excluded.sector_code, "
      "sector_name = excluded.sector_name, "
      "instrument_type = CASE WHEN ?12 THEN excluded.instrument_type ELSE instruments.instrument_type END, "
      "listed_at = excluded.listed_at, "
      "delisted_at = excluded.delisted_at, "
      "is_active = excluded.is_active";
  // The list order is the parameter numbering, so the flags stay last, as name, type, market name.
  // Only the conflict branch uses them; a new row takes all ten values as they are. If "A1" is
  // stored with the name "Alpha" and arrives with the name "A1" and given.name false, "Alpha"
  // stays.
  KELVATRO_TRY(written,
               execute_statement(
                   db, upsert,
                   {text_param(row.code), text_param(row.name), optional_text_param(row.market_code),
                    optional_text_param(row.market_name), optional_text_param(row.sector_code),
                    optional_text_param(row.sector_name), text_param(instrument_type_text(row.instrument_type)),
                    optional_date_param(row.listed_at), optional_date_param(row.delisted_at), flag_param(row.is_active),
                    flag_param(given.name), flag_param(given.instrument_type), flag_param(given.market_name)}));

  // Looked up by code because a conflict updates the existing row and inserts none, so the last
  // inserted rowid would not identify it.
  const std::string sql = std::string(kInstrumentColumns) + " FROM instruments WHERE code = ?1";
  return query_one(db, sql, {text_param(row.code)}, map_instrument_row,
                   "Instrument with code '" + row.code + "' not found");
}

AppResult<Instrument> update_instrument_row(sqlite3* db, std::int64_t id, const NewInstrument& row) {
  KELVATRO_TRY(
      changed,
      execute_statement(
          db,
          "UPDATE instruments SET code = ?1, name = ?2, market_code = ?3, market_name = ?4, sector_code = ?5, "
          "sector_name = ?6, instrument_type = ?7, listed_at = ?8, delisted_at = ?9, is_active = ?10 WHERE id = ?11",
          {text_param(row.code), text_param(row.name), optional_text_param(row.market_code),
           optional_text_param(row.market_name), optional_text_param(row.sector_code),
           optional_text_param(row.sector_name), text_param(instrument_type_text(row.instrument_type)),
           optional_date_param(row.listed_at), optional_date_param(row.delisted_at), flag_param(row.is_active),
           int_param(id)}));
  // SQLite counts a matched row as changed even when its new values equal the old ones, so zero
  // means that no row has this id.
  if (*changed == 0) return std::unexpected(AppError::not_found(instrument_id_not_found(id)));
  return get_instrument(db, id);
}

std::string escape_like_pattern(std::string_view query) {
  std::string out;
  out.reserve(query.size() + 4);
  // One pass gives the same text as the three replacements in turn: a backslash added for "%" or "_" is
  // never doubled again because the doubling pass has already run.
  for (char c : query) {
    // Turns 50%_a into 50\%\_a. Going byte by byte suits UTF-8, since these three ASCII characters
    // never occur inside a multi-byte sequence.
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

AppResult<std::vector<Instrument>> search_instrument_rows(sqlite3* db, std::string_view query,
                                                          const std::optional<std::string>& market_code,
                                                          const std::optional<std::string>& sector_code) {
  std::string sql = std::string(kInstrumentColumns) +
                    " FROM instruments WHERE (code LIKE ?1 ESCAPE '\\' OR name LIKE ?1 ESCAPE '\\')";
  // The outer "%" are added after the escaping, so they alone act as wildcards. An empty query
  // becomes "%%", which matches any text.
  std::vector<SqlParam> params{text_param("%" + escape_like_pattern(query) + "%")};
  if (market_code) {
    params.push_back(text_param(*market_code));
    // The size after the push is the new parameter's number: with both filters the market is ?2
    // and the sector ?3, but a sector alone is ?2.
    sql += " AND market_code = ?" + std::to_string(params.size());
  }
  if (sector_code) {
    params.push_back(text_param(*sector_code));
    sql += " AND sector_code = ?" + std::to_string(params.size());
  }
  sql += " ORDER BY code";

  KELVATRO_TRY(statement, prepare(db, sql));
  if (auto bound = bind_params(statement->get(), std::span<const SqlParam>(params)); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  std::vector<Instrument> out;
  while (true) {
    KELVATRO_TRY(next, next_instrument_row(statement->get()));
    if (!next->has_value()) return out;
    out.push_back(std::move(**next));
  }
}

}  // namespace kelvatro
