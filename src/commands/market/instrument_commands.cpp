// Instrument command bodies.
#include "commands/market/instrument_commands.h"

#include "core/json_writer.h"
#include "core/text.h"
#include "core/try.h"
#include "database/instruments.h"
#include "database/prices.h"
#include "model/market_json.h"

namespace kelvatro {

// Reads the edit request from JSON and answers the search, price-span and edit commands for
// instruments. Each command does its database work in a lambda that holds the lock, then writes
// the JSON from the returned values outside it. The edit checks its text before locking, so
// refused input never reaches the database.
JsonRead<UpdateInstrumentRequest> read_update_instrument_request(JsonView value) {
  UpdateInstrumentRequest request;
  // The defaulted market_code stands last, which lets an array of only five values be read. A
  // field added before another would shift the positions of those after it in the array form.
  JsonRead<void> read = read_record(value, "UpdateInstrumentRequest",
                                    {
                                        required_field<read_i64>("id", request.id),
                                        required_field<read_string>("code", request.code),
                                        required_field<read_string>("name", request.name),
                                        required_field<read_string>("instrument_type", request.instrument_type),
                                        optional_field<read_string>("market_name", request.market_name),
                                        defaulted_optional_field<read_string>("market_code", request.market_code),
                                    });
  if (!read) return std::unexpected(std::move(read.error()));
  return request;
}

CommandReply search_instruments(DbState& state, std::string_view query, const std::optional<std::string>& market_code,
                                const std::optional<std::string>& sector_code) {
  AppResult<std::vector<Instrument>> found = [&] {
    LockedDb locked = lock_db_for_reading(state);
    return search_instrument_rows(locked.db, query, market_code, sector_code);
  }();
  if (!found) return std::unexpected(app_failure(std::move(found.error())));
  std::string reply;
  write_instruments(reply, *found);
  return reply;
}

CommandReply get_price_summary(DbState& state, std::int64_t instrument_id) {
  bool file_adjusted = false;
  // Both reads share one lock, so the span and the flag describe the same stored state. The lambda
  // can return only the span; the flag leaves through the captured file_adjusted, which is used
  // only when both reads succeeded.
  AppResult<RawPriceSpan> span = [&]() -> AppResult<RawPriceSpan> {
    LockedDb locked = lock_db_for_reading(state);
    auto summary = summarize_raw_prices(locked.db, instrument_id);
    if (!summary) return summary;
    KELVATRO_TRY(has_closes, has_file_adjusted_closes(locked.db, instrument_id));
    file_adjusted = *has_closes;
    return summary;
  }();
  if (!span) return std::unexpected(app_failure(std::move(span.error())));
  std::string reply;
  JsonObjectWriter object = begin_json_object(reply);
  write_i64_field(object, "instrument_id", instrument_id);
  write_i64_field(object, "price_count", span->price_count);
  write_optional_date_field(object, "earliest_date", span->earliest);
  write_optional_date_field(object, "latest_date", span->latest);
  // Only for an instrument some of whose prices a file already adjusted, where a corporate action
  // entered by hand would adjust them a second time.
  if (file_adjusted) write_bool_field(object, "has_file_adjusted_prices", true);
  end_json_object(object);
  return reply;
}

CommandReply update_instrument(DbState& state, const UpdateInstrumentRequest& request) {
  // These are views into the request's own strings, copied only when the row is built. A code of "
  // 7203 " becomes "7203", and one of spaces alone becomes empty and is refused below.
  const std::string_view code = trim_unicode(request.code);
  const std::string_view name = trim_unicode(request.name);
  if (code.empty()) return std::unexpected(failure_text("Instrument code is required"));
  if (name.empty()) return std::unexpected(failure_text("Instrument name is required"));
  auto instrument_type = parse_instrument_type(request.instrument_type);
  if (!instrument_type) return std::unexpected(failure_text("Invalid instrument type: " + instrument_type.error()));
  // The market code is compared exactly and is not trimmed: "jp", " JP" and an empty string are
  // all refused, while an absent value passes and is settled from the stored row.
  if (request.market_code && *request.market_code != "JP" && *request.market_code != "US") {
    return std::unexpected(failure_text("Invalid market code: " + *request.market_code + " (expected JP or US)"));
  }

  AppResult<Instrument> updated = [&]() -> AppResult<Instrument> {
    LockedDb locked = lock_db(state);
    // The update takes a whole row, so the columns the request cannot change are first read from
    // the stored one, under the lock that also covers the write. A failed read ends the lambda
    // with nothing written.
    KELVATRO_TRY(stored, get_instrument(locked.db, request.id));
    // Unlike an import, the edit neither limits the lengths nor normalises the code: it is stored as typed.
    const std::optional<std::string> market_code = request.market_code ? request.market_code : stored->market_code;
    // The market name has no fallback to the stored row, unlike the market code. With "US" and a
    // market name stored, a request that gives neither keeps "US" but passes on an empty market
    // name.
    const NewInstrument row{std::string(code),   std::string(name),   market_code,      request.market_name,
                            stored->sector_code, stored->sector_name, *instrument_type, stored->listed_at,
                            stored->delisted_at, stored->is_active};
    return update_instrument_row(locked.db, request.id, row);
  }();
  if (!updated) return std::unexpected(app_failure(std::move(updated.error())));
  std::string reply;
  write_instrument(reply, *updated);
  return reply;
}

}  // namespace kelvatro
