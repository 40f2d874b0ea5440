// The date reader walks the pattern item by item: a numeric field takes between one and its width of
// ASCII digits and is range-checked at once, a literal must match byte for byte, and only when the whole
// pattern and text are consumed are the fields combined into a calendar value.
#include "core/date.h"

#include <array>
#include <optional>

namespace kelvatro {
namespace {

// An empty optional means the pattern never named that field. This lets the combining step tell a
// missing field from a zero, and lets a repeated specifier be compared with its first value.
struct Fields {
  std::optional<int> year, month, day, hour, minute, second;
};

// The six characters are listed by hand, so the answer depends on no locale and a byte above 127
// is simply not a space.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `p` walks the pattern and `t` the text, so the error returned is the first one met from left to
// right. On failure `fields` may be partly filled, and both callers drop it then.
std::expected<void, DateParseError> read_fields(std::string_view text, std::string_view pattern, Fields& fields) {
  size_t t = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    char pc = pattern[p];
    // The run may be empty: with "%Y-%m-%d %H:%M:%S", "2024-01-0507:08:09" still reads, since %d
    // stops after "05" and %H starts at "07". Only a space in the pattern does this; a tab there
    // is a literal.
    if (pc == ' ') {
      while (t < text.size() && is_ascii_space(text[t])) ++t;
      continue;
    }
    if (pc != '%') {
      if (t >= text.size()) return std::unexpected(DateParseError::TooShort);
      if (text[t] != pc) return std::unexpected(DateParseError::Invalid);
      ++t;
      continue;
    }
    // Steps from the percent sign to its specifier; a lone % at the end of the pattern has none.
    if (++p >= pattern.size()) return std::unexpected(DateParseError::BadFormat);
    char spec = pattern[p];
    if (spec == '%') {
      if (t >= text.size()) return std::unexpected(DateParseError::TooShort);
      if (text[t] != '%') return std::unexpected(DateParseError::Invalid);
      ++t;
      continue;
    }
    // Two digits is the width of every field but the year, which raises it to four.
    std::optional<int>* target = nullptr;
    size_t width = 2;
    int low = 0, high = 0;
    switch (spec) {
      case 'Y':
        target = &fields.year;
        width = 4;
        low = 0;
        high = 9999;
        break;
      case 'm':
        target = &fields.month;
        low = 1;
        high = 12;
        break;
      case 'd':
        target = &fields.day;
        low = 1;
        high = 31;
        break;
      case 'H':
        target = &fields.hour;
        low = 0;
        high = 23;
        break;
      case 'M':
        target = &fields.minute;
        low = 0;
        high = 59;
        break;
      case 'S':
        target = &fields.second;
        low = 0;
        high = 59;
        break;
      default:
        // Reached only when the walk gets this far, so a text that fails earlier in the pattern
        // reports its own error instead.
        return std::unexpected(DateParseError::BadFormat);
    }
    // At least one digit must stand here, so a sign or a leading blank is Invalid rather than
    // skipped.
    if (t >= text.size()) return std::unexpected(DateParseError::TooShort);
    if (!is_digit(text[t])) return std::unexpected(DateParseError::Invalid);
    int value = 0;
    size_t taken = 0;
    // Takes as many digits as the width allows, so "%Y%m%d" splits "20240105" into 2024, 01 and
    // 05, while the month of "2024-1-5" ends at the dash. Four digits at most keep `value` far
    // from overflow.
    while (taken < width && t < text.size() && is_digit(text[t])) {
      value = value * 10 + (text[t] - '0');
      ++t;
      ++taken;
    }
    if (value < low || value > high) return std::unexpected(DateParseError::OutOfRange);
    // A field given twice must agree with itself.
    if (target->has_value() && **target != value) return std::unexpected(DateParseError::Impossible);
    *target = value;
  }
  // "2024-01-055" ends here under "%Y-%m-%d": %d takes "05" and the last 5 is left over. Trailing
  // blanks count as well unless the pattern ends in a space.
  if (t < text.size()) return std::unexpected(DateParseError::TooLong);
  return {};
}

// Expects fields already range-checked by read_fields, so the casts to unsigned never see a
// negative value.
std::expected<Date, DateParseError> combine_date(const Fields& f) {
  if (!f.year || !f.month || !f.day) return std::unexpected(DateParseError::NotEnough);
  std::chrono::year_month_day ymd{std::chrono::year{*f.year}, std::chrono::month{static_cast<unsigned>(*f.month)},
                                  std::chrono::day{static_cast<unsigned>(*f.day)}};
  // Must come before the conversion to sys_days, which would roll an excess day into the next
  // month: 2024-02-30 would become 2024-03-01.
  if (!ymd.ok()) return std::unexpected(DateParseError::Impossible);
  return Date{std::chrono::sys_days{ymd}};
}

// `width` is a minimum and does not count the sign: -5 at width 4 gives "-0005", and 12024 keeps
// all five digits.
void append_padded(std::string& out, int value, int width) {
  std::array<char, 12> digits{};
  int n = 0;
  unsigned v = value < 0 ? static_cast<unsigned>(-value) : static_cast<unsigned>(value);
  // Digits come out lowest first and are written back in reverse; the loop runs at least once so
  // that zero yields a digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) out.push_back('-');
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

void append_time_of_day(std::string& out, DateTime value) {
  // floor rounds towards the past, so times before 1970 still leave a remainder from 0 up to a
  // day: one second before the epoch is 23:59:59 of the previous day.
  auto day = std::chrono::floor<std::chrono::days>(value.time);
  std::chrono::hh_mm_ss hms{value.time - day};
  append_padded(out, static_cast<int>(hms.hours().count()), 2);
  out.push_back(':');
  append_padded(out, static_cast<int>(hms.minutes().count()), 2);
  out.push_back(':');
  append_padded(out, static_cast<int>(hms.seconds().count()), 2);
}

}  // namespace

std::string_view date_parse_error_text(DateParseError error) {
  switch (error) {
    case DateParseError::OutOfRange:
      return "input is out of range";
    case DateParseError::Impossible:
      return "no possible date and time matching input";
    case DateParseError::NotEnough:
      return "input is not enough for unique date and time";
    case DateParseError::Invalid:
      return "input contains invalid characters";
    case DateParseError::TooShort:
      return "premature end of input";
    case DateParseError::TooLong:
      return "trailing input";
    case DateParseError::BadFormat:
      return "bad or unsupported format string";
  }
  // Reached only by a value outside the enumeration.
  return "bad or unsupported format string";
}

// Time specifiers in the pattern are still read and range-checked, but their values are not used.
std::expected<Date, DateParseError> parse_date(std::string_view text, std::string_view pattern) {
  Fields fields;
  if (auto read = read_fields(text, pattern, fields); !read) return std::unexpected(read.error());
  return combine_date(fields);
}

std::expected<DateTime, DateParseError> parse_datetime(std::string_view text, std::string_view pattern) {
  Fields fields;
  if (auto read = read_fields(text, pattern, fields); !read) return std::unexpected(read.error());
  auto date = combine_date(fields);
  if (!date) return std::unexpected(date.error());
  // Hour and minute are required, while a pattern without %S gives second 0. A missing or
  // impossible date is reported before a missing time.
  if (!fields.hour || !fields.minute) return std::unexpected(DateParseError::NotEnough);
  auto seconds = std::chrono::hours{*fields.hour} + std::chrono::minutes{*fields.minute} +
                 std::chrono::seconds{fields.second.value_or(0)};
  return DateTime{std::chrono::sys_seconds{date->days} + seconds};
}

std::optional<Date> parse_canonical_iso_date(std::string_view text) {
  // The length is checked first, which keeps every fixed index below inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int digits[8];
  // Offsets of the eight digits, skipping the dashes at 4 and 7.
  constexpr int kAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};
  for (int i = 0; i < 8; ++i) {
    const char c = text[static_cast<size_t>(kAt[i])];
    if (!is_digit(c)) return std::nullopt;
    digits[i] = c - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const auto month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
  const auto day = static_cast<unsigned>(digits[6] * 10 + digits[7]);
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  // A refusal carries no reason; parse_iso_date gets one by reading the text again with
  // parse_date, which reports 2024-02-30 as Impossible.
  if (month < 1 || month > 12 || day < 1 || day > 31 || !ymd.ok()) return std::nullopt;
  return Date{std::chrono::sys_days{ymd}};
}

std::optional<DateTime> parse_canonical_sql_datetime(std::string_view text) {
  if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
  // The dashes and digits of the date part are checked by this call; the test above covers only
  // the separators from offset 10 on.
  const auto date = parse_canonical_iso_date(text.substr(0, 10));
  if (!date) return std::nullopt;
  int fields[3];
  // The pairs start at 11, 14 and 17: hour, minute, second.
  for (int i = 0; i < 3; ++i) {
    const char tens = text[static_cast<size_t>(11 + 3 * i)], ones = text[static_cast<size_t>(12 + 3 * i)];
    if (!is_digit(tens) || !is_digit(ones)) return std::nullopt;
    fields[i] = (tens - '0') * 10 + (ones - '0');
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  return DateTime{std::chrono::sys_seconds{date->days} + std::chrono::hours{fields[0]} +
                  std::chrono::minutes{fields[1]} + std::chrono::seconds{fields[2]}};
}

void append_date(std::string& out, Date date) {
  auto ymd = date.ymd();
  const int year = static_cast<int>(ymd.year());
  // Each of the four year expressions below yields a single digit only in this range; other years
  // take the padded path at the end.
  if (year >= 0 && year <= 9999) {
    const auto month = static_cast<unsigned>(ymd.month());
    const auto day = static_cast<unsigned>(ymd.day());
    const char text[10] = {static_cast<char>('0' + year / 1000),
                           static_cast<char>('0' + year / 100 % 10),
                           static_cast<char>('0' + year / 10 % 10),
                           static_cast<char>('0' + year % 10),
                           '-',
                           static_cast<char>('0' + month / 10),
                           static_cast<char>('0' + month % 10),
                           '-',
                           static_cast<char>('0' + day / 10),
                           static_cast<char>('0' + day % 10)};
    // The array has no terminating null, so its size is passed: exactly ten characters.
    out.append(text, sizeof text);
    return;
  }
  append_padded(out, static_cast<int>(ymd.year()), 4);
  out.push_back('-');
  append_padded(out, static_cast<int>(static_cast<unsigned>(ymd.month())), 2);
  out.push_back('-');
  append_padded(out, static_cast<int>(static_cast<unsigned>(ymd.day())), 2);
}

std::string format_date(Date date) {
  std::string out;
  append_date(out, date);
  return out;
}

// Appends after whatever `out` already holds, so a caller can build a longer text in one buffer.
void append_datetime_sql(std::string& out, DateTime value) {
  append_date(out, value.date());
  out.push_back(' ');
  append_time_of_day(out, value);
}

std::string format_datetime_sql(DateTime value) {
  std::string out;
  append_datetime_sql(out, value);
  return out;
}

// Differs from the stored form only in the T, and likewise writes no zone suffix.
void append_datetime_json(std::string& out, DateTime value) {
  append_date(out, value.date());
  out.push_back('T');
  append_time_of_day(out, value);
}

}  // namespace kelvatro
