// The record reader: a small state machine over the text. Unquoted fields are copied in one piece up to
// the next delimiter, quote or line end, which is where nearly all of a price file's bytes go.
#include "adapters/csv_reader.h"

namespace kelvatro {
namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// True for a line of delimiters whose fields hold nothing but spaces and tabs: the ",,,,,," a spreadsheet
// writes below its last row, with blanks or empty quoted fields between them too. A line of one field is
// a record whatever it holds, as it always was.
bool is_blank_record(const CsvRecord& record) {
  return field_count(record) > 1 && record.buffer.find_first_not_of(" \t") == std::string::npos;
}

// Reads the next record, blank or not; false at the end of the text.
bool read_any_record(CsvReader& reader, CsvRecord& record) {
  const std::string_view text = reader.text;
  const char delimiter = reader.delimiter;
  std::size_t pos = reader.pos;
  // Blank lines are not records: skip every line end before the record starts.
  while (pos < text.size() && is_line_end(text[pos])) ++pos;
  if (pos >= text.size()) {
    reader.pos = pos;
    return false;
  }
  record.buffer.clear();
  record.ends.clear();

  // A line without a quote, as nearly every line of a price file is, splits at each delimiter: its
  // end and any quote are found by the library's byte searches, then its fields are copied in one pass.
  const std::string_view rest = text.substr(pos);
  std::string_view line = rest.substr(0, rest.find('\n'));
  line = line.substr(0, line.find('\r'));
  if (line.find('"') == std::string_view::npos) {
    // Sized first and cut to the fields' length after: the field ends' list may grow (and so throw)
    // on the way, which a resize_and_overwrite step must not do.
    record.buffer.resize(line.size());
    char* const first = record.buffer.data();
    char* out = first;
    for (const char c : line) {
      if (c == delimiter) {
        record.ends.push_back(static_cast<std::size_t>(out - first));
      } else {
        *out++ = c;
      }
    }
    record.ends.push_back(static_cast<std::size_t>(out - first));
    record.buffer.resize(static_cast<std::size_t>(out - first));
    reader.pos = pos + line.size();
    return true;
  }

  while (true) {
    // One field starts at pos. A quote opens quoting only as its first character.
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      while (pos < text.size()) {
        std::size_t quote = text.find('"', pos);
        if (quote == std::string_view::npos) {
          // Unterminated: the rest of the input belongs to the field.
          record.buffer.append(text.substr(pos));
          pos = text.size();
          break;
        }
        record.buffer.append(text.substr(pos, quote - pos));
        pos = quote + 1;
        if (pos < text.size() && text[pos] == '"') {
          record.buffer.push_back('"');
          ++pos;
          continue;
        }
        break;  // the closing quote
      }
    }
    // Unquoted text, or what follows a closing quote, up to the delimiter or the line end. Quotes here
    // are ordinary characters.
    std::size_t end = pos;
    while (end < text.size() && text[end] != delimiter && !is_line_end(text[end])) ++end;
    record.buffer.append(text.substr(pos, end - pos));
    record.ends.push_back(record.buffer.size());
    pos = end;
    if (pos < text.size() && text[pos] == delimiter) {
      ++pos;
      continue;
    }
    break;
  }
  // The line end, if any, is skipped with the blank lines at the start of the next call.
  reader.pos = pos;
  return true;
}

}  // namespace

bool read_csv_record(CsvReader& reader, CsvRecord& record) {
  while (read_any_record(reader, record)) {
    if (!is_blank_record(record)) return true;
  }
  return false;
}

std::vector<std::vector<std::string>> read_csv_records(std::string_view text, char delimiter) {
  std::vector<std::vector<std::string>> records;
  CsvReader reader = make_csv_reader(text, delimiter);
  CsvRecord record;
  while (read_csv_record(reader, record)) {
    std::vector<std::string> fields;
    fields.reserve(field_count(record));
    for (std::size_t i = 0; i < field_count(record); ++i) fields.emplace_back(field(record, i));
    records.push_back(std::move(fields));
  }
  return records;
}

}  // namespace kelvatro
