// The column-mapping records and their JSON forms, and the parse of a file under a mapping. The parse
// streams the records with the shared CSV reader and the shared cell readers, so a custom file obeys the
// same row rules as a broker file; only the column positions and the date pattern come from the user.
#include "adapters/custom_parser.h"

#include <algorithm>
#include <array>
#include <limits>

#include "adapters/cells.h"
#include "adapters/csv_reader.h"
#include "adapters/repeated_dates.h"
#include "adapters/text_decoding.h"
#include "core/enum_text.h"
#include "core/json_document.h"
#include "core/json_writer.h"
#include "core/try.h"

namespace kelvatro {

namespace {

// date_format_name writes from this table and read_date_format reads by it, so changing a text
// here makes a config_json stored under the old text unreadable, and parse_saved_mapping then
// gives nullopt for the whole mapping. A new format also needs its case in parse_mapped_date.
constexpr auto kDateFormatNames = enum_texts<DateFormat>({
    {DateFormat::SlashYmd, "SlashYmd"},
    {DateFormat::HyphenYmd, "HyphenYmd"},
    {DateFormat::JapaneseYmd, "JapaneseYmd"},
    {DateFormat::SlashDmy, "SlashDmy"},
    {DateFormat::SlashMdy, "SlashMdy"},
});
static_assert(covers_enum(kDateFormatNames));
// Read and written through this one table, as the date formats are. delimiter_char turns every
// value but Tab into a comma, so a further delimiter has to be added there as well as here.
constexpr auto kDelimiterNames = enum_texts<CsvDelimiter>({
    {CsvDelimiter::Comma, "Comma"},
    {CsvDelimiter::Tab, "Tab"},
});
static_assert(covers_enum(kDelimiterNames));

// The plain-enumeration reader collapses {"A":null,"A":null} into one entry; the text still held two
// keys, so it is refused like any other object that is not a single key.
template <class Enum, std::size_t N>
JsonRead<Enum> read_mapping_enum(JsonView value, const EnumTexts<Enum, N>& names) {
  // Must run before read_plain_enum, which can no longer see the repeat. Only an object can hold
  // keys, so a plain string such as "Comma" passes straight through.
  if (value.json->is_object() && !repeated_keys(value).empty()) {
    return std::unexpected(invalid_value("map", "map with a single key"));
  }
  return read_plain_enum<Enum>(value, names);
}

JsonRead<DateFormat> read_date_format(JsonView value) { return read_mapping_enum<DateFormat>(value, kDateFormatNames); }
JsonRead<CsvDelimiter> read_delimiter(JsonView value) {
  return read_mapping_enum<CsvDelimiter>(value, kDelimiterNames);
}

// "expected at least {} columns": the largest index plus one, which for the very largest index no
// longer fits 64 bits.
std::string required_column_text(std::uint64_t largest_index) {
  // The index comes from the user's JSON and may be any 64-bit value. Adding one to the maximum
  // would wrap to 0 and the warning would ask for "at least 0 columns"; an index of 5 gives "6"
  // below.
  if (largest_index == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
  return std::to_string(largest_index + 1);
}

std::string row_warning(std::uint64_t row, std::string_view detail) {
  return "Row " + std::to_string(row) + ": " + std::string(detail);
}

// One data record under the mapping; the first failing step decides.
std::expected<ParsedPriceRow, ImportError> read_mapped_row(const CsvRecord& record, std::uint64_t row,
                                                           const ColumnMapping& mapping) {
  // The caller must already have checked that the record reaches the mapping's largest index:
  // field() looks up the field ends without a bounds check.
  ParsedPriceRow parsed;
  KELVATRO_TRY(date, parse_mapped_date(field(record, mapping.date_col), row, mapping.date_format));
  parsed.date = *date;
  // Each column is paired with the member it fills, in the same order as kPriceNames, since the
  // loop uses one index for both. Reordering one list alone would put the wrong column name into
  // an error.
  const std::pair<std::uint64_t, Decimal*> prices[] = {
      {mapping.open_col, &parsed.open},
      {mapping.high_col, &parsed.high},
      {mapping.low_col, &parsed.low},
      {mapping.close_col, &parsed.close},
  };
  constexpr std::string_view kPriceNames[] = {"open", "high", "low", "close"};
  for (std::size_t i = 0; i < 4; ++i) {
    // A "-" price leaves here as NoTradeData before the volume is read, so a row with an
    // unreadable volume as well is dropped without a warning. An unreadable date comes earlier and
    // still produces one.
    KELVATRO_TRY(price, parse_price_field(field(record, prices[i].first), row, kPriceNames[i]));
    *prices[i].second = *price;
  }
  // This is the plain reader, not parse_abbreviated_volume: "1,000" reads as 1000, while "1.2K",
  // "-" or an empty cell fails and the row is skipped with a warning.
  KELVATRO_TRY(volume, parse_volume_field(field(record, mapping.volume_col), row));
  parsed.volume = *volume;
  // Comes before the consistency check and is not covered by it: a row of four zero prices and
  // zero volume satisfies low <= open and the other comparisons, so only this step rejects it.
  if (auto not_positive = check_positive_prices(parsed))
    return std::unexpected(ImportError::ohlc(row, std::move(*not_positive)));
  if (auto inconsistent = validate_ohlc(parsed))
    return std::unexpected(ImportError::ohlc(row, std::move(*inconsistent)));
  return parsed;
}

}  // namespace

std::string_view date_format_name(DateFormat format) { return enum_text(kDateFormatNames, format); }
std::string_view csv_delimiter_name(CsvDelimiter delimiter) { return enum_text(kDelimiterNames, delimiter); }

JsonRead<ColumnMapping> read_column_mapping(JsonView value) {
  ColumnMapping mapping;
  // The listed fields write straight into `mapping`, which is returned only if the whole read
  // succeeds. Column indexes that repeat are accepted here; parse_custom_csv refuses them through
  // find_duplicate_column.
  JsonRead<void> read = read_record(value, "ColumnMapping",
                                    {
                                        required_field<read_u64>("date_col", mapping.date_col),
                                        required_field<read_u64>("open_col", mapping.open_col),
                                        required_field<read_u64>("high_col", mapping.high_col),
                                        required_field<read_u64>("low_col", mapping.low_col),
                                        required_field<read_u64>("close_col", mapping.close_col),
                                        required_field<read_u64>("volume_col", mapping.volume_col),
                                        required_field<read_date_format>("date_format", mapping.date_format),
                                        required_field<read_delimiter>("delimiter", mapping.delimiter),
                                        required_field<read_bool>("has_header", mapping.has_header),
                                    },
                                    RepeatedKeys::Refuse);
  if (!read) return std::unexpected(std::move(read.error()));
  return mapping;
}

// Appends to `out` rather than replacing it, which lets write_saved_mapping nest this object
// inside its own. The keys must stay the same as those read_column_mapping requires.
void write_column_mapping(std::string& out, const ColumnMapping& mapping) {
  JsonObjectWriter object = begin_json_object(out);
  write_u64_field(object, "date_col", mapping.date_col);
  write_u64_field(object, "open_col", mapping.open_col);
  write_u64_field(object, "high_col", mapping.high_col);
  write_u64_field(object, "low_col", mapping.low_col);
  write_u64_field(object, "close_col", mapping.close_col);
  write_u64_field(object, "volume_col", mapping.volume_col);
  write_string_field(object, "date_format", date_format_name(mapping.date_format));
  write_string_field(object, "delimiter", csv_delimiter_name(mapping.delimiter));
  write_bool_field(object, "has_header", mapping.has_header);
  end_json_object(object);
}

std::string write_saved_mapping(const SavedMapping& saved) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "name", saved.name);
  write_key(object, "mapping");
  // The nested object goes into the same string directly after its key, so nothing may be written
  // to `out` between these two calls.
  write_column_mapping(out, saved.mapping);
  end_json_object(object);
  return out;
}

