// libFuzzer target for the import front end: arbitrary bytes through decode_csv_bytes, the CSV reader and
// parse_broker_csv, with the invariants the import command relies on checked on every success. The first
// byte gives the length of an instrument code taken from the bytes after it; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adapters/broker_csv.h"
#include "adapters/cells.h"
#include "adapters/csv_reader.h"
#include "adapters/text_decoding.h"
#include "core/text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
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
    check(is_valid_utf8(*text));
    for (char delimiter : {',', '\t'}) {
      CsvReader reader = make_csv_reader(*text, delimiter);
      CsvRecord record;
      std::size_t records = 0;
      while (read_csv_record(reader, record)) {
        check(field_count(record) >= 1);
        check(++records <= text->size());
      }
    }
  }

  auto parsed = parse_broker_csv(input, code);
  if (parsed) {
    check(text.has_value());
    check(!parsed->rows.empty());
    check(parsed->row_count == parsed->rows.size());
    check(parsed->adjusted_closes.has_value() ==
          (parsed->source == DataSourceType::YahooFinanceUs || parsed->source == DataSourceType::YahooFinanceVip));
    if (parsed->adjusted_closes) check(parsed->adjusted_closes->size() == parsed->rows.size());
    for (const auto& row : parsed->rows) check(!validate_ohlc(row).has_value());
    check(normalize_instrument_code(code).has_value());
  }
  return 0;
}
