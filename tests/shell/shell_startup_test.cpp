// Start-up shared by both hosts: the invoke key, the configuration thread, the data folder rule, the
// test host's arguments, and a failing setup step ending the process with status 101 and the shell's
// fatal setup message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>

#include "shell/shell_assets.h"
#include "shell/shell_loopback.h"
#include "shell/shell_paths.h"

namespace kelvatro::shell {
namespace {

// Sets (or unsets, with nullopt) an environment variable for one scope.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> previous;
  ScopedEnv(std::string n, std::optional<std::string> value) : name(std::move(n)) {
    if (const char* old = std::getenv(name.c_str())) previous = old;
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  ~ScopedEnv() {
    if (previous)
      setenv(name.c_str(), previous->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(InvokeKey, ThirtyTwoHexDigitsFreshEachRun) {
  std::string first = draw_invoke_key();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  EXPECT_NE(first, draw_invoke_key());
}

TEST(ContextThread, ReturnsTheCompleteConfiguration) {
  config::AppContext context = build_context_on_startup_thread();
  EXPECT_EQ(context.identity.version, "1.0.0");
  ASSERT_NE(context.assets, nullptr);
  // The entry document, the style sheet and the scripts, each script with its hash.
  ASSERT_GT(context.assets->entries.size(), 3u);
  EXPECT_EQ(context.assets->entries[0].path, "/index.html");
  EXPECT_EQ(context.assets->entries.size(), context.assets->global_hashes.size() + 2);
}

TEST(AppDataDir, XdgRule) {
  ScopedEnv home("HOME", "/home/tester");
  // [XDG_DATA_HOME, folder]
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"/tmp/data", "/tmp/data/jp.vestoria.kelvatro"},
      {std::nullopt, "/home/tester/.local/share/jp.vestoria.kelvatro"},
      {"", "/home/tester/.local/share/jp.vestoria.kelvatro"},
      {"relative/data", "/home/tester/.local/share/jp.vestoria.kelvatro"},  // relative values are ignored
  };
  for (const auto& [xdg, folder] : cases) {
    ScopedEnv data("XDG_DATA_HOME", xdg);
    auto resolved = resolve_app_data_dir("jp.vestoria.kelvatro");
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->string(), folder) << xdg.value_or("<unset>");
  }
}

TEST(PageServing, EntryDocumentOutsideAssetsAndExactAssets) {
  config::AppContext context = build_context_on_startup_thread();
  // The entry script and a chunk fetched later (the table's last entry).
  std::string script(context.assets->entries[1].path);
  std::string chunk(context.assets->entries.back().path);
  // [path, status, content type, cache control]: an asset is named by its content and cached for
  // good; the entry document that names the assets is revalidated on every load.
  const std::string_view immutable = "public, max-age=31536000, immutable";
  const std::tuple<std::string, int, std::string_view, std::string_view> cases[] = {
      {"/", 200, "text/html; charset=utf-8", "no-cache"},
      {"/backtest/7", 200, "text/html; charset=utf-8", "no-cache"},
      {"/settings", 200, "text/html; charset=utf-8", "no-cache"},
      {"/favicon.ico", 200, "text/html; charset=utf-8", "no-cache"},
      {script, 200, "text/javascript; charset=utf-8", immutable},
      {chunk, 200, "text/javascript; charset=utf-8", immutable},
      {"/assets/index-00000000.js", 404, "text/plain; charset=utf-8", "no-store"},
      {"/assets/", 404, "text/plain; charset=utf-8", "no-store"},
  };
  for (const auto& [path, status, type, cache] : cases) {
    PageResponse page = serve_page(context, path, context.csp);
    EXPECT_EQ(page.status, status) << path;
    EXPECT_EQ(page.content_type, type) << path;
    EXPECT_EQ(page.cache_control, cache) << path;
    EXPECT_TRUE(page.csp.starts_with("default-src 'self'; script-src 'self' 'sha256-")) << path << ": " << page.csp;
  }
  EXPECT_EQ(serve_page(context, "/deep/route", context.csp).body, config::read_asset(*context.assets, "/index.html"));
}

TEST(LoopbackArguments, Port) {
  auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "kelvatro-test-host");
    return parse_loopback_arguments(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  };
  EXPECT_EQ(parse({})->port, 0);
  EXPECT_EQ(parse({"--port", "0"})->port, 0);
  EXPECT_EQ(parse({"--port", "8080"})->port, 8080);
  for (auto bad : {std::vector<const char*>{"--port"},
                   {"--port", "x"},
                   {"--port", "70000"},
                   {"--port", "-1"},
                   {"--port", "80x"},
                   {"--host", "0.0.0.0"}}) {
    EXPECT_FALSE(parse(bad).has_value()) << bad.size();
  }
}

TEST(StartFailureDeathTest, FailingSetupEndsWith101AndTheFatalSetupMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ShellAssembly assembly{
      .setup = [](const SetupApp&) -> std::expected<void, std::string> {
        return std::unexpected("Failed to open database: Encryption error: Encryption key rejected by database");
      },
      .handler = nullptr,
  };
  EXPECT_EXIT(run_loopback_shell(assembly, LoopbackOptions{}), testing::ExitedWithCode(101),
              "setup failed: Failed to open database: Encryption error: Encryption key rejected by database");
}

TEST(StartFailureDeathTest, SetupSeesTheConfigurationAndTheDataFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnv data("XDG_DATA_HOME", "/tmp/kelvatro-setup-check");
  ShellAssembly assembly{
      .setup = [](const SetupApp& app) -> std::expected<void, std::string> {
        auto folder = app.resolve_app_data_dir();
        return std::unexpected(app.context->identity.identifier + " at " + folder.value().string());
      },
      .handler = nullptr,
  };
  EXPECT_EXIT(run_loopback_shell(assembly, LoopbackOptions{}), testing::ExitedWithCode(101),
              "jp.vestoria.kelvatro at /tmp/kelvatro-setup-check/jp.vestoria.kelvatro");
}

}  // namespace
}  // namespace kelvatro::shell
