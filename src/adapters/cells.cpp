// Cell readers. Cells are short, so a cleaned copy lives in a small string (no heap for typical cells),
// made only when a cell actually holds a comma or a full-width digit.
#include "adapters/cells.h"

#include <array>
#include <utility>

#include "core/text.h"

namespace kelvatro {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The trimmed cell without its commas; `storage` holds the text when commas had to be removed.
std::string_view clean_number_cell(std::string_view cell, std::string& storage) {
  std::string_view trimmed = trim_unicode(cell);
  if (trimmed.find(',') == std::string_view::npos) return trimmed;
  storage.clear();
  for (char c : trimmed) {
    if (c != ',') storage.push_back(c);
  }
  return storage;
}

// An exact decimal written as an optional sign, digits and at most one point. The shared decimal reader
// also takes "_" as a group separator, which a price cell must not.
std::optional<Decimal> read_plain_decimal(std::string_view text) {
  if (text.find('_') != std::string_view::npos) return std::nullopt;
  auto value = parse_decimal(text);
  if (!value) return std::nullopt;
  return *value;
}

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> read_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate the magnitude unsigned so that the most negative value reads too.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// Upper-cases a code by the Unicode rules as far as it matters here: every result that is to pass the
// ASCII check comes from ASCII letters or from one of the few non-ASCII letters whose upper case is ASCII.
// Any other non-ASCII character is kept, so the check after this rejects it.
std::string upper_case_code(std::string_view code) {
  static constexpr std::array<std::pair<char32_t, std::string_view>, 10> kToAscii = {{
      {U'\u00DF', "SS"},  // sharp s
      {U'\u0131', "I"},   // dotless i
      {U'\u017F', "S"},   // long s
      {U'\uFB00', "FF"},
      {U'\uFB01', "FI"},
      {U'\uFB02', "FL"},
      {U'\uFB03', "FFI"},
      {U'\uFB04', "FFL"},
      {U'\uFB05', "ST"},
      {U'\uFB06', "ST"},
  }};
  std::string upper;
  upper.reserve(code.size());
  std::size_t pos = 0;
  while (pos < code.size()) {
    std::size_t start = pos;
    char32_t c = next_scalar(code, pos);
    if (c >= U'a' && c <= U'z') {
      upper.push_back(static_cast<char>(c - U'a' + U'A'));
      continue;
    }
    bool mapped = false;
    for (const auto& [from, to] : kToAscii) {
      if (c == from) {
        upper.append(to);
        mapped = true;
        break;
      }
    }
    if (!mapped) upper.append(code.substr(start, pos - start));
  }
  return upper;
}

}  // namespace

std::expected<std::string, ImportError> normalize_instrument_code(std::string_view code) {
  std::string_view trimmed = trim_unicode(code);
  if (trimmed.empty()) return std::unexpected(ImportError::invalid_instrument_code("empty"));
  for (std::string_view suffix : {".T", ".t", ".US", ".us", ".NYSE", ".NASDAQ"}) {
    if (trimmed.ends_with(suffix)) {
      trimmed.remove_suffix(suffix.size());
      break;
    }
  }
  std::string normalized;
  bool all_digits = true;
  for (char c : trimmed) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) {
    std::size_t first = trimmed.find_first_not_of('0');
    normalized = first == std::string_view::npos ? "0" : std::string(trimmed.substr(first));
  } else {
    normalized = upper_case_code(trimmed);
  }
  for (char c : normalized) {
    bool ok = is_ascii_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
    if (!ok) return std::unexpected(ImportError::invalid_instrument_code(std::string(code)));
  }
  return normalized;
}

