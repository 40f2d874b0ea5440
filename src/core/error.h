// The application error: the one error value of storage and command work, with its full (Display) text
// and the short user message a failed command replies. Every fallible function returns AppResult<T>;
// nothing throws across a command boundary.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kelvatro {

// Variants in their fixed order; the order is part of the contract (tests and callers switch on it).
// Refusal is a value the user gave that cannot be taken (an export folder that is no folder, split
// ratios that take the adjusted prices out of the decimal range); its text says what is wrong in words
// the user can act on.
enum class AppErrorKind { Database, Migration, NotFound, Conversion, Encryption, Refusal };

struct AppError {
  AppErrorKind kind = AppErrorKind::Database;
  // The carried text: the database error's own text for Database, the owned text for the others.
  std::string text;
  // For Database: the SQLite extended result code, or 0 for a condition of the access layer itself
  // (no row returned, a stored value that does not convert). For Migration: the code of the database
  // failure the migration step met, or 0.
  int database_code = 0;

  static AppError database(int code, std::string message) { return {AppErrorKind::Database, std::move(message), code}; }
  static AppError migration(std::string text) { return {AppErrorKind::Migration, std::move(text), 0}; }
  static AppError not_found(std::string text) { return {AppErrorKind::NotFound, std::move(text), 0}; }
  static AppError conversion(std::string text) { return {AppErrorKind::Conversion, std::move(text), 0}; }
  static AppError encryption(std::string text) { return {AppErrorKind::Encryption, std::move(text), 0}; }
  static AppError refusal(std::string text) { return {AppErrorKind::Refusal, std::move(text), 0}; }

  friend bool operator==(const AppError&, const AppError&) = default;
};

template <class T>
using AppResult = std::expected<T, AppError>;

// The marker a disabled data source's import fails with; it is the one conversion text users see as is.
inline constexpr std::string_view kDataSourceDisabled = "data_source_disabled";

// SQLite's result code for a write the disk has no room for (SQLITE_FULL); the storage layer gives it
// to the I/O errors the system reported as a full disk too.
inline constexpr int kDatabaseFullCode = 13;

// What a failure for want of disk space tells the user, wherever it happened.
inline constexpr std::string_view kDiskFullText = "The disk is full: free some space, then try again";

// Full text: the variant's prefix and the carried text, e.g. "Not found: Backtest with id 7 not found".
std::string display_text(const AppError& error);

// True when a Database or Migration error is SQLite's full disk (kDatabaseFullCode in the low byte of
// its code).
bool is_disk_full(const AppError& error);

// The short text a failed command replies: details of database, migration and encryption failures are
// hidden, except that a full disk is named (kDiskFullText); NotFound and Refusal texts are shown as
// they are; conversions read "Failed to load data" except the data-source-disabled marker.
std::string to_user_message(AppError error);

}  // namespace kelvatro
