// The one CSV reader of every import path: double-quote quoting with doubled quotes inside, no escape or
// comment character, CR, LF or CRLF record ends, blank lines skipped (a line of delimiters whose fields hold
// nothing but spaces and tabs, ",,,,,," say, is blank too), records of any length, no trimming, and a delimiter
// of one byte (comma for the broker layouts, comma or TAB for custom mappings).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvatro {

// One record. Its fields are stored back to back in `buffer`; field i ends at `ends[i]`. Reused from one
// record to the next, so reading a file allocates only while records grow.
struct CsvRecord {
  std::string buffer;
  std::vector<std::size_t> ends;
};

inline std::size_t field_count(const CsvRecord& record) { return record.ends.size(); }
inline std::string_view field(const CsvRecord& record, std::size_t index) {
  std::size_t begin = index == 0 ? 0 : record.ends[index - 1];
  return std::string_view(record.buffer).substr(begin, record.ends[index] - begin);
}

// Position in the text between records.
struct CsvReader {
  std::string_view text;
  char delimiter = ',';
  std::size_t pos = 0;
};

inline CsvReader make_csv_reader(std::string_view text, char delimiter = ',') { return CsvReader{text, delimiter, 0}; }

// Reads the next record into `record` (replacing what it held), passing over blank lines; false when the
// text has no record left.
// Malformed quoting never fails: a quote inside an unquoted field is an ordinary character, text after a
// closing quote is appended to the field, and an unterminated quote runs to the end of the input.
bool read_csv_record(CsvReader& reader, CsvRecord& record);

// Every record of `text` as plain fields (for previews and tests; the parsers stream with read_csv_record).
std::vector<std::vector<std::string>> read_csv_records(std::string_view text, char delimiter = ',');

}  // namespace kelvatro
