// Renderings of AppError: the full text and the user message.
#include "core/error.h"

namespace kelvatro {

std::string display_text(const AppError& error) {
  std::string_view prefix;
  switch (error.kind) {
    case AppErrorKind::Database:
      prefix = "Database error: ";
      break;
    case AppErrorKind::Migration:
      prefix = "Migration error: ";
      break;
    case AppErrorKind::NotFound:
      prefix = "Not found: ";
      break;
    case AppErrorKind::Conversion:
      prefix = "Data conversion error: ";
      break;
    case AppErrorKind::Encryption:
      prefix = "Encryption error: ";
      break;
    case AppErrorKind::Refusal:
      prefix = "Refused: ";
      break;
  }
  std::string out;
  out.reserve(prefix.size() + error.text.size());
  out.append(prefix).append(error.text);
  return out;
}

bool is_disk_full(const AppError& error) {
  // The primary code: extended codes keep it in their low byte.
  return (error.kind == AppErrorKind::Database || error.kind == AppErrorKind::Migration) &&
         (error.database_code & 0xff) == kDatabaseFullCode;
}

std::string to_user_message(AppError error) {
  if (is_disk_full(error)) return std::string(kDiskFullText);
  switch (error.kind) {
    case AppErrorKind::Database:
      return "A database error occurred";
    case AppErrorKind::Migration:
      return "A database migration error occurred";
    case AppErrorKind::Encryption:
      return "A database encryption error occurred";
    case AppErrorKind::NotFound:
    case AppErrorKind::Refusal:
      return std::move(error.text);
    case AppErrorKind::Conversion:
      // Byte-for-byte, same length: a trailing blank or another letter case is not the marker.
      if (error.text == kDataSourceDisabled) return std::move(error.text);
      return "Failed to load data";
  }
  return "A database error occurred";
}

}  // namespace kelvatro
