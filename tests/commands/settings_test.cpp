// The settings, consent, onboarding and health commands through the dispatcher on a migrated encrypted
// database: the defaults, how stored texts read back, the order of the checks of a save and that a
// failed save changes nothing, the two flags, the table count, and the consent rule of start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "commands/settings/settings_commands.h"
#include "core/text.h"
#include "tests/commands/dispatch_fixture.h"

namespace kelvatro {
namespace {

using testing::json_string;
using testing::Outcome;

// The cases send commands by name through the fixture's `reply` and `call` and compare the answer
// with expected JSON text, so key order and spacing count too. Payloads are put together by
// settings_json and wrapped by save_payload, while `put` and raw SQL plant rows without going
// through a save. What a command stored is then read back with `setting` or with a later
// get_settings. A few cases go below the dispatcher and work on the database itself, inside a
// scope that holds lock_db only as long as they need it.
constexpr const char* kDefaults =
    R"({"default_commission_rate":"0.001","default_commission_minimum":"0","default_slippage_rate":"0.001",)"
    R"("default_sizing_type":"AllIn","default_fixed_shares":null,"default_fixed_amount":null,)"
    R"("default_initial_cash":"10000000","export_directory":null})";

// A settings object with every field given; `changes` replaces entries by key (JSON text values).
std::string settings_json(std::initializer_list<std::pair<std::string, std::string>> changes = {},
                          const std::string& export_directory = "null") {
  // The keys stand in the order in which get_settings writes them, which is what lets a saved
  // object be compared with the later reply as plain text. The values are JSON text already: a
  // string brings its own quotes, a number such as 300 has none.
  std::vector<std::pair<std::string, std::string>> fields = {
      {"default_commission_rate", R"("0.002")"}, {"default_commission_minimum", R"("100")"},
      {"default_slippage_rate", R"("0.0005")"},  {"default_sizing_type", R"("FixedShares")"},
      {"default_fixed_shares", "300"},           {"default_fixed_amount", R"("500000")"},
      {"default_initial_cash", R"("2000000")"},  {"export_directory", export_directory},
  };
  // A key that is not in the list matches no field and changes nothing, so a misspelt key leaves
  // the base value in place without a failure. For a key given twice the later entry wins.
  for (const auto& [key, value] : changes) {
    for (auto& field : fields) {
      if (field.first == key) field.second = value;
    }
  }
  std::string out = "{";
  // `out` holds only the brace before the first field, so its size of 1 keeps the comma away; from
  // the second field on the size is larger. Values go in unescaped, so a caller with a free text,
  // such as a path, has to pass it through json_string first.
  for (const auto& [key, value] : fields) out += (out.size() > 1 ? "," : "") + json_string(key) + ":" + value;
  return out + "}";
}

// The record goes in as raw text, so a case can also send an array or a bare string where the
// command expects an object.
std::string save_payload(const std::string& settings) { return R"({"settings":)" + settings + "}"; }

class SettingsTest : public testing::DispatchTest {};

// The whole text is compared, so this also fixes that the three optional settings are written as
// null and not left out.
TEST_F(SettingsTest, AFreshDatabaseGivesTheDefaults) { EXPECT_EQ(reply("get_settings"), kDefaults); }

TEST_F(SettingsTest, ReadsAnswerWhileAWriteHoldsTheLockAndSeeOnlyCommittedRows) {
  {
    // As an import holds the lock and its open transaction for the whole of its write.
    LockedDb writer = lock_db(*state->db);
    // BEGIN IMMEDIATE takes SQLite's write lock at once rather than at the first write, so the
    // reads below meet a writer that is already active.
    testing::exec_sql(writer.db, "BEGIN IMMEDIATE");
    ASSERT_TRUE(put_setting(writer.db, "default_initial_cash", "5").has_value());
    // The reads run on the thread that holds the lock. If a read command took the write lock, it
    // would wait for its own thread and the case would hang instead of failing. The uncommitted
    // "5" must not show either, so the reply is still the defaults.
    EXPECT_EQ(reply("get_settings"), kDefaults);
    EXPECT_EQ(reply("health_check"),
              R"({"ok":true,"message":"Database ready with 12 tables","integrity":"unchecked"})");
    testing::exec_sql(writer.db, "COMMIT");
  }
  // The same read after the commit finds the new value, which shows that the earlier reply was
  // held back by the open transaction and not by a lost write.
  EXPECT_NE(reply("get_settings").find(R"("default_initial_cash":"5")"), std::string::npos);
}

TEST_F(SettingsTest, ASavedSettingReadsBackAsStored) {
  // The folder has to exist before the save, because a missing export folder is refused.
  std::filesystem::path folder = dir.path / "exports";
  std::filesystem::create_directory(folder);
  std::string saved = settings_json({}, json_string(folder.string()));
  EXPECT_EQ(reply("save_settings", save_payload(saved)), "null");
  EXPECT_EQ(reply("get_settings"), saved);
  // The share count is sent as a JSON number but stored as text; the reply turns it back into a
  // number.
  EXPECT_EQ(setting("default_fixed_shares"), "300");
}

// The stored rows are the page's and earlier versions' too: each setting keeps its own key and text.
TEST_F(SettingsTest, ASaveWritesEachSettingAsTheRowOfItsKey) {
  std::filesystem::path folder = dir.path / "exports";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(reply("save_settings", save_payload(settings_json({}, json_string(folder.string())))), "null");
  const std::pair<const char*, std::string> rows[] = {
      {"default_commission_rate", "0.002"}, {"default_commission_minimum", "100"},
      {"default_slippage_rate", "0.0005"},  {"default_sizing_type", "FixedShares"},
      {"default_fixed_shares", "300"},      {"default_fixed_amount", "500000"},
      {"default_initial_cash", "2000000"},  {"export_directory", folder.string()},
  };
  for (const auto& [key, stored] : rows) EXPECT_EQ(setting(key), stored) << key;
  // The count shows that the save added no row beyond the eight keys compared above.
  EXPECT_EQ(testing::query_text(raw_db(), "SELECT count(*) FROM user_settings"), "8");
}

// A stored text counts as a share count only if all of it is an integer that fits 64 bits, with
// one sign at most. "+100" reads as 100 and the lowest value, -9223372036854775808, still fits,
// but 9223372036854775808 is one above the highest and reads as null instead of being cut to the
// limit. Spaces, fractions and a lone sign give null too.
TEST_F(SettingsTest, StoredFixedSharesTexts) {
  struct Row {
    const char* stored;
    const char* read;
  } rows[] = {
      {"100", "100"},  {"+100", "100"}, {"-5", "-5"},    {"-9223372036854775808", "-9223372036854775808"},
      {"1.5", "null"}, {"", "null"},    {"abc", "null"}, {"9223372036854775808", "null"},
      {"+-5", "null"}, {" 5", "null"},  {"5 ", "null"},  {"-", "null"},
  };
  for (const Row& row : rows) {
    put("default_fixed_shares", row.stored);
    std::string settings = reply("get_settings");
    // The comma after the value is part of the searched text; without it an expected 100 would
    // also be found in 1000.
    EXPECT_NE(settings.find(std::string(R"("default_fixed_shares":)") + row.read + ","), std::string::npos)
        << "stored \"" << row.stored << "\": " << settings;
  }
}

// Reading does not repeat the checks of a save: a rate of -1, which save_settings refuses, is
// replied as it stands in the row.
TEST_F(SettingsTest, OtherStoredTextsComeBackUnvalidated) {
  put("default_sizing_type", "whatever");
  put("default_commission_rate", "-1");
  std::string settings = reply("get_settings");
  EXPECT_NE(settings.find(R"("default_commission_rate":"-1")"), std::string::npos) << settings;
  EXPECT_NE(settings.find(R"("default_sizing_type":"whatever")"), std::string::npos) << settings;
}

// The checks of a save, in their order: the first failing check names the failure, and nothing is
// written (a previous save stays exactly as it was).
TEST_F(SettingsTest, SaveChecksInOrderAndAFailedSaveChangesNothing) {
  std::filesystem::path file = dir.path / "a-file.txt";
  testing::write_file(file, "x");
  std::string file_json = json_string(file.string());
  std::string missing_json = json_string((dir.path / "missing").string());
  // Rows with two bad values fix the order. A bad sizing type is named before a negative
  // commission rate, the commission minimum before the slippage rate, the slippage rate before the
  // initial cash, and a negative initial cash before an export folder that is a file.
  struct Row {
    std::string settings;
    std::string error;
  } rows[] = {
      {settings_json({{"default_sizing_type", R"("allin")"}, {"default_commission_rate", R"("-1")"}}),
       "Invalid sizing type: allin"},
      {settings_json({{"default_commission_rate", R"("-0.1")"}}), "commission_rate must be non-negative: -0.1"},
      {settings_json({{"default_commission_rate", R"("abc")"}}), "commission_rate is not a valid number: abc"},
      {settings_json({{"default_commission_minimum", R"("1,000")"}, {"default_slippage_rate", R"("-1")"}}),
       "commission_minimum is not a valid number: 1,000"},
      {settings_json({{"default_slippage_rate", R"("-1")"}, {"default_initial_cash", R"("x")"}}),
       "slippage_rate must be non-negative: -1"},
      {settings_json({{"default_initial_cash", R"("")"}}), "initial_cash is not a valid number: "},
      {settings_json({{"default_initial_cash", R"("-5")"}}, file_json), "initial_cash must be non-negative: -5"},
      {settings_json({}, file_json), "Export folder is not a folder: " + file.string()},
      {settings_json({}, missing_json), "Export folder does not exist: " + (dir.path / "missing").string()},
  };
  // An earlier save that the failed ones must leave alone.
  std::string earlier = settings_json({{"default_fixed_shares", "1"}, {"default_sizing_type", R"("AllIn")"}});
  ASSERT_EQ(reply("save_settings", save_payload(earlier)), "null");

  for (const Row& row : rows) {
    auto document = parse_json_bytes(row.settings);
    ASSERT_TRUE(document.has_value());
    auto settings = read_user_settings(root_view(*document));
    // The record itself must be readable in each row, so that the failure can only come from the
    // checks in store_user_settings.
    ASSERT_TRUE(settings.has_value()) << settings.error();
    {
      // The inner scope lets go of the lock before save_settings is called through the dispatcher
      // below.
      LockedDb locked = lock_db(*state->db);
      auto stored = store_user_settings(locked.db, *settings);
      // The "Refused: " in front tells the kind of error apart; the reply of the command carries
      // the text without it.
      EXPECT_EQ(testing::outcome(stored), "Refused: " + row.error);
    }
    // The page sees the check's own text, and the earlier save is untouched.
    EXPECT_EQ(call("save_settings", save_payload(row.settings)).reply.json, json_string(row.error));
    // By now the row has been tried twice, directly and through the command, and neither attempt
    // may have changed a single setting.
    EXPECT_EQ(reply("get_settings"), earlier) << row.error;
  }
}

// What is wrong with a folder the save refuses, in the words the page shows (or maps): each refusal
// names the folder's own problem, and nothing is stored.
TEST_F(SettingsTest, AnExportFolderRefusalSaysWhatIsWrongWithTheFolder) {
  const std::filesystem::path file = dir.path / "a-file.txt";
  testing::write_file(file, "x");
  const std::filesystem::path fifo = dir.path / "a-fifo";
  // A FIFO exists but is no folder. Opening one for reading in the usual blocking way waits for a
  // writer, so a check that did so would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 1,000 characters in names of 200 at most, and one name longer than the system takes (255 bytes).
  std::string deep = dir.path.string();
  while (deep.size() < 1000) deep += "/" + std::string(std::min<std::size_t>(200, 999 - deep.size()), 'd');
  // The loop above stops at exactly 1000 characters: from 850, for example, it adds a slash and
  // min(200, 999 - 850) = 149 letters. That length is still allowed, so `deep` passes the length
  // check and fails only because it does not exist.
  const std::string long_name = (dir.path / std::string(256, 'n')).string();
  struct Case {
    const char* what;
    std::string folder;
    std::string refusal;
  };
  // A path that leads through a regular file counts as missing, and "~" is not expanded, so
  // "~/exports" is a relative path. The refusal for length does not quote the path, while the
  // other long paths are quoted in the form shorten_quoted_value gives them.
  const Case cases[] = {
      {"a file", file.string(), "Export folder is not a folder: " + file.string()},
      {"a FIFO", fifo.string(), "Export folder is not a folder: " + fifo.string()},
      {"missing", (dir.path / "missing").string(), "Export folder does not exist: " + (dir.path / "missing").string()},
      {"under a file", (file / "x").string(), "Export folder does not exist: " + (file / "x").string()},
      {"relative", "exports", "Export folder must be an absolute path: exports"},
      {"relative to the home folder", "~/exports", "Export folder must be an absolute path: ~/exports"},
      {"10,000 characters", "/" + std::string(9999, 'x'), "Export folder must be 1000 characters or less"},
      {"1,000 characters that do not exist", deep, "Export folder does not exist: " + shorten_quoted_value(deep)},
      {"a name the system refuses", long_name,
       "Export folder cannot be opened: " + shorten_quoted_value(long_name) + " (File name too long)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("save_settings", save_payload(settings_json({}, json_string(c.folder)))).reply.json,
              json_string(c.refusal))
        << c.what;
    EXPECT_EQ(setting("export_directory"), "<none>") << c.what;
  }
}

TEST_F(SettingsTest, EmptyOrNullOptionalsRemoveTheirRows) {
  ASSERT_EQ(reply("save_settings", save_payload(settings_json({}, json_string(dir.path.string())))), "null");
  ASSERT_EQ(setting("export_directory"), dir.path.string());
  // An empty folder text is treated like null: the row is deleted rather than kept with an empty
  // value.
  EXPECT_EQ(reply("save_settings", save_payload(settings_json({}, R"("")"))), "null");
  EXPECT_EQ(setting("export_directory"), "<none>");

  // The share count is stored with its sign; the check for negative values covers the rates, the
  // minimum and the initial cash. The row also has to exist now, so that the next save has
  // something to remove.
  EXPECT_EQ(reply("save_settings", save_payload(settings_json({{"default_fixed_shares", "-3"}}))), "null");
  EXPECT_EQ(setting("default_fixed_shares"), "-3");
  EXPECT_EQ(reply("save_settings",
                  save_payload(settings_json({{"default_fixed_shares", "null"}, {"default_fixed_amount", "null"}}))),
            "null");
  EXPECT_EQ(setting("default_fixed_shares"), "<none>");
  EXPECT_EQ(setting("default_fixed_amount"), "<none>");
  EXPECT_NE(reply("get_settings").find(R"("default_fixed_shares":null,"default_fixed_amount":null)"),
            std::string::npos);
}

TEST_F(SettingsTest, AnExportFolderReachedThroughALinkIsAccepted) {
  std::filesystem::create_directory(dir.path / "real");
  std::filesystem::create_directory_symlink(dir.path / "real", dir.path / "link");
  std::string link = (dir.path / "link").string();
  EXPECT_EQ(reply("save_settings", save_payload(settings_json({}, json_string(link)))), "null");
  // The path is stored as it was given, not resolved to the folder behind the link.
  EXPECT_EQ(setting("export_directory"), link);
}

// How the `settings` record is read: the reader's reasons in the dispatcher's frame.
TEST_F(SettingsTest, TheSettingsRecord) {
  const std::string prefix = "invalid args `settings` for command `save_settings`: ";
  // As an array the record needs all eight positions, even though the last one may be left out of
  // an object. A repeated key is refused instead of the last one winning, and a rate must be a
  // string, so the bare number 0.001 fails. With several fields missing, the reply names the first
  // in field order.
  struct Row {
    std::string settings;
    std::string failure;  // empty: saved
  } rows[] = {
      // The three optional keys may be left out; unknown keys are ignored.
      {R"({"default_commission_rate":"0","default_commission_minimum":"0","default_slippage_rate":"0",)"
       R"("default_sizing_type":"AllIn","default_initial_cash":"1","colour":"blue"})",
       ""},
      {R"(["0","0","0","AllIn",null,null,"1",null])", ""},
      {R"(["0","0","0","AllIn",null,null,"1"])", "invalid length 7, expected struct UserSettings with 8 elements"},
      {R"({"default_commission_rate":"0","default_commission_rate":"1","default_commission_minimum":"0",)"
       R"("default_slippage_rate":"0","default_sizing_type":"AllIn","default_initial_cash":"1"})",
       "duplicate field `default_commission_rate`"},
      {settings_json({{"default_fixed_shares", "2.5"}}), "invalid type: floating point `2.5`, expected i64"},
      {settings_json({{"default_commission_rate", "0.001"}}),
       "invalid type: floating point `0.001`, expected a string"},
      {R"({"default_commission_rate":"0"})", "missing field `default_commission_minimum`"},
      {R"("AllIn")", R"(invalid type: string "AllIn", expected struct UserSettings)"},
  };
  for (const Row& row : rows) {
    Outcome outcome = call("save_settings", save_payload(row.settings));
    // A successful save replies the bare text null, a failed one a JSON string, so the two cannot
    // be mistaken for each other.
    if (row.failure.empty()) {
      EXPECT_EQ(outcome.reply.json, "null") << row.settings;
    } else {
      EXPECT_EQ(outcome.reply.json, json_string(prefix + row.failure)) << row.settings;
    }
  }
}

TEST_F(SettingsTest, Consent) {
  // No row is stored yet, and a missing row counts as consent.
  EXPECT_EQ(reply("get_sentry_consent"), "true");
  EXPECT_EQ(reply("set_sentry_consent", R"({"enabled":false})"), "null");
  EXPECT_EQ(setting("sentry_consent"), "false");
  EXPECT_EQ(reply("get_sentry_consent"), "false");
  EXPECT_EQ(reply("set_sentry_consent", R"({"enabled":true})"), "null");
  EXPECT_EQ(reply("get_sentry_consent"), "true");
  // The comparison is exact: once a row exists, a different spelling such as "TRUE" reads as no
  // consent.
  put("sentry_consent", "TRUE");
  EXPECT_EQ(reply("get_sentry_consent"), "false");
}

TEST_F(SettingsTest, Onboarding) {
  // The missing row means the opposite of the consent's: onboarding counts as not done until the
  // exact text "true" is stored, so "yes" below does not complete it.
  EXPECT_EQ(reply("check_onboarding"), "false");
  put("onboarding_completed", "yes");
  EXPECT_EQ(reply("check_onboarding"), "false");
  EXPECT_EQ(reply("complete_onboarding"), "null");
  EXPECT_EQ(setting("onboarding_completed"), "true");
  EXPECT_EQ(reply("check_onboarding"), "true");
}

TEST_F(SettingsTest, HealthCountsTablesWithoutALeadingUnderscore) {
  EXPECT_EQ(reply("health_check"), R"({"ok":true,"message":"Database ready with 12 tables","integrity":"unchecked"})");
  // Three objects are created but the count rises only from 12 to 13. `_scratch` is left out for
  // its leading underscore, the view is no table, and `a_b` counts because its underscore is not
  // the first character. In SQL LIKE an unescaped underscore stands for any character, so a filter
  // on it needs an escape.
  testing::exec_sql(raw_db(), "CREATE TABLE _scratch (x); CREATE TABLE a_b (x); CREATE VIEW v AS SELECT 1");
  EXPECT_EQ(reply("health_check"), R"({"ok":true,"message":"Database ready with 13 tables","integrity":"unchecked"})");
}

// What the check of the file after start found, as the page reads it; damage is never "ready".
TEST_F(SettingsTest, HealthSaysWhatTheFileCheckFound) {
  const struct {
    IntegrityState state;
    const char* reply;
  } cases[] = {
      {IntegrityState::Checking, R"({"ok":true,"message":"Database ready with 12 tables","integrity":"checking"})"},
      {IntegrityState::Intact, R"({"ok":true,"message":"Database ready with 12 tables","integrity":"intact"})"},
      {IntegrityState::Damaged,
       R"({"ok":false,"message":"Database file is damaged: the check after start found damage","integrity":"damaged"})"},
  };
  for (const auto& c : cases) {
    // The state is set by hand, so the case covers only how health_check words it and runs no
    // check of the file. Damage also turns `ok` to false and drops the table count from the
    // message.
    state->db->integrity = c.state;
    EXPECT_EQ(reply("health_check"), c.reply);
  }
}

TEST_F(SettingsTest, ADatabaseFailureIsRepliedAsItsUserMessage) {
  // Without the table both the read and the write fail in SQLite; the page gets one general
  // sentence and none of SQLite's own text.
  testing::exec_sql(raw_db(), "DROP TABLE user_settings");
  EXPECT_EQ(call("get_settings", "{}").reply.json, json_string("A database error occurred"));
  EXPECT_EQ(call("complete_onboarding", "{}").reply.json, json_string("A database error occurred"));
}

// Start-up reports errors unless the consent is stored as anything but "true"; a failed read counts
// as consent.
TEST_F(SettingsTest, StartUpConsentRule) {
  struct Row {
    const char* stored;  // nullptr: no row
    bool started;
  } rows[] = {{nullptr, true}, {"true", true}, {"false", false}, {"TRUE", false}, {"", false}};
  for (const Row& row : rows) {
    // The null pointer and the empty text are different rows on purpose: no row means consent, a
    // stored empty text does not. On the first pass there is nothing to delete, so delete_setting
    // must also succeed for a missing key.
    if (row.stored == nullptr) {
      LockedDb locked = lock_db(*state->db);
      ASSERT_TRUE(delete_setting(locked.db, "sentry_consent").has_value());
    } else {
      put("sentry_consent", row.stored);
    }
    EXPECT_EQ(init_error_reporting(*state->db, ErrorReportOptions{}) != nullptr, row.started)
        << (row.stored ? row.stored : "(no row)");
  }
  // With the table gone the consent cannot be read at all, and reporting still starts.
  testing::exec_sql(raw_db(), "DROP TABLE user_settings");
  EXPECT_NE(init_error_reporting(*state->db, ErrorReportOptions{}), nullptr);
}

}  // namespace
}  // namespace kelvatro
