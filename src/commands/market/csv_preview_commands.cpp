// The CSV preview and its mapping suggestion. The file is read with the custom import's reader settings
// so that what the user sees is what the import will read; only the delimiter is guessed here.
#include "commands/market/csv_preview_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "adapters/csv_reader.h"
#include "adapters/text_decoding.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "core/try.h"

namespace kelvatro {

namespace {

// How many rows the date-format guess looks at.
constexpr std::size_t kGuessRows = 20;
// How much larger each beginning of the file the preview reads is than the one before.
constexpr std::size_t kPreviewGrowth = 4;

struct HeaderName {
  std::string_view english;
  std::string_view japanese;
};
// In the order the mapping's fields are searched.
constexpr HeaderName kHeaderNames[] = {
    {"date", "日付"}, {"open", "始値"}, {"high", "高値"}, {"low", "安値"}, {"close", "終値"}, {"volume", "出来高"},
};

// The header lower-cased for the name test, double quotes removed. The names searched are ASCII letters
// and kanji, so of full Unicode lower-casing only the mappings that can yield an ASCII letter matter:
// the ASCII capitals, KELVIN SIGN (to "k") and LATIN CAPITAL I WITH DOT ABOVE (to "i" and a combining
// dot, which keeps it from matching). Every other character is kept as it is.
std::string header_match_text(std::string_view header) {
  std::string out;
  out.reserve(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    const char c = header[i];
    if (c == '"') continue;
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (header.substr(i, 3) == "\u212A") {
      out += 'k';
      i += 2;
    } else if (header.substr(i, 2) == "\u0130") {
      out += "i\u0307";
      i += 1;
    } else {
      out += c;
    }
  }
  return out;
}

// An unsigned 32-bit integer in decimal digits, optionally after one "+".
std::optional<std::uint32_t> read_u32_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The format one date cell points to, or nullopt when it leaves the choice open.
std::optional<DateFormat> format_of_date_cell(std::string_view cell) {
  cell = trim_unicode(cell);
  while (cell.starts_with('"')) cell.remove_prefix(1);
  while (cell.ends_with('"')) cell.remove_suffix(1);
  if (cell.find("年") != std::string_view::npos) return DateFormat::JapaneseYmd;
  if (cell.find('-') != std::string_view::npos) return DateFormat::HyphenYmd;
  if (cell.find('/') == std::string_view::npos) return std::nullopt;
  if (std::count(cell.begin(), cell.end(), '/') != 2) return std::nullopt;
  auto first = read_u32_text(cell.substr(0, cell.find('/')));
  if (!first) return std::nullopt;
  if (*first > 31) return DateFormat::SlashYmd;
  if (*first >= 13) return DateFormat::SlashDmy;
  return std::nullopt;  // a day or a month: 01/05/2024 reads either way
}

// The text's first line without its CR LF; only it chooses the delimiter.
CsvDelimiter delimiter_of_first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  if (line.find(',') != std::string_view::npos) return CsvDelimiter::Comma;
  if (line.find('\t') != std::string_view::npos) return CsvDelimiter::Tab;
  return CsvDelimiter::Comma;
}

std::vector<std::string> fields_of(const CsvRecord& record) {
  std::vector<std::string> fields;
  fields.reserve(field_count(record));
  for (std::size_t i = 0; i < field_count(record); ++i) fields.emplace_back(field(record, i));
  return fields;
}

// The six columns found by name, all different, or nullopt.
std::optional<ColumnMapping> suggest_mapping(const CsvPreview& preview, CsvDelimiter delimiter) {
  std::uint64_t columns[std::size(kHeaderNames)] = {};
  for (std::size_t i = 0; i < std::size(kHeaderNames); ++i) {
    auto found = find_header_column(preview.headers, kHeaderNames[i].english, kHeaderNames[i].japanese);
    if (!found) return std::nullopt;
    if (std::find(columns, columns + i, *found) != columns + i) return std::nullopt;
    columns[i] = *found;
  }
  return ColumnMapping{columns[0],
                       columns[1],
                       columns[2],
                       columns[3],
                       columns[4],
                       columns[5],
                       guess_date_format(preview.rows, columns[0]),
                       delimiter,
                       true};
}

// The length of the file's beginning within its first `size` bytes that ends right after a line feed,
// or 0 when none does. A line feed is a whole character in every encoding the decoder tries (the byte
// 0x0A is never part of a UTF-8 or Shift_JIS sequence; in UTF-16 the unit 0x000A is never half of a
// surrogate pair), so the beginning decodes to the whole text's beginning; and the first line, which
// chooses the delimiter, lies inside it.
std::size_t beginning_through_line_end(std::span<const std::uint8_t> bytes, std::size_t size) {
  size = std::min(size, bytes.size());
  const bool utf16_le = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool utf16_be = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  if (utf16_le || utf16_be) {
    // Units start at even offsets, after the two bytes of the mark.
    for (std::size_t unit = (size & ~std::size_t{1}); unit >= 4; unit -= 2) {
      const std::uint8_t first = bytes[unit - 2], second = bytes[unit - 1];
      if (utf16_le ? (first == 0x0A && second == 0) : (first == 0 && second == 0x0A)) return unit;
    }
    return 0;
  }
  for (std::size_t end = size; end > 0; --end) {
    if (bytes[end - 1] == 0x0A) return end;
  }
  return 0;
}

// The preview of `bytes`, the whole file (`whole`) or a beginning of it that ends on a line feed. Of a
// beginning, nullopt unless it holds the header and `row_count` rows, the last of them ended by a line
// end inside it: a record that runs to the beginning's end (a quoted field whose closing quote lies
// further on) might be longer in the whole text.
std::expected<std::optional<CsvPreview>, ImportError> preview_of_bytes(std::span<const std::uint8_t> bytes,
                                                                       std::size_t row_count, bool whole) {
  KELVATRO_TRY(text, decode_csv_bytes(bytes));
  if (whole && trim_unicode(*text).empty()) return std::unexpected(ImportError::empty_csv());
  const CsvDelimiter delimiter = delimiter_of_first_line(*text);

  CsvPreview preview;
  CsvReader reader = make_csv_reader(*text, delimiter_char(delimiter));
  CsvRecord record;
  const bool header = read_csv_record(reader, record);
  if (header) preview.headers = fields_of(record);
  preview.total_columns = preview.headers.size();
  while (preview.rows.size() < row_count && read_csv_record(reader, record)) preview.rows.push_back(fields_of(record));
  const bool complete = header && preview.rows.size() == row_count && reader.pos < text->size();
  if (!whole && !complete) return std::nullopt;
  preview.suggested_mapping = suggest_mapping(preview, delimiter);
  preview.delimiter = delimiter;
  return preview;
}

}  // namespace

