// Calendar dates and date-times on the C++20 calendar types, with a small strftime-style reader whose
// failures carry one of seven fixed reasons, and the "%Y-%m-%d" / "%Y-%m-%d %H:%M:%S" / JSON writers.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvatro {

// A day without time of day.
struct Date {
  std::chrono::sys_days days{};

  static Date from_ymd(int year, unsigned month, unsigned day) {
    return Date{std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}};
  }
  std::chrono::year_month_day ymd() const { return std::chrono::year_month_day{days}; }
  friend auto operator<=>(const Date&, const Date&) = default;
};

// A date and a time of day in whole seconds, UTC by convention and without zone (as "datetime('now')").
struct DateTime {
  std::chrono::sys_seconds time{};

  Date date() const { return Date{std::chrono::floor<std::chrono::days>(time)}; }
  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// Why a text did not read as a date; each has one fixed message (date_parse_error_text).
enum class DateParseError {
  OutOfRange,  // "input is out of range": a field beyond its range (month 13, day 32, hour 24)
  Impossible,  // "no possible date and time matching input": fields that name no day (2024-02-30)
  NotEnough,   // "input is not enough for unique date and time": the pattern lacks a field
  Invalid,     // "input contains invalid characters": a character where another was expected
  TooShort,    // "premature end of input"
  TooLong,     // "trailing input"
  BadFormat,   // "bad or unsupported format string"
};

std::string_view date_parse_error_text(DateParseError error);

// Reads `text` by `pattern`. Specifiers: %Y (year, one to four digits), %m and %d (one or two digits),
// %H, %M, %S (one or two digits), %% (a percent sign); a blank in the pattern matches any run of white
// space; every other pattern character must appear as it is. Fields allow no leading blanks and the whole
// text must be consumed. 2024-1-5 reads as 2024-01-05 with "%Y-%m-%d".
std::expected<Date, DateParseError> parse_date(std::string_view text, std::string_view pattern);
std::expected<DateTime, DateParseError> parse_datetime(std::string_view text, std::string_view pattern);

// The stored date exactly as append_date writes it ("2024-01-05": four, two and two digits): what
// parse_date(text, "%Y-%m-%d") gives for such a text, read without walking a pattern; nullopt for any
// other text, and for one that names no day.
std::optional<Date> parse_canonical_iso_date(std::string_view text);

// The stored date-time exactly as append_datetime_sql writes it ("2024-01-05 07:08:09"), read the same
// way: what parse_datetime(text, "%Y-%m-%d %H:%M:%S") gives for it; nullopt for any other text.
std::optional<DateTime> parse_canonical_sql_datetime(std::string_view text);

// The two stored forms.
inline std::expected<Date, DateParseError> parse_iso_date(std::string_view text) {
  if (auto date = parse_canonical_iso_date(text)) return *date;
  return parse_date(text, "%Y-%m-%d");
}
inline std::expected<DateTime, DateParseError> parse_sql_datetime(std::string_view text) {
  if (auto time = parse_canonical_sql_datetime(text)) return *time;
  return parse_datetime(text, "%Y-%m-%d %H:%M:%S");
}

// "%Y-%m-%d" (the year with at least four digits).
void append_date(std::string& out, Date date);
std::string format_date(Date date);
// "%Y-%m-%d %H:%M:%S", the stored form.
void append_datetime_sql(std::string& out, DateTime value);
std::string format_datetime_sql(DateTime value);
// "%Y-%m-%dT%H:%M:%S", the JSON form.
void append_datetime_json(std::string& out, DateTime value);

// Days from `from` to `to` (negative when `to` is earlier).
inline std::int64_t days_between(Date from, Date to) { return (to.days - from.days).count(); }

// Monday = 1 ... Sunday = 7.
inline unsigned iso_weekday(Date date) { return std::chrono::weekday{date.days}.iso_encoding(); }

}  // namespace kelvatro
