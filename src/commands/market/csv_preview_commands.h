// preview_csv_file: the first lines of a price file in no known layout, as the mapping screen shows
// them, with a proposed ColumnMapping when the header names allow one (columns found by English or
// Japanese name, the delimiter of the first line, a date format guessed from the first rows). Touches no
// database and takes no lock, and reads no more of a large file than the rows it shows.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/custom_parser.h"
#include "adapters/import_records.h"
#include "commands/command.h"

namespace kelvatro {

struct CsvPreview {
  std::vector<std::string> headers;            // the first record's fields
  std::vector<std::vector<std::string>> rows;  // the records after it, each with all its fields
  std::size_t total_columns = 0;               // headers.size()
  std::optional<ColumnMapping> suggested_mapping;
  CsvDelimiter delimiter = CsvDelimiter::Comma;  // what the rows were split with, chosen by the first line
};

// {"headers":[...],"rows":[[...],...],"total_columns":n,"suggested_mapping":{...} or null,
//  "delimiter":"Comma" or "Tab"}: the delimiter also without a suggestion, so a hand-made mapping starts
// with the one the shown rows were split by.
void write_csv_preview(std::string& out, const CsvPreview& preview);

// The index of the first header that, lower-cased and without its double quotes, contains `english` or
// `japanese`; nullopt when none does. Containment, so "Adj Close" answers "close".
std::optional<std::size_t> find_header_column(std::span<const std::string> headers, std::string_view english,
                                              std::string_view japanese);

// The first of the first 20 rows whose date cell decides: "年" is JapaneseYmd, "-" HyphenYmd, a/b/c with
// a above 31 SlashYmd and from 13 to 31 SlashDmy. SlashMdy when no row decides.
DateFormat guess_date_format(std::span<const std::vector<std::string>> rows, std::size_t date_index);

// The size of the first beginning of a file the preview reads; each next one is four times larger.
inline constexpr std::size_t kPreviewFirstBytes = 64 * 1024;

// The preview of the file with at most `row_count` rows. Only a beginning of the file is decoded and
// read: the first of 64 KiB, 256 KiB, ... (each cut back to its last line feed) that holds the header
// and the rows, each ended inside it, else the whole file. The preview is the whole text's, with the
// encoding the whole file's decoding would take, except that a fault after the beginning read is not
// seen (the import of the file then refuses it), and that a beginning that reads as UTF-8 is shown as
// UTF-8 even when later bytes make the whole file Shift_JIS. Fails only when the bytes read do not
// decode or the whole text is blank (EmptyCsv).
std::expected<CsvPreview, ImportError> detect_csv_layout(std::span<const std::uint8_t> file_bytes,
                                                         std::size_t row_count);

// The command body: the preview's JSON or the ImportError text.
CommandReply preview_csv_file(std::span<const std::uint8_t> file_bytes, std::size_t row_count);

}  // namespace kelvatro