std::optional<SavedMapping> parse_saved_mapping(std::string_view config_json) {
  auto document = parse_json_bytes(config_json);
  if (!document) return std::nullopt;
  SavedMapping saved;
  JsonRead<void> read = read_record(root_view(*document), "SavedMapping",
                                    {
                                        required_field<read_string>("name", saved.name),
                                        required_field<read_column_mapping>("mapping", saved.mapping),
                                    },
                                    RepeatedKeys::Refuse);
  if (!read) return std::nullopt;
  return saved;
}

std::expected<Date, ImportError> parse_mapped_date(std::string_view cell, std::uint64_t row, DateFormat format) {
  switch (format) {
    case DateFormat::SlashYmd:
      return parse_date_field(cell, row, "%Y/%m/%d");
    case DateFormat::HyphenYmd:
      return parse_date_field(cell, row, "%Y-%m-%d");
    case DateFormat::JapaneseYmd:
      return parse_japanese_date(cell, row);
    // Day-first and month-first cells often read under either pattern: "03/04/2024" is 3 April
    // here and 4 March under SlashMdy, with no error to show a wrong choice. "25/12/2024" reads
    // only here.
    case DateFormat::SlashDmy:
      return parse_date_field(cell, row, "%d/%m/%Y");
    case DateFormat::SlashMdy:
      return parse_date_field(cell, row, "%m/%d/%Y");
  }
  // Reached only by a value outside the enumeration, since each named format returns from the
  // switch.
  return std::unexpected(ImportError::date_parse(row, std::string(cell)));
}

