// save_export_file through the dispatcher with a temporary HOME: the file-name table, the folder rule
// (setting, then Downloads taken untested, so a missing Downloads fails and Documents is never tried),
// the canonical path replied, a second export of one name beside the first under a free name, a planted
// link neither followed nor replaced, no temporary left by a failed write and the start-up sweep of those
// a kill left, and the XDG user-dirs and home-folder lookups the fallbacks rest on.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "commands/export/export_commands.h"
#include "platform/standard_folders.h"
#include "tests/commands/dispatch_fixture.h"

namespace kelvatro {
namespace {

namespace fs = std::filesystem;
using testing::json_string;
using testing::read_file;
using testing::write_file;

// One environment variable set (or unset) for a test's lifetime, restored afterwards.
struct ScopedEnv {
  // A null value means unset, which differs from an empty string, and the destructor keeps the
  // same distinction for the old state. Only the pointer to the name is kept, so it must outlive
  // the object; the callers here pass literals.
  ScopedEnv(const char* variable, const char* value) : name(variable) {
    // The old value is copied into a string because the pointer from getenv may no longer be valid
    // after setenv or unsetenv changes the environment.
    if (const char* old = std::getenv(variable)) previous = old;
    if (value) {
      setenv(variable, value, 1);
    } else {
      unsetenv(variable);
    }
  }
  ~ScopedEnv() {
    if (previous) {
      setenv(name, previous->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  const char* name;
  std::optional<std::string> previous;
};

// Gives each test a home of its own inside the temporary folder, holding only an empty Downloads,
// so the export finds its folders there and not in the account running the tests.
class ExportFileTest : public testing::DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    home = dir.path / "home";
    fs::create_directories(home / "Downloads");
    // emplace builds the guard in place. A copied guard would restore the variable twice, the
    // first time as soon as the temporary died.
    home_env.emplace("HOME", home.c_str());
    // With this unset, the user-dirs lookup falls back to .config inside the temporary home. A
    // value inherited from the real session could name another download folder and send the
    // exports there.
    config_env.emplace("XDG_CONFIG_HOME", nullptr);
  }
  void TearDown() override {
    config_env.reset();
    home_env.reset();
  }

  // The reply text (the written path) or the failure text, both decoded from their JSON strings.
  std::string save(std::string_view filename, std::string_view content) {
    // Both values go through json_string, so quotes, line breaks and an embedded NUL reach the
    // command as JSON escapes. The string_view parameters keep a NUL only when the caller passes a
    // std::string, not a plain literal.
    std::string payload = "{\"filename\":" + json_string(filename) + ",\"content\":" + json_string(content) + "}";
    testing::Outcome outcome = call("save_export_file", payload);
    // The false argument turns exceptions off: malformed JSON gives a discarded value, which is
    // not a string, so the test fails with the raw reply in its message.
    auto text = nlohmann::json::parse(outcome.reply.json, nullptr, false);
    if (!text.is_string()) return "<not a string: " + outcome.reply.json + ">";
    // The prefix puts status and text into one string, so a single comparison catches both a wrong
    // outcome and a wrong message.
    return (outcome.reply.ok ? "" : "failed: ") + text.get<std::string>();
  }
  // Replies carry canonical paths, and the temporary folder may itself lie behind a link, so the
  // expected path is resolved the same way. This overload throws when the folder is missing, so
  // call it only while Downloads exists.
  std::string downloads() { return fs::canonical(home / "Downloads").string(); }
  // Dot files are listed too, so a leftover temporary shows up in these comparisons. The set makes
  // the order of the directory listing irrelevant.
  std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path home;
  std::optional<ScopedEnv> home_env;
  std::optional<ScopedEnv> config_env;
};

TEST_F(ExportFileTest, FileNames) {
  // Only the last real component counts: "reports/trades.csv/" loses its trailing slash and gives
  // trades.csv, while "reports/.." ends in ".." and is refused. "..csv" merely begins with dots
  // and is an ordinary name.
  struct Row {
    const char* filename;
    const char* written;  // the name inside Downloads, or nullptr for "Invalid filename"
  } rows[] = {
      {"trades.csv", "trades.csv"},
      {"reports/trades.csv", "trades.csv"},
      {"reports/trades.csv/", "trades.csv"},
      {"../../etc/trades.csv", "trades.csv"},
      {"/abs/path/chart.csv", "chart.csv"},
      {"a//b/./curve.csv", "curve.csv"},
      {"./équité.csv", "équité.csv"},
      {"..csv", "..csv"},
      {"", nullptr},
      {"/", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"reports/..", nullptr},
      {"//", nullptr},
  };
  for (const Row& row : rows) {
    std::string expected = row.written ? downloads() + "/" + row.written : "failed: Invalid filename";
    EXPECT_EQ(save(row.filename, "x"), expected) << '"' << row.filename << '"';
    if (row.written) {
      EXPECT_EQ(read_file(home / "Downloads" / row.written), "x") << row.filename;
      // Four rows end in trades.csv. Without this removal the second of them would be written as
      // "trades (2).csv" and fail its comparison.
      fs::remove(home / "Downloads" / row.written);
    }
  }
  EXPECT_TRUE(names_in(home / "Downloads").empty());
}

TEST_F(ExportFileTest, AnInvalidNameFailsWithoutReadingTheDatabase) {
  // With the lock held here, a command that read the setting would not reply at all.
  LockedDb held = lock_db(*state->db);
  EXPECT_EQ(save("..", "x"), "failed: Invalid filename");
}

TEST_F(ExportFileTest, NoSettingWritesTheBytesIntoDownloads) {
  // The byte order mark stands in a literal of its own because a hex escape takes every hex digit
  // that follows: joined to "date", the last escape would swallow the "d" and "a".
  const std::string content =
      "\xEF\xBB\xBF"
      "date,close\n2024-01-04,3450.5\n銘柄,トヨタ\n";
  EXPECT_EQ(save("report.csv", content), downloads() + "/report.csv");
  EXPECT_EQ(read_file(home / "Downloads" / "report.csv"), content);
  // Empty content is a valid export and leaves a file of zero bytes rather than a failure.
  EXPECT_EQ(save("empty.csv", ""), downloads() + "/empty.csv");
  EXPECT_EQ(fs::file_size(home / "Downloads" / "empty.csv"), 0u);
  EXPECT_EQ(names_in(home / "Downloads"), (std::set<std::string>{"empty.csv", "report.csv"})) << "no temporary left";
}

TEST_F(ExportFileTest, TheSettingAppliesOnlyWhenItNamesAFolder) {
  fs::create_directories(dir.path / "exports");
  write_file(dir.path / "plain-file", "not a folder");
  // The last row puts a NUL and "x" after the path of an existing folder. Cut at the NUL, as a C
  // call would read it, the setting would name exports and be accepted; the expected Downloads
  // shows that the whole value is judged.
  struct Row {
    std::string setting;
    std::string folder;  // where the file lands
  } rows[] = {
      {(dir.path / "exports").string(), fs::canonical(dir.path / "exports").string()},
      {"", downloads()},
      {(dir.path / "removed-later").string(), downloads()},
      {(dir.path / "plain-file").string(), downloads()},
      {(dir.path / "exports").string() + std::string(1, '\0') + "x", downloads()},
  };
  for (const Row& row : rows) {
    put("export_directory", row.setting);
    EXPECT_EQ(save("t.csv", "x"), row.folder + "/t.csv") << json_string(row.setting);
    fs::remove(fs::path(row.folder) / "t.csv");  // the next row's export finds the name free
  }
}

TEST_F(ExportFileTest, ALinkedExportFolderIsReportedByItsResolvedPath) {
  fs::create_directories(dir.path / "real" / "exports");
  fs::create_directory_symlink(dir.path / "real" / "exports", dir.path / "linked");
  put("export_directory", (dir.path / "linked").string());
  std::string resolved = fs::canonical(dir.path / "real" / "exports").string();
  EXPECT_EQ(save("trades.csv", "x"), resolved + "/trades.csv");
  EXPECT_EQ(read_file(dir.path / "real" / "exports" / "trades.csv"), "x");
}

TEST_F(ExportFileTest, AMissingDownloadsFolderFailsAndDocumentsIsNotTried) {
  fs::remove(home / "Downloads");
  fs::create_directories(home / "Documents");
  // The expected path is built from home without resolving it, since a folder that does not exist
  // has no canonical form.
  EXPECT_EQ(save("trades.csv", "x"), "failed: Failed to resolve export directory: " + (home / "Downloads").string() +
                                         ": No such file or directory")
      << "the folder and the reason are named";
  EXPECT_TRUE(names_in(home / "Documents").empty());
  EXPECT_TRUE(names_in(home).count("Downloads") == 0) << "nothing is created";
}

TEST_F(ExportFileTest, ASecondExportOfOneNameGoesBesideTheFirst) {
  // The equity curve's file is named by the day: two exports on one day share the name.
  EXPECT_EQ(save("equity_curve_2026-12-17.csv", "date,equity\n2024-01-04,1000000\n"),
            downloads() + "/equity_curve_2026-12-17.csv");
  // Numbering starts at 2, the unnumbered file counting as the first. The third export finds both
  // names taken and moves on to 3.
  EXPECT_EQ(save("equity_curve_2026-12-17.csv", "second\n"), downloads() + "/equity_curve_2026-12-17 (2).csv");
  // The folder part is dropped before a free name is looked for, so this request collides with the
  // two files above.
  EXPECT_EQ(save("reports/equity_curve_2026-12-17.csv", "third\n"), downloads() + "/equity_curve_2026-12-17 (3).csv");
  EXPECT_EQ(read_file(home / "Downloads" / "equity_curve_2026-12-17.csv"), "date,equity\n2024-01-04,1000000\n");
  EXPECT_EQ(read_file(home / "Downloads" / "equity_curve_2026-12-17 (2).csv"), "second\n");
  EXPECT_EQ(read_file(home / "Downloads" / "equity_curve_2026-12-17 (3).csv"), "third\n");
  // A name without an extension takes the number at its end.
  EXPECT_EQ(save("notes", "a"), downloads() + "/notes");
  EXPECT_EQ(save("notes", "b"), downloads() + "/notes (2)");
}

TEST_F(ExportFileTest, ALinkPlantedAtTheTargetIsNeitherFollowedNorReplaced) {
  write_file(dir.path / "elsewhere.txt", "precious");
  fs::create_symlink(dir.path / "elsewhere.txt", home / "Downloads" / "trades.csv");
  EXPECT_EQ(save("trades.csv", "export"), downloads() + "/trades (2).csv");
  EXPECT_EQ(read_file(dir.path / "elsewhere.txt"), "precious");
  // is_symlink examines the entry itself without following it, so a regular file put in the link's
  // place would fail here even if the contents looked right.
  EXPECT_TRUE(fs::is_symlink(home / "Downloads" / "trades.csv"));
  EXPECT_EQ(read_file(home / "Downloads" / "trades (2).csv"), "export");
}

TEST(NumberedExportName, BeforeTheExtension) {
  EXPECT_EQ(numbered_export_name("/d/trades.csv", 2), fs::path("/d/trades (2).csv"));
  // Only the last extension counts, so the number lands between ".tar" and ".gz". A leading dot,
  // as in ".hidden", starts no extension, and the number goes to the end.
  EXPECT_EQ(numbered_export_name("/d/a.tar.gz", 3), fs::path("/d/a.tar (3).gz"));
  EXPECT_EQ(numbered_export_name("/d/notes", 2), fs::path("/d/notes (2)"));
  EXPECT_EQ(numbered_export_name("/d/.hidden", 2), fs::path("/d/.hidden (2)"));
}

TEST_F(ExportFileTest, AWriteThatFailsLeavesNoTemporary) {
  // A file-size limit makes the kernel refuse the write part way, as a full disk would.
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
  // command can report.
  void (*previous_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  // Only the soft limit is lowered; an unprivileged process could not raise the hard limit again
  // afterwards. The content is 22 bytes, so a limit of 4 stops it part way.
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later because the limit covers the whole process, including any
  // report file the test runner writes. Limit and handler are put back before the first
  // expectation can print.
  const std::string outcome = save("trades.csv", "longer than four bytes");
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(outcome, "failed: Failed to save the export file: " + downloads() + ": File too large");
  EXPECT_TRUE(names_in(home / "Downloads").empty());
}

TEST_F(ExportFileTest, TheStartUpSweepRemovesOnlyWhatAGoneProcessLeft) {
  // A process that has ended: a child that exited at once, its pid not reused so soon.
  const pid_t gone = fork();
  // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, so the
  // child cannot repeat the test program's output or clean-up.
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, an ended child stays a zombie and its pid still exists, so it would
  // not yet count as gone.
  waitpid(gone, nullptr, 0);
  const fs::path downloads_folder = home / "Downloads";
  const std::string left = ".kelvatro-export-" + std::to_string(gone) + "-0-12345.tmp";
  // The parent process is still running and is not this one, so its file stands for another live
  // process's export and has to survive the sweep.
  const std::string running = ".kelvatro-export-" + std::to_string(getppid()) + "-0-1.tmp";
  write_file(downloads_folder / left, std::string(1000, 'x'));
  write_file(downloads_folder / running, "still being written");
  write_file(downloads_folder / "trades.csv", "a finished export");
  // It shares the prefix but not the rest of the pattern, so a sweep matching on the prefix alone
  // would wrongly delete it.
  write_file(downloads_folder / ".kelvatro-export-notes.txt", "not ours");
  fs::create_directories(dir.path / "chosen");
  write_file(dir.path / "chosen" / left, "x");
  put("export_directory", (dir.path / "chosen").string());

  sweep_export_temporaries(*state->db);
  EXPECT_EQ(names_in(downloads_folder), (std::set<std::string>{running, "trades.csv", ".kelvatro-export-notes.txt"}));
  EXPECT_TRUE(names_in(dir.path / "chosen").empty()) << "the folder the setting names is swept too";
}

TEST_F(ExportFileTest, FilesThatCannotBeWritten) {
  fs::create_directories(home / "Downloads" / "taken" / "inside");
  EXPECT_EQ(save("taken", "x"), downloads() + "/taken (2)") << "a folder has the name";
  EXPECT_TRUE(fs::is_directory(home / "Downloads" / "taken" / "inside"));
  // The name is joined as a std::string so that the NUL stays inside it. Cut there, the export
  // would succeed under the name "bad".
  EXPECT_EQ(save(std::string("bad") + '\0' + "name.csv", "x"),
            "failed: Failed to save the export file: " + downloads() + ": Invalid argument");
  // The name is 264 bytes long with its extension, over the usual limit of 255 bytes for one path
  // component.
  EXPECT_EQ(save(std::string(260, 'n') + ".csv", "x"),
            "failed: Failed to save the export file: " + downloads() + ": File name too long")
      << "the folder and the reason are named";
  EXPECT_EQ(names_in(home / "Downloads"), (std::set<std::string>{"taken", "taken (2)"})) << "no temporary left";
}

TEST_F(ExportFileTest, UserDirsFileNamesTheDownloadFolder) {
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Téléchargements");
  // The fixture's Downloads still exists, so a lookup that ignored this file would succeed in the
  // wrong folder; the path in the reply tells the two apart.
  write_file(home / ".config" / "user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  EXPECT_EQ(save("t.csv", "x"), fs::canonical(home / "Téléchargements").string() + "/t.csv");
}

TEST(UserDirsText, Entries) {
  const std::optional<fs::path> home = fs::path("/home/ann");
  // The last matching line wins, so "a" then "b" gives b. $HOME is expanded only when it is the
  // whole value or a slash follows, which rules out $HOMEWORK. The value must be quoted, closed,
  // and absolute once expanded.
  struct Row {
    std::string text;
    std::optional<std::string> folder;
  } rows[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "/home/ann/Downloads"},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/dl/\"  ", "/home/ann/dl"},
      {"XDG_DOWNLOAD_DIR=\"/srv/drop\"", "/srv/drop"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/ann"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/say \\\"hi\\\"\"", "/home/ann/say \"hi\""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"", "/home/ann/b"},
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEWORK\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/unquoted", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/unterminated", std::nullopt},
      {"# XDG_DOWNLOAD_DIR=\"$HOME/commented\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", std::nullopt},
  };
  for (const Row& row : rows) {
    auto folder = user_dir_from_text(row.text, "XDG_DOWNLOAD_DIR", home);
    // Compared as text because path equality goes by components and would let a doubled separator
    // pass.
    std::optional<std::string> seen;
    if (folder) seen = folder->string();
    EXPECT_EQ(seen, row.folder) << row.text;
  }
  // Without a home folder an entry relying on $HOME gives nothing, while an absolute one still
  // works.
  EXPECT_EQ(user_dir_from_text("XDG_DOWNLOAD_DIR=\"$HOME/dl\"", "XDG_DOWNLOAD_DIR", std::nullopt), std::nullopt);
  EXPECT_EQ(user_dir_from_text("XDG_DOWNLOAD_DIR=\"/abs\"", "XDG_DOWNLOAD_DIR", std::nullopt), fs::path("/abs"));
}

TEST(StandardFolders, XdgBaseFolderTakesOnlyAnAbsoluteValueElseTheFallbackInHome) {
  // A relative or empty value is treated like an unset one. The home folder matters only for the
  // fallback, so an absolute value works without it, and with neither there is no result.
  struct Row {
    const char* value;  // XDG_DATA_HOME; nullptr unsets it
    std::optional<fs::path> home;
    std::optional<std::string> folder;
  } rows[] = {
      {"/srv/data", fs::path("/home/ann"), "/srv/data"},
      {"/srv/data", std::nullopt, "/srv/data"},
      {"relative/data", fs::path("/home/ann"), "/home/ann/.local/share"},
      {"", fs::path("/home/ann"), "/home/ann/.local/share"},
      {nullptr, fs::path("/home/ann"), "/home/ann/.local/share"},
      {nullptr, std::nullopt, std::nullopt},
      {"relative/data", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    // Declared inside the loop, so each row's value is undone before the next row sets its own.
    ScopedEnv data_home("XDG_DATA_HOME", row.value);
    auto folder = xdg_base_folder("XDG_DATA_HOME", ".local/share", row.home);
    std::optional<std::string> seen;
    if (folder) seen = folder->string();
    EXPECT_EQ(seen, row.folder) << (row.value ? row.value : "(unset)");
  }
}

TEST(StandardFolders, HomeComesFromTheUserDatabaseWhenHomeIsUnsetOrEmpty) {
  passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would leave the list's type undeducible.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv unset_home("HOME", value);
    ScopedEnv unset_config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(find_home_folder(), fs::path(entry->pw_dir));
    StandardFolders folders = find_standard_folders();
    EXPECT_EQ(folders.home, fs::path(entry->pw_dir));
  }
}

TEST(ChooseExportFolder, FallbacksInOrderWithoutExistenceTests) {
  // None of these folders is expected to exist, so getting one back shows that the fallbacks are
  // returned unchecked. A setting is checked: the missing one is passed over, while "/" is taken
  // even with no standard folders at all.
  StandardFolders all{fs::path("/no/dl"), fs::path("/no/docs"), fs::path("/no/home")};
  EXPECT_EQ(choose_export_folder(std::nullopt, all), fs::path("/no/dl"));
  EXPECT_EQ(choose_export_folder(std::string("/definitely/missing"), all), fs::path("/no/dl"));
  EXPECT_EQ(choose_export_folder(std::nullopt, {std::nullopt, fs::path("/no/docs"), fs::path("/no/home")}),
            fs::path("/no/docs"));
  EXPECT_EQ(choose_export_folder(std::nullopt, {std::nullopt, std::nullopt, fs::path("/no/home")}),
            fs::path("/no/home"));
  EXPECT_EQ(choose_export_folder(std::nullopt, {}), std::nullopt);
  EXPECT_EQ(choose_export_folder(std::string("/"), {}), fs::path("/"));
}

TEST(Utf8Lossy, Replacements) {
  // A sequence cut short becomes one replacement character, so E6 97 gives a single EF BF BD,
  // while FF and FE, which can never start a sequence, give one each. The "(" after a lone C3 is
  // kept.
  struct Row {
    std::string in, out;
  } rows[] = {
      {"/home/ann/t.csv", "/home/ann/t.csv"},
      {"/h/\xC3\xA9.csv", "/h/\xC3\xA9.csv"},
      {"/h/\xFF.csv", "/h/\xEF\xBF\xBD.csv"},
      {"/h/\xE6\x97", "/h/\xEF\xBF\xBD"},
      {"\xC3(\xFF\xFE", "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) EXPECT_EQ(utf8_lossy(row.in), row.out) << json_string(row.in);
}

}  // namespace
}  // namespace kelvatro