void write_csv_preview(std::string& out, const CsvPreview& preview) {
  JsonObjectWriter object = begin_json_object(out);
  write_string_list_field(object, "headers", preview.headers);
  write_key(object, "rows");
  JsonArrayWriter rows = begin_json_array(out);
  for (const std::vector<std::string>& row : preview.rows) {
    next_json_element(rows);
    write_string_array(out, row);
  }
  end_json_array(rows);
  write_u64_field(object, "total_columns", preview.total_columns);
  write_key(object, "suggested_mapping");
  if (preview.suggested_mapping) {
    write_column_mapping(out, *preview.suggested_mapping);
  } else {
    append_json_null(out);
  }
  write_string_field(object, "delimiter", csv_delimiter_name(preview.delimiter));
  end_json_object(object);
}

std::optional<std::size_t> find_header_column(std::span<const std::string> headers, std::string_view english,
                                              std::string_view japanese) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string text = header_match_text(headers[i]);
    if (text.find(english) != std::string::npos || text.find(japanese) != std::string::npos) return i;
  }
  return std::nullopt;
}

DateFormat guess_date_format(std::span<const std::vector<std::string>> rows, std::size_t date_index) {
  for (std::size_t i = 0; i < std::min(rows.size(), kGuessRows); ++i) {
    if (date_index >= rows[i].size()) continue;
    if (auto format = format_of_date_cell(rows[i][date_index])) return *format;
  }
  return DateFormat::SlashMdy;
}

std::expected<CsvPreview, ImportError> detect_csv_layout(std::span<const std::uint8_t> file_bytes,
                                                         std::size_t row_count) {
  for (std::size_t size = kPreviewFirstBytes; size < file_bytes.size(); size *= kPreviewGrowth) {
    const std::size_t cut = beginning_through_line_end(file_bytes, size);
    if (cut == 0) continue;
    KELVATRO_TRY(preview, preview_of_bytes(file_bytes.first(cut), row_count, false));
    if (*preview) return std::move(**preview);
  }
  KELVATRO_TRY(preview, preview_of_bytes(file_bytes, row_count, true));
  return std::move(**preview);
}

CommandReply preview_csv_file(std::span<const std::uint8_t> file_bytes, std::size_t row_count) {
  auto preview = detect_csv_layout(file_bytes, row_count);
  if (!preview) return std::unexpected(failure_text(import_error_message(std::move(preview.error()))));
  std::string reply;
  write_csv_preview(reply, *preview);
  return reply;
}

}  // namespace kelvatro