std::optional<ImportError> find_duplicate_column(const ColumnMapping& mapping) {
  const std::uint64_t columns[] = {mapping.date_col, mapping.open_col,  mapping.high_col,
                                   mapping.low_col,  mapping.close_col, mapping.volume_col};
  for (std::size_t i = 1; i < std::size(columns); ++i) {
    // Searches only the columns before this one. With date 0, open 1, high 2, low 1, close 0 and
    // volume 5, low is the first repeat, so the error holds 1 and close's repeated 0 goes
    // unreported.
    if (std::find(columns, columns + i, columns[i]) != columns + i) return ImportError::duplicate_column(columns[i]);
  }
  return std::nullopt;
}

std::expected<ParsedCsv, ImportError> parse_custom_csv(std::span<const std::uint8_t> bytes,
                                                       std::string_view instrument_code, const ColumnMapping& mapping) {
  KELVATRO_TRY(text, decode_csv_bytes(bytes));
  KELVATRO_TRY(code, normalize_instrument_code(instrument_code));
  if (auto duplicate = find_duplicate_column(mapping)) return std::unexpected(std::move(*duplicate));

  const std::uint64_t largest_index = std::max(
      {mapping.date_col, mapping.open_col, mapping.high_col, mapping.low_col, mapping.close_col, mapping.volume_col});
  ParsedCsv parsed;
  parsed.instrument_code = std::move(*code);
  parsed.source = DataSourceType::CustomCsv;

  // The reader holds a view of the decoded text, not a copy, so `text` has to stay alive and
  // unchanged until the loop ends.
  CsvReader reader = make_csv_reader(*text, delimiter_char(mapping.delimiter));
  CsvRecord record;
  if (mapping.has_header) read_csv_record(reader, record);  // the header line is never data
  // Every record counts for the numbering, whatever becomes of it; the header line is row 1.
  std::uint64_t row = mapping.has_header ? 1 : 0;
  std::vector<std::uint64_t> row_numbers;  // the file row of each accepted row
  while (read_csv_record(reader, record)) {
    // Counts records, not lines of the file: blank lines are passed over by the reader, so a
    // header, an empty line and a data line give that data row the number 2.
    ++row;
    // This one comparison covers all six field() lookups. It is written without adding one to the
    // index, which could wrap. With a largest index of 5, a record of five fields is refused and
    // one of six is read.
    if (field_count(record) <= largest_index) {
      parsed.warnings.push_back(row_warning(row, "expected at least " + required_column_text(largest_index) +
                                                     " columns, got " + std::to_string(field_count(record))));
      continue;
    }
    auto price_row = read_mapped_row(record, row, mapping);
    if (price_row) {
      parsed.rows.push_back(std::move(*price_row));
      // Kept in step with parsed.rows, entry for entry, because note_repeated_dates receives both
      // lists. Skipped records must add to neither.
      row_numbers.push_back(row);
    } else if (price_row.error().kind != ImportErrorKind::NoTradeData) {
      parsed.warnings.push_back(row_warning(row, import_error_message(std::move(price_row.error()))));
    }
  }
  if (parsed.rows.empty()) return std::unexpected(ImportError::empty_csv());
  // The count is of the rows the database will hold: a repeated date is stored once.
  parsed.row_count = parsed.rows.size() - note_repeated_dates(parsed.rows, row_numbers, parsed.warnings);
  return parsed;
}

}  // namespace kelvatro
