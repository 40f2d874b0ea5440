// libFuzzer target for the import front end: arbitrary bytes through decode_csv_bytes, the CSV reader and
// parse_broker_csv, with the invariants the import command relies on checked on every success. The first
// byte gives the length of an instrument code taken from the bytes after it; the rest is the file.
// tests/fuzz/ replays the kept inputs of fuzz/corpus/decode_parse/ through this function.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "adapters/broker_csv.h"
#include "adapters/cells.h"
#include "adapters/csv_reader.h"
#include "adapters/text_decoding.h"
#include "core/text.h"

namespace {

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "decode_parse_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvatro;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view code = "7203";
  if (!input.empty()) {
    std::size_t length = static_cast<unsigned char>(input[0]) % 24;
    input.remove_prefix(1);
    length = length < input.size() ? length : input.size();
    code = input.substr(0, length);
    input.remove_prefix(length);
  }

  auto text = decode_csv_bytes(input);
  if (text) {
    check(is_valid_utf8(*text), "decoded text that is not UTF-8");
    for (char delimiter : {',', '\t'}) {
      CsvReader reader = make_csv_reader(*text, delimiter);
      CsvRecord record;
      std::size_t records = 0;
      while (read_csv_record(reader, record)) {
        check(field_count(record) >= 1, "a record without a field");
        check(++records <= text->size(), "more records than bytes");
      }
    }
  }

  auto parsed = parse_broker_csv(input, code);
  if (parsed) {
    check(text.has_value(), "a parse of bytes that do not decode");
    check(!parsed->rows.empty(), "a parse without a row");
    const auto header = first_line(*text);
    check(header && detect_broker_layout(*header) == parsed->source, "a layout other than the header's");
    for (const auto& row : parsed->rows) {
      check(!validate_ohlc(row) && !check_positive_prices(row), "a row with inconsistent or non-positive prices");
    }

    // The count is of the rows the database keeps, one per date; each row a later one of its date replaces
    // is named by one of the last warnings.
    std::set<Date> dates;
    for (const auto& row : parsed->rows) dates.insert(row.date);
    check(parsed->row_count == dates.size(), "a row count other than the number of dates");
    const std::size_t replaced = parsed->rows.size() - dates.size();
    check(replaced <= parsed->warnings.size(), "fewer warnings than replaced rows");
    for (std::size_t i = parsed->warnings.size() - replaced; i < parsed->warnings.size(); ++i) {
      const std::string_view warning = parsed->warnings[i];
      check(warning.starts_with("Row ") && warning.find(": repeated date ") != std::string_view::npos &&
                warning.ends_with(" is stored instead"),
            "a replaced row without its repeated-date warning");
    }

    // Both portals of the Yahoo family (the US Adj Close, the Japanese 調整後終値) give one positive
    // adjusted close per row; no other layout gives any.
    const bool portal =
        parsed->source == DataSourceType::YahooFinanceUs || parsed->source == DataSourceType::YahooFinanceVip;
    check(parsed->adjusted_closes.has_value() == portal, "adjusted closes present for another layout or missing");
    if (parsed->adjusted_closes) {
      check(parsed->adjusted_closes->size() == parsed->rows.size(), "not one adjusted close per row");
      for (const Decimal& adjusted : *parsed->adjusted_closes) check(adjusted > Decimal{}, "an adjusted close <= 0");
    }
    const auto normalized = normalize_instrument_code(code);
    check(normalized && *normalized == parsed->instrument_code, "an instrument code other than the normalized one");
  }
  return 0;
}
