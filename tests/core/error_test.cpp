// AppError's full text and user message.
#include "core/error.h"

#include <gtest/gtest.h>

namespace kelvatro {
namespace {

// Pins the two texts that an AppError yields: display_text puts a prefix for the kind before the
// message, while to_user_message gives the wording meant for the screen. Each row holds an error,
// built by a factory or directly from kind, message and code, next to both expected texts, and one
// loop checks them all. A second test pins the number behind each kind.
struct MessageCase {
  AppError error;
  const char* display;
  const char* user;
};

TEST(AppError, DisplayAndUserMessages) {
  // Code 13 brings the disk-full advice for the database and migration kinds, but not for the
  // encryption kind; codes 1, 10 and 266 leave the general wording. The conversion marker reaches
  // the user only when it is the whole message: a trailing space, a capital letter or words around
  // it fall back to "Failed to load data".
  const MessageCase cases[] = {
      {AppError::database(1, "no such table: x"), "Database error: no such table: x", "A database error occurred"},
      {AppError::database(13, "database or disk is full"), "Database error: database or disk is full",
       "The disk is full: free some space, then try again"},
      {AppError::database(266, "disk I/O error"), "Database error: disk I/O error", "A database error occurred"},
      {AppError::migration("Failed to apply migration 3"), "Migration error: Failed to apply migration 3",
       "A database migration error occurred"},
      {AppError::not_found("Backtest with id 7 not found"), "Not found: Backtest with id 7 not found",
       "Backtest with id 7 not found"},
      {AppError::conversion("data_source_disabled"), "Data conversion error: data_source_disabled",
       "data_source_disabled"},
      {AppError::conversion("data_source_disabled "), "Data conversion error: data_source_disabled ",
       "Failed to load data"},
      {AppError::conversion("Data_source_disabled"), "Data conversion error: Data_source_disabled",
       "Failed to load data"},
      {AppError::conversion("the data_source_disabled marker"),
       "Data conversion error: the data_source_disabled marker", "Failed to load data"},
      {AppError::conversion("Invalid sizing type: Foo"), "Data conversion error: Invalid sizing type: Foo",
       "Failed to load data"},
      {AppError::encryption("Keyring error: locked"), "Encryption error: Keyring error: locked",
       "A database encryption error occurred"},
      // A refusal says what is wrong with the user's value; a full disk is named wherever it was met.
      {AppError::refusal("Export folder is not a folder: /tmp/x"), "Refused: Export folder is not a folder: /tmp/x",
       "Export folder is not a folder: /tmp/x"},
      {AppError{AppErrorKind::Migration, "Failed to commit migration 18: database or disk is full", 13},
       "Migration error: Failed to commit migration 18: database or disk is full",
       "The disk is full: free some space, then try again"},
      {AppError{AppErrorKind::Migration, "Failed to apply migration 3 (x): disk I/O error", 10},
       "Migration error: Failed to apply migration 3 (x): disk I/O error", "A database migration error occurred"},
      {AppError{AppErrorKind::Encryption, "x", 13}, "Encryption error: x", "A database encryption error occurred"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_text(c.error), c.display);
    // Several rows share one user text, so the full text is printed on a mismatch to tell which
    // row failed.
    EXPECT_EQ(to_user_message(c.error), c.user) << c.display;
  }
}

// A kind inserted in the middle would shift those after it: one placed before NotFound moves it
// from 2 to 3 and fails here.
TEST(AppError, VariantOrderIsFixed) {
  EXPECT_EQ(static_cast<int>(AppErrorKind::Database), 0);
  EXPECT_EQ(static_cast<int>(AppErrorKind::Migration), 1);
  EXPECT_EQ(static_cast<int>(AppErrorKind::NotFound), 2);
  EXPECT_EQ(static_cast<int>(AppErrorKind::Conversion), 3);
  EXPECT_EQ(static_cast<int>(AppErrorKind::Encryption), 4);
  EXPECT_EQ(static_cast<int>(AppErrorKind::Refusal), 5);
}

}  // namespace
}  // namespace kelvatro
