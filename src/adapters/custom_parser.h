// Price files in a layout the broker parsers do not know, read through a user's column mapping: the
// ColumnMapping record (six column indexes, the date format, the delimiter, the header flag), the
// SavedMapping a named mapping is stored as in its data source, their JSON readers and writers, and the
// parse of a file's bytes into the same ParsedCsv the broker parsers produce. Nothing is stored here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "adapters/import_records.h"
#include "core/date.h"
#include "core/json_reader.h"

namespace kelvatro {

// Variants in their fixed order; the names are the JSON texts.
enum class DateFormat { SlashYmd, HyphenYmd, JapaneseYmd, SlashDmy, SlashMdy };
enum class CsvDelimiter { Comma, Tab };

std::string_view date_format_name(DateFormat format);         // "SlashYmd" ...
std::string_view csv_delimiter_name(CsvDelimiter delimiter);  // "Comma", "Tab"
inline char delimiter_char(CsvDelimiter delimiter) { return delimiter == CsvDelimiter::Tab ? '\t' : ','; }

// Fields in declaration order, which is also the order of the written keys and of the array form.
struct ColumnMapping {
  std::uint64_t date_col = 0;
  std::uint64_t open_col = 0;
  std::uint64_t high_col = 0;
  std::uint64_t low_col = 0;
  std::uint64_t close_col = 0;
  std::uint64_t volume_col = 0;
  DateFormat date_format = DateFormat::SlashYmd;
  CsvDelimiter delimiter = CsvDelimiter::Comma;
  bool has_header = true;

  friend bool operator==(const ColumnMapping&, const ColumnMapping&) = default;
};

// A mapping under the name the user gave it; lives only in a custom_csv source's config_json.
struct SavedMapping {
  std::string name;
  ColumnMapping mapping;

  friend bool operator==(const SavedMapping&, const SavedMapping&) = default;
};

// An object with all nine keys (any order, each at most once: "duplicate field `{}`"; other keys
// ignored) or an array of exactly nine values in field order. Indexes are non-negative integers, the
// flag a boolean, each enumeration its case-exact variant name as a string or as {"Name": null}.
// Messages cite "struct ColumnMapping", "string or map" and "map with a single key".
JsonRead<ColumnMapping> read_column_mapping(JsonView value);
// Compact, keys in field order, enumerations as their names:
// {"date_col":0,...,"date_format":"SlashYmd","delimiter":"Comma","has_header":true}
void write_column_mapping(std::string& out, const ColumnMapping& mapping);

// {"name":...,"mapping":{...}}, exactly the text a config_json column holds.
std::string write_saved_mapping(const SavedMapping& saved);
// An object with `name` (a string) and `mapping`, each at most once, or the array [name, mapping]; only
// white space may follow. nullopt for any text that does not read: a broken stored mapping is hidden,
// never reported.
std::optional<SavedMapping> parse_saved_mapping(std::string_view config_json);

// A date cell read by the format: JapaneseYmd through parse_japanese_date, the others trimmed and matched
// whole by their pattern ("%Y/%m/%d", "%Y-%m-%d", "%d/%m/%Y", "%m/%d/%Y"). DateParse holds the raw cell.
std::expected<Date, ImportError> parse_mapped_date(std::string_view cell, std::uint64_t row, DateFormat format);

// DuplicateColumn with the first of date, open, high, low, close, volume (in that order) whose index an
// earlier one already took; nullopt when all six differ.
std::optional<ImportError> find_duplicate_column(const ColumnMapping& mapping);

// The whole file under the mapping, in this order: the bytes decoded, the code normalised, the columns
// checked for repeats, then every record read. Records are numbered from 1, the header line (when the
// mapping has one) being row 1. A short record, an unreadable cell or an inconsistent row is skipped with
// a warning "Row {n}: ..."; a no-trade price is skipped silently. Rows stay in file order. No row left
// is EmptyCsv, and its warnings are dropped. The result's source is CustomCsv, without adjusted closes.
std::expected<ParsedCsv, ImportError> parse_custom_csv(std::span<const std::uint8_t> bytes,
                                                       std::string_view instrument_code, const ColumnMapping& mapping);

}  // namespace kelvatro