std::expected<Date, ImportError> parse_japanese_date(std::string_view cell, std::uint64_t row) {
  std::string_view trimmed = trim_unicode(cell);
  // Full-width digits U+FF10..U+FF19 are EF BC 90..99 in UTF-8.
  std::string ascii;
  if (trimmed.find("\xEF\xBC") != std::string_view::npos) {
    ascii.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
      if (i + 2 < trimmed.size() && trimmed[i] == '\xEF' && trimmed[i + 1] == '\xBC' &&
          static_cast<unsigned char>(trimmed[i + 2]) >= 0x90 && static_cast<unsigned char>(trimmed[i + 2]) <= 0x99) {
        ascii.push_back(static_cast<char>('0' + (static_cast<unsigned char>(trimmed[i + 2]) - 0x90)));
        i += 2;
      } else {
        ascii.push_back(trimmed[i]);
      }
    }
    trimmed = ascii;
  }
  auto date = parse_date(trimmed, "%Y年%m月%d日");
  if (!date) return std::unexpected(ImportError::date_parse(row, std::string(cell)));
  return *date;
}

std::expected<Date, ImportError> parse_date_field(std::string_view cell, std::uint64_t row, std::string_view pattern) {
  auto date = parse_date(trim_unicode(cell), pattern);
  if (!date) return std::unexpected(ImportError::date_parse(row, std::string(cell)));
  return *date;
}

std::expected<Decimal, ImportError> parse_price_field(std::string_view cell, std::uint64_t row,
                                                      std::string_view column) {
  std::string storage;
  std::string_view text = clean_number_cell(cell, storage);
  if (text == "-" || text == "--" || text == "NA" || text == "N/A" || text == "n/a") {
    return std::unexpected(ImportError::no_trade_data(row));
  }
  if (auto value = read_plain_decimal(text)) return *value;
  return std::unexpected(ImportError::number_parse(row, std::string(column), std::string(cell)));
}

std::expected<std::int64_t, ImportError> parse_volume_field(std::string_view cell, std::uint64_t row) {
  std::string storage;
  if (auto value = read_i64(clean_number_cell(cell, storage))) return *value;
  return std::unexpected(ImportError::number_parse(row, "volume", std::string(cell)));
}

std::expected<std::int64_t, ImportError> parse_abbreviated_volume(std::string_view cell, std::uint64_t row) {
  std::string storage;
  std::string_view text = clean_number_cell(cell, storage);
  if (text.empty() || text == "-") return 0;
  std::uint64_t multiplier = 0;
  switch (text.back()) {
    case 'K':
    case 'k':
      multiplier = 1'000;
      break;
    case 'M':
    case 'm':
      multiplier = 1'000'000;
      break;
    case 'B':
    case 'b':
      multiplier = 1'000'000'000;
      break;
    default:
      break;
  }
  if (multiplier == 0) {
    // So the failure of a plain volume holds the cleaned text, not the cell.
    return parse_volume_field(text, row);
  }
  auto fail = [&] { return std::unexpected(ImportError::number_parse(row, "volume", std::string(cell))); };
  auto value = read_plain_decimal(text.substr(0, text.size() - 1));
  if (!value) return fail();
  auto product = checked_mul(*value, Decimal::from_u64(multiplier));
  if (!product) return fail();
  auto whole = floor_to_i64(trunc(*product));
  if (!whole) return fail();
  return *whole;
}

std::optional<std::string> validate_ohlc(const ParsedPriceRow& row) {
  if (row.low > row.open || row.low > row.close) {
    return "Low (" + to_string(row.low) + ") must be <= Open (" + to_string(row.open) + ") and Close (" +
           to_string(row.close) + ")";
  }
  if (row.high < row.open || row.high < row.close) {
    return "High (" + to_string(row.high) + ") must be >= Open (" + to_string(row.open) + ") and Close (" +
           to_string(row.close) + ")";
  }
  if (row.volume < 0) return "Volume (" + std::to_string(row.volume) + ") must be >= 0";
  return std::nullopt;
}

std::optional<std::string> check_positive_prices(const ParsedPriceRow& row) {
  const std::pair<std::string_view, const Decimal*> prices[] = {
      {"Open", &row.open}, {"High", &row.high}, {"Low", &row.low}, {"Close", &row.close}};
  for (const auto& [name, price] : prices) {
    if (*price <= Decimal{}) return std::string(name) + " (" + to_string(*price) + ") must be > 0";
  }
  return std::nullopt;
}

}  // namespace kelvatro
