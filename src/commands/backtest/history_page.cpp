// The page command: its query reader, its reply writer and its body.
#include "commands/backtest/history_page.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/json_writer.h"
#include "core/try.h"
#include "model/backtest_json.h"

namespace kelvatro {

namespace {

// In the order of the enumerations, whose values are the indexes here.
constexpr std::array<std::string_view, 5> kStatusNames = {"pending", "running", "completed", "failed", "cancelled"};
constexpr std::array<std::string_view, 5> kSortNames = {"name", "strategy_type", "status", "from_date", "created_at"};
// "desc" has to stay at index 1: read_backtest_page_query turns the index into the descending flag
// and back by that position.
constexpr std::array<std::string_view, 2> kDirectionNames = {"asc", "desc"};

JsonRead<BacktestStatus> read_status(JsonView value) { return read_plain_enum<BacktestStatus>(value, kStatusNames); }
JsonRead<BacktestSortKey> read_sort(JsonView value) { return read_plain_enum<BacktestSortKey>(value, kSortNames); }
JsonRead<std::size_t> read_direction(JsonView value) { return read_plain_enum_index(value, kDirectionNames); }

// Refuses a size outside the range instead of clamping it, so 1 and 500 pass while 0 and 501 fail.
// The message spells the upper bound out, so it has to change together with
// kBacktestPageSizeLimit.
JsonRead<std::int64_t> read_page_size(JsonView value) {
  KELVATRO_TRY(size, read_i64(value));
  if (*size < 1 || *size > kBacktestPageSizeLimit) {
    return std::unexpected(invalid_value("integer `" + std::to_string(*size) + "`", "a page size from 1 to 500"));
  }
  return *size;
}

// Pages count from 0. There is no upper bound here, so a page past the last run is not refused by
// this reader and goes on to the query.
JsonRead<std::int64_t> read_page_number(JsonView value) {
  KELVATRO_TRY(page, read_i64(value));
  if (*page < 0) return std::unexpected(invalid_value("integer `" + std::to_string(*page) + "`", "a page from 0"));
  return *page;
}

}  // namespace

JsonRead<BacktestPageQuery> read_backtest_page_query(JsonView value) {
  BacktestPageQuery query;
  // The record names a direction but the query holds a bool, so the index is read into this local.
  // It starts from the query's own default, which a record without "direction" therefore keeps.
  std::size_t direction = query.descending ? 1 : 0;
  KELVATRO_TRY_VOID(read_record(value, "BacktestPageQuery",
                                {
                                    defaulted_field<read_string>("name", query.name),
                                    defaulted_field<read_string>("search", query.search),
                                    defaulted_optional_field<read_status>("status", query.status),
                                    defaulted_optional_field<read_i64>("instrument_id", query.instrument_id),
                                    defaulted_optional_field<read_i64>("exclude_id", query.exclude_id),
                                    defaulted_field<read_bool>("favorites_only", query.favorites_only),
                                    defaulted_field<read_sort>("sort", query.sort),
                                    defaulted_field<read_direction>("direction", direction),
                                    defaulted_field<read_page_size>("page_size", query.page_size),
                                    defaulted_field<read_page_number>("page", query.page),
                                }));
  // Runs only once the whole record has been read: "asc" leaves index 0 and gives false, "desc"
  // leaves 1 and gives true.
  query.descending = direction == 1;
  return query;
}

// Appends to `out` in place. The nested writers share that one string, so each array has to be
// ended before the next key of the object is written.
void serialize_backtest_page(std::string& out, const BacktestPage& page) {
  JsonObjectWriter object = begin_json_object(out);
  write_key(object, "rows");
  serialize_backtest_list(out, page.rows);
  write_key(object, "total_returns");
  JsonArrayWriter returns = begin_json_array(out);
  for (const std::optional<Decimal>& total_return : page.total_returns) {
    next_json_element(returns);
    // A run without a return still takes its place as null, since the returns are matched to the
    // rows by position. Returns of 0.15, none and 0.2 give three elements with null in the middle;
    // skipping it would move 0.2 to the second run.
    if (total_return) {
      append_json_decimal(out, *total_return);
    } else {
      append_json_null(out);
    }
  }
  end_json_array(returns);
  write_i64_field(object, "total", page.total);
  write_key(object, "instrument_ids");
  JsonArrayWriter ids = begin_json_array(out);
  for (std::int64_t id : page.instrument_ids) {
    next_json_element(ids);
    append_json_i64(out, id);
  }
  end_json_array(ids);
  end_json_object(object);
}

CommandReply list_backtest_page(DbState& state, const BacktestPageQuery& query) {
  // The lock lives as long as this lambda, so it covers the query alone and is released before the
  // reply is serialized.
  auto page = [&] {
    LockedDb db = lock_db_for_reading(state);
    return query_backtest_page(db.db, query);
  }();
  if (!page) return std::unexpected(app_failure(std::move(page.error())));
  std::string reply;
  serialize_backtest_page(reply, *page);
  return reply;
}

}  // namespace kelvatro
