// The updater's check and its download and install against a loopback server, with a key pair made in
// the test: what the check replies for each manifest, and for each signature the reply and the install
// target's content afterwards (replaced byte for byte, or untouched with no staged file left).
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tests/support/small_disk.h"
#include "update_fixture.h"
#include "updater/updater.h"
#include "updater/updater_install.h"

namespace kelvatro::updater {
namespace {

using namespace testing;
using Json = nlohmann::json;

// Differs from every package served here, so comparing the target's content tells a replaced file
// from an untouched one.
constexpr std::string_view kOldExecutable = "old executable\n";

// 7919 is odd, so the products run through all 256 byte values before repeating: 0, 239, 222 and
// so on. The package therefore holds zero bytes and line ends, which a download treating it as
// text would spoil. Its 5000 bytes also lie just above the 4096-byte limit that a test below sets.
std::string package_bytes() {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7919) % 256);
  return bytes;
}

Json manifest_json(std::string_view version, const Json& platforms) {
  return Json{{"version", version},
              {"notes", "Faster imports"},
              {"pub_date", "2025-01-31T00:00:00Z"},
              {"platforms", platforms}};
}

// Each test gets a fresh fixture, hence a new server, key and state, and handles that start again
// at 1. The server is declared first and so destroyed last, after the state and the folder.
struct UpdaterTest : ::testing::Test {
  LoopbackServer server;
  SigningKey key = make_signing_key("KEY-ID-1");
  InstallFolder folder{kOldExecutable};
  UpdaterState state;

  // The server's port is already known here because members are constructed before this body runs.
  // The public key setting is the whole key file encoded in base64 once more, although the key
  // line inside that file is base64 already. The loopback allowance is needed because the server
  // speaks plain HTTP.
  UpdaterTest() {
    state.settings.endpoint = server.url("/latest.json");
    state.settings.public_key = base64(public_key_file(key));
    state.settings.current_version = "1.0.0";
    state.settings.platform = "linux-x86_64";
    state.settings.url_policy = {.allow_loopback_http = true};
    state.settings.install_target = folder.target;
    // Supplies the step that puts the downloaded file in place of the target; a state without one
    // refuses to install.
    state.install = replace_target_step();
  }

  // Serves a manifest offering `version` for linux-x86_64 with the package under /package.
  void offer(std::string_view version, const std::string& signature_text,
             const std::string& package = package_bytes()) {
    // Like the public key, the signature file travels as base64 of its full text. The entry for
    // the other platform has an address that cannot resolve and a signature that cannot be read,
    // so a test fails if the updater ever uses it.
    Json platforms = {{"linux-x86_64", {{"url", server.url("/package")}, {"signature", base64(signature_text)}}},
                      {"darwin-x86_64", {{"url", "https://example.invalid/p"}, {"signature", "x"}}}};
    // A later put() on the same path replaces the reply, so tests can call offer() first and then
    // spoil one of the two replies.
    server.put("/latest.json", {200, manifest_json(version, platforms).dump()});
    server.put("/package", {200, package});
  }

  // There are three outcomes: an error text when the check failed, an empty optional when there is
  // nothing to install, and otherwise the offer's metadata as JSON text. This is why the tests
  // dereference the result twice.
  std::expected<std::optional<std::string>, std::string> check() { return check_for_update(state); }

  // Checks, expecting an offer, and installs it.
  std::expected<void, std::string> check_and_install() {
    // The check has to come first, since the handle that download_and_install() needs exists only
    // in its reply. A failed or empty check is returned with a prefix of its own, so it cannot be
    // mistaken for a failure of the install.
    auto checked = check();
    if (!checked || !*checked) return std::unexpected("no update offered: " + (checked ? "null" : checked.error()));
    return download_and_install(state, Json::parse(**checked)["rid"].get<std::int64_t>());
  }
};

// ---- The check ---------------------------------------------------------------------------------------

TEST_F(UpdaterTest, NewerVersionIsOfferedWithTheMetadataThePageReads) {
  offer("1.0.1-beta.1",
        signature_file(key, package_bytes(), {.trusted_comment = "kelvatro 1.0.1-beta.1 linux-x86_64"}));
  auto checked = check();
  ASSERT_TRUE(checked && *checked) << (checked ? "null" : checked.error());
  Json metadata = Json::parse(**checked);
  // The expected rawJson is parsed from the text the server handed out, so the comparison is
  // between JSON values and does not depend on spacing or key order.
  Json manifest = Json::parse(server.replies["/latest.json"].body);
  // The handle is 1 because this is the first check on a fresh state. The second check below gets
  // 2 although the manifest has not changed.
  EXPECT_EQ(metadata, (Json{{"rid", 1},
                            {"version", "1.0.1-beta.1"},
                            {"currentVersion", "1.0.0"},
                            {"date", "2025-01-31T00:00:00Z"},
                            {"body", "Faster imports"},
                            {"rawJson", manifest}}));
  // Each check keeps its offer under a handle of its own.
  EXPECT_EQ(Json::parse(**check())["rid"], 2);
}

TEST_F(UpdaterTest, AbsentNotesAndDateAreAnEmptyBodyAndNull) {
  // The manifest leaves out both optional fields. Its signature is too short to be a signature
  // file, yet an offer is expected: the check needs the field to be there and leaves judging it to
  // the install.
  Json manifest = {{"version", "2.0.0"},
                   {"platforms", {{"linux-x86_64", {{"url", server.url("/p")}, {"signature", "c2ln"}}}}}};
  server.put("/latest.json", {200, manifest.dump()});
  auto checked = check();
  ASSERT_TRUE(checked && *checked);
  Json metadata = Json::parse(**checked);
  EXPECT_EQ(metadata["date"], nullptr);
  EXPECT_EQ(metadata["body"], "");
}

// The rows share one state and one path, and each puts its own reply before checking. An offer
// made in one row stays in the state, which does no harm because no row looks at the handle.
TEST_F(UpdaterTest, CheckRepliesByManifest) {
  const std::string url = server.url("/latest.json");
  Json linux_entry = {{"linux-x86_64", {{"url", server.url("/package")}, {"signature", "c2ln"}}}};
  Json other_only = {{"darwin-x86_64", {{"url", server.url("/package")}, {"signature", "c2ln"}}}};
  // The text is 2097152 bytes: an empty object followed by spaces, which is valid JSON. A check
  // without a size limit would therefore complain about the missing version, so the expected
  // message shows that the limit of 1048576 bytes acted first.
  std::string two_mib(2 << 20, ' ');
  two_mib.replace(0, 2, "{}");
  // [what, status, manifest text, expected: "offer", "null" or the failure text]
  const std::tuple<std::string, int, std::string, std::string> cases[] = {
      {"same version", 200, manifest_json("1.0.0", linux_entry).dump(), "null"},
      {"older version", 200, manifest_json("0.9.9", linux_entry).dump(), "null"},
      {"pre-release of the running version", 200, manifest_json("1.0.0-rc.1", linux_entry).dump(), "null"},
      {"pre-release of the next version", 200, manifest_json("1.0.1-beta.1", linux_entry).dump(), "offer"},
      {"build metadata only", 200, manifest_json("1.0.0+build.7", linux_entry).dump(), "null"},
      {"no entry for this platform", 200, manifest_json("1.0.1", other_only).dump(), "null"},
      {"no semantic version", 200, manifest_json("1.0", linux_entry).dump(),
       "Update check failed: version `1.0` from " + url + " is not a semantic version"},
      {"a leading v", 200, manifest_json("v1.0.1", linux_entry).dump(),
       "Update check failed: version `v1.0.1` from " + url + " is not a semantic version"},
      {"HTTP 500", 500, "", "Update check failed: HTTP 500 from " + url},
      {"broken JSON", 200, R"({"version": "1.0.1",)",
       "Update check failed: invalid manifest from " + url + ": EOF while parsing a value at line 1 column 20"},
      {"no version", 200, R"({"platforms": {}})",
       "Update check failed: invalid manifest from " + url + ": missing field `version`"},
      {"an array", 200, R"(["1.0.1", null, null, {}])",
       "Update check failed: invalid manifest from " + url +
           ": invalid type: sequence, expected struct UpdateManifest"},
      {"an entry without signature", 200,
       manifest_json("1.0.1", {{"linux-x86_64", {{"url", "https://x.invalid/p"}}}}).dump(),
       "Update check failed: invalid manifest from " + url + ": missing field `signature`"},
      {"a package over plain HTTP elsewhere", 200,
       manifest_json("1.0.1", {{"linux-x86_64", {{"url", "http://example.com/p"}, {"signature", "c2ln"}}}}).dump(),
       "Update check failed: http://example.com/p is not an HTTPS address"},
      {"a manifest of 2 MiB", 200, two_mib, "Update check failed: more than 1048576 bytes from " + url},
  };
  // The expected text also selects the kind of assertion: "offer" and "null" stand for the two
  // successes, and anything else is the exact failure. In the broken JSON row, column 20 is the
  // length of the served text, where the parser ran out of input.
  for (const auto& [what, status, text, expected] : cases) {
    SCOPED_TRACE(what);
    server.put("/latest.json", {status, text});
    auto checked = check();
    if (expected == "offer") {
      EXPECT_TRUE(checked && *checked) << (checked ? "null" : checked.error());
    } else if (expected == "null") {
      EXPECT_TRUE(checked && !*checked) << (checked ? **checked : checked.error());
    } else {
      // The placeholder makes an unexpected success show up as a plain text difference, without
      // reading an error that is not there.
      EXPECT_EQ(checked ? std::string("<no failure>") : checked.error(), expected);
    }
  }
}

TEST_F(UpdaterTest, OnlyHttpsAddressesAndPlainHttpToLoopbackInTestBuildsAreFetched) {
  // The version offered equals the running one, so "null" means that the manifest was fetched and
  // read. A refused address gives an error instead.
  server.put("/latest.json", {200, manifest_json("1.0.0", Json::object()).dump()});
  // This redirect leads to the same server under the name localhost. It must still be refused,
  // which shows that the address rule is applied to redirect targets as well as to the endpoint,
  // and that it goes by the written host.
  server.put("/to-localhost", {302, "", "http://localhost:" + std::to_string(server.port) + "/latest.json"});
  server.put("/to-loopback", {301, "", server.url("/latest.json")});
  // Builds a chain from /hop0 to /hop6 in which the first six paths redirect. Starting at /hop0
  // takes six redirects, so the check gives up at /hop5 after following five.
  for (int i = 0; i < 6; ++i) {
    server.put("/hop" + std::to_string(i), {307, "", server.url("/hop" + std::to_string(i + 1))});
  }
  server.put("/hop6", {200, manifest_json("1.0.0", Json::object()).dump()});
  // Enters the chain at /hop2, which makes exactly five redirects to /hop6: this one and those
  // from /hop2, /hop3, /hop4 and /hop5. Together with the /hop0 row it pins the limit from both
  // sides.
  server.put("/hop1-only", {307, "", server.url("/hop2")});
  // [endpoint, loopback HTTP allowed, expected: "null" or the failure text]
  const std::tuple<std::string, bool, std::string> cases[] = {
      {server.url("/latest.json"), true, "null"},
      {server.url("/latest.json"), false,
       "Update check failed: " + server.url("/latest.json") + " is not an HTTPS address"},
      {"http://example.com/latest.json", true,
       "Update check failed: http://example.com/latest.json is not an HTTPS address"},
      {"http://127.0.0.2/latest.json", true,
       "Update check failed: http://127.0.0.2/latest.json is not an HTTPS address"},
      {"ftp://127.0.0.1/latest.json", true, "Update check failed: ftp://127.0.0.1/latest.json is not an HTTPS address"},
      {"latest.json", true, "Update check failed: latest.json is not a valid address"},
      {server.url("/to-loopback"), true, "null"},
      {server.url("/to-localhost"), true,
       "Update check failed: http://localhost:" + std::to_string(server.port) + "/latest.json is not an HTTPS address"},
      {server.url("/hop1-only"), true, "null"},  // five redirects are followed
      {server.url("/hop0"), true, "Update check failed: more than 5 redirects from " + server.url("/hop5")},
  };
  // Both settings are assigned in every row, so the one row that forbids loopback HTTP does not
  // affect those after it.
  for (const auto& [endpoint, loopback_http, expected] : cases) {
    SCOPED_TRACE(endpoint);
    state.settings.endpoint = endpoint;
    state.settings.url_policy.allow_loopback_http = loopback_http;
    auto checked = check();
    if (expected == "null") {
      EXPECT_TRUE(checked && !*checked) << (checked ? **checked : checked.error());
    } else {
      EXPECT_EQ(checked ? std::string("<no failure>") : checked.error(), expected);
    }
  }
}

TEST_F(UpdaterTest, AnHttpsServerIsBelievedOnlyWithACertificateTheSystemTrusts) {
  SelfSignedServer https;
  state.settings.endpoint = "https://127.0.0.1:" + std::to_string(https.port) + "/latest.json";
  auto checked = check();
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().starts_with("Update check failed: SSL certificate problem: self-signed certificate"))
      << checked.error();
}

TEST_F(UpdaterTest, AServerThatNeverAnswersIsGivenUpAtTheTimeLimit) {
  SilentListener silent;
  std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/latest.json";
  state.settings.endpoint = url;
  // The connection itself succeeds, so a limit on connecting alone would not end the wait; the
  // limit on the whole transfer must.
  state.settings.manifest_limits.total_timeout = std::chrono::milliseconds(300);
  auto started = std::chrono::steady_clock::now();
  auto checked = check();
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(checked);
  // Only the start and the end of the message are compared, because the time in between varies
  // from run to run.
  EXPECT_TRUE(checked.error().starts_with("Update check failed: Operation timed out after ")) << checked.error();
  EXPECT_TRUE(checked.error().ends_with(" from " + url)) << checked.error();
  // Five seconds leaves a slow machine plenty of room above the 300 ms limit, while still failing
  // if the shortened limit were ignored for a much longer one.
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// ---- Download and install -------------------------------------------------------------------------

TEST_F(UpdaterTest, InstallRepliesBySignatureAndLeavesTheTargetAccordingly) {
  const std::string package = package_bytes();
  // One flipped bit leaves the length unchanged, so nothing but verifying the content can notice
  // the difference.
  std::string tampered = package;
  tampered[1234] ^= 1;
  // A different key pair under the same id. It passes a comparison of ids, so only the signature
  // arithmetic can tell it from the trusted key.
  const SigningKey same_id = make_signing_key("KEY-ID-1");
  const std::string sound = "kelvatro 1.0.1 linux-x86_64";
  std::string garbled = signature_file(key, package, {.trusted_comment = sound});
  // Overwrites three characters within the second line, the signature, with ones outside the
  // base64 alphabet. The file keeps its length and its four lines, so the fault lies in decoding
  // that line.
  garbled.replace(garbled.find('\n') + 5, 3, "!!!");
  // All refusals share one text, so the reply alone does not say which rule was broken; the trace
  // with the row's name does.
  const std::string refused(kSignatureFailure);

  struct Case {
    std::string what;
    std::string signature;
    std::string served;    // the package the server hands out
    std::string expected;  // "" for success
  };
  // Several rows carry signatures that are cryptographically sound and are refused for what they
  // say: the legacy form, an older version, another platform, or a comment naming neither. In the
  // row with the tampered comment the text shown matches the offer, but the signed one names
  // 1.0.0, so only the global signature gives it away.
  const Case cases[] = {
      {"prehashed", signature_file(key, package, {.trusted_comment = sound}), package, ""},
      {"the legacy form over the whole file",
       signature_file(key, package, {.algorithm = "Ed", .trusted_comment = sound}), package, refused},
      {"a replayed older package", signature_file(key, package, {.trusted_comment = "kelvatro 1.0.0 linux-x86_64"}),
       package, refused},
      {"another platform's package", signature_file(key, package, {.trusted_comment = "kelvatro 1.0.1 darwin-x86_64"}),
       package, refused},
      {"minisign's default comment",
       signature_file(key, package, {.trusted_comment = "timestamp:1738281600\tfile:kelvatro"}), package, refused},
      {"a tampered package byte", signature_file(key, package, {.trusted_comment = sound}), tampered, refused},
      {"a wrong key id", signature_file(key, package, {.key_id = "WRONG-ID", .trusted_comment = sound}), package,
       refused},
      {"another key's signature under the right key id",
       signature_file(key, package, {.trusted_comment = sound, .content_signer = &same_id}), package, refused},
      {"a tampered trusted comment",
       signature_file(key, package, {.trusted_comment = "kelvatro 1.0.0 linux-x86_64", .shown_comment = sound}),
       package, refused},
      {"a garbled signature line", garbled, package, refused},
      {"an unknown algorithm", signature_file(key, package, {.algorithm = "Ex", .trusted_comment = sound}), package,
       refused},
      {"a signature that is no base64", "not base64!", package, refused},
  };
  // Every row installs into a folder of its own, because a successful row replaces the target and
  // would spoil the untouched-content check of the rows after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallFolder target{kOldExecutable};
    state.settings.install_target = target.target;
    offer("1.0.1", c.signature, c.served);
    auto installed = check_and_install();
    if (c.expected.empty()) {
      EXPECT_TRUE(installed) << installed.error();
      EXPECT_EQ(target.target_content(), package);
      // The new file must be executable like the old one, or the program could not be started
      // after the update.
      EXPECT_EQ(std::filesystem::status(target.target).permissions(), std::filesystem::perms(0755));
    } else {
      EXPECT_EQ(installed ? std::string("<installed>") : installed.error(), c.expected);
      EXPECT_EQ(target.target_content(), kOldExecutable);
    }
    // The listing covers the whole folder, so a staged file left behind under any name fails the
    // row, whether it succeeded or was refused.
    EXPECT_EQ(target.entries(), std::vector<std::string>{"kelvatro"});  // no staged file left
  }
}

TEST_F(UpdaterTest, SignaturesMadeByTheMinisignToolVerify) {
  std::filesystem::path fixtures = std::filesystem::path(KELVATRO_SOURCE_DIR) / "tests/updater/fixtures";
  auto read = [&](const char* name) {
    std::ifstream in(fixtures / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The key and signatures here come from files in the source tree, so a misunderstanding of the
  // format shared by the parser and the test's own writer would show up.
  std::optional<MinisignPublicKey> tool_key = parse_minisign_public_key(read("minisign.pub"));
  ASSERT_TRUE(tool_key);
  InstallFolder changed{"Kelvatro 1.0.1 package fixturE\n"};
  // The legacy signature passes these lower-level functions, while download_and_install() refuses
  // that form in the test above. The refusal is thus a rule of the install and not a limit of the
  // parser or the verification.
  for (const char* name : {"package.bin.minisig", "package.bin.legacy.minisig"}) {
    SCOPED_TRACE(name);
    std::optional<MinisignSignature> signature = parse_minisign_signature(read(name));
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->trusted_comment, "kelvatro 1.0.1 linux-x86_64");
    EXPECT_TRUE(signature_is_from_key(*tool_key, *signature));
    EXPECT_TRUE(signature_covers_file(*tool_key, *signature, fixtures / "package.bin"));
    // The same signature must fail on a file with other content, which rules out a check that
    // never looks at the file.
    EXPECT_FALSE(signature_covers_file(*tool_key, *signature, changed.target));
  }
}

TEST_F(UpdaterTest, DownloadFailuresLeaveTheTargetAndNoStagedFile) {
  const std::string sound = "kelvatro 1.0.1 linux-x86_64";
  offer("1.0.1", signature_file(key, package_bytes(), {.trusted_comment = sound}));
  // Must follow offer(), which would otherwise put the good package back. The manifest stays
  // valid, so the failure comes from the download alone.
  server.put("/package", {404, "gone"});
  EXPECT_EQ(check_and_install().error(), "Update download failed: HTTP 404 from " + server.url("/package"));

  // Restores the 200 reply, so that the second failure can only be the size limit: the package has
  // 5000 bytes and the limit becomes 4096.
  offer("1.0.1", signature_file(key, package_bytes(), {.trusted_comment = sound}));
  state.settings.package_limits.max_bytes = 4096;
  EXPECT_EQ(check_and_install().error(), "Update download failed: more than 4096 bytes from " + server.url("/package"));

  EXPECT_EQ(folder.target_content(), kOldExecutable);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"kelvatro"});
}

// The standard output of `command` run by the shell.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<not started>";
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // The number is the raw wait status that pclose() returns, so an exit code of 1 appears as 256.
  // Appending it makes a command that printed the right text but then failed differ from the
  // expected output.
  if (status != 0) out += "<exit status " + std::to_string(status) + ">";
  return out;
}

TEST_F(UpdaterTest, TheRestartAfterAnInstallRunsTheInstalledProgram) {
  // The stand-in application, in place of the install target, installs the package over itself and
  // restarts; what it prints is what the restarted program printed.
  std::filesystem::copy_file(KELVATRO_RESTART_PROBE, folder.target, std::filesystem::copy_options::overwrite_existing);
  const std::string package = "#!/bin/sh\necho kelvatro 1.0.1\n";
  offer("1.0.1", signature_file(key, package, {.trusted_comment = "kelvatro 1.0.1 linux-x86_64"}), package);
  const std::string program = folder.target.string();
  EXPECT_EQ(output_of(program + " version"), "kelvatro 1.0.0\n");
  EXPECT_EQ(output_of(program + " update " + server.url("/latest.json") + " " + state.settings.public_key),
            "kelvatro 1.0.1\n");
  EXPECT_EQ(folder.target_content(), package);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"kelvatro"});
}

TEST_F(UpdaterTest, AbandonedDownloadsAreRemovedAndOnesUnderWayKept) {
  const std::filesystem::path& dir = folder.folder;
  // Two of these should go, those ending in a1B2c3 and zzzzzz after ".kelvatro.update-". The
  // others miss the pattern: five or seven characters instead of six, another program's name, or
  // no leading dot.
  for (const char* name : {".kelvatro.update-a1B2c3", ".kelvatro.update-zzzzzz", ".kelvatro.update-short",
                           ".kelvatro.update-toolong", ".other.update-a1B2c3", "kelvatro.update-a1B2c3", "notes"}) {
    std::ofstream(dir / name) << "partial package";
  }
  // The folder and the link both have six-character endings, so their names match; they are kept
  // because they are not regular files.
  std::filesystem::create_directory(dir / ".kelvatro.update-folder");
  std::filesystem::create_symlink(dir / "notes", dir / ".kelvatro.update-linked");
  auto live = create_staged_file(folder.target);  // a download under way
  ASSERT_TRUE(live) << live.error();
  ASSERT_TRUE(append_to_staged_file(*live, std::string_view("first bytes")));
  // Everything made so far is dated back a minute, so that being recent no longer protects it. The
  // live file then survives only because its download still has it open.
  const auto a_minute_ago = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Links are passed over because setting the time follows the link and would change its target
    // instead.
    if (!entry.is_symlink()) std::filesystem::last_write_time(entry.path(), a_minute_ago);
  }
  // Created after the loop so that it keeps its current time. Its name matches and nobody holds it
  // open, which leaves its age as the only reason to keep it.
  std::ofstream(dir / ".kelvatro.update-Fresh1") << "just made, its lock perhaps not yet taken";

  remove_abandoned_staged_files(folder.target);

  // Directory order is unspecified and the live file's name is not known beforehand, so both lists
  // are sorted before they are compared.
  std::vector<std::string> left = folder.entries();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {".kelvatro.update-Fresh1",  ".kelvatro.update-folder",
                                       ".kelvatro.update-linked",  ".kelvatro.update-short",
                                       ".kelvatro.update-toolong", ".other.update-a1B2c3",
                                       live->path.filename(),      "kelvatro",
                                       "kelvatro.update-a1B2c3",   "notes"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // Once its download has ended, a left-over file goes too.
  const std::filesystem::path ended = live->path;
  ::close(live->fd);
  // Closing the descriptor is all that has changed since the first clean-up: the file still has
  // its minute-old time. Its path was copied beforehand so that it can be looked up afterwards.
  remove_abandoned_staged_files(folder.target);
  EXPECT_FALSE(std::filesystem::exists(ended));
}

TEST_F(UpdaterTest, ADiskWithoutRoomForThePackageIsNamedAndLeavesNoPartOfIt) {
  const std::filesystem::path small = folder.folder / "small";
  std::filesystem::create_directory(small);
  // Mounting needs rights that a test run may lack, in which case the test is skipped. The target
  // is written only after the mount, because files placed in the folder earlier would be hidden
  // beneath it.
  if (!kelvatro::testing::mount_small_disk(small, 256 * 1024)) GTEST_SKIP() << "this process may not mount a tmpfs";
  std::ofstream(small / "kelvatro") << kOldExecutable;
  state.settings.install_target = small / "kelvatro";
  std::string package;
  // The package is 1048576 bytes, four times the 262144 of the disk, so writing runs out of room
  // partway, after some of the file has been stored.
  for (int i = 0; i < (1 << 20); ++i) package += static_cast<char>((i * 131) % 251);
  offer("1.0.1", signature_file(key, package, {.trusted_comment = "kelvatro 1.0.1 linux-x86_64"}), package);
  auto installed = check_and_install();
  EXPECT_EQ(installed ? std::string("<installed>") : installed.error(),
            "Update download failed: The disk is full: free some space, then try again");
  std::vector<std::string> left;
  // The small disk is listed by hand because the fixture's entries() reads the folder above it. A
  // partly written staged file would show up here.
  for (const auto& entry : std::filesystem::directory_iterator(small)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"kelvatro"});
  // Must happen before the fixture is torn down, since a folder cannot be removed while something
  // is mounted on it. The checks above use EXPECT rather than ASSERT, so a failed comparison still
  // reaches this line.
  kelvatro::testing::unmount_small_disk(small);
}

TEST_F(UpdaterTest, AnUnknownHandleIsRefused) {
  // No check has run on this state, so it holds no offers at all and any handle is unknown.
  EXPECT_EQ(download_and_install(state, 99).error(), "Update with rid 99 not found");
}

TEST_F(UpdaterTest, WithoutAnInstallStepNothingIsDownloaded) {
  offer("1.0.1", signature_file(key, package_bytes(), {.trusted_comment = "kelvatro 1.0.1 linux-x86_64"}));
  // The check does not depend on the install step and still makes its offer; the refusal comes
  // from download_and_install().
  state.install = nullptr;
  EXPECT_EQ(check_and_install().error(), "Installing updates is not supported on this platform");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"kelvatro"});
}

// Root may write anywhere; for the unwritable folder this thread gives up that right while it installs.
struct WithoutOverridingFilePermissions {
  // This version of the capability interface spreads the flags over two data structs, hence the
  // arrays of two. The process id 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved[2]{};
  WithoutOverridingFilePermissions() {
    syscall(SYS_capget, &header, saved);
    __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
    // Only the effective set is lowered. The right stays in the permitted set, which is what
    // allows the destructor to raise it again. Where the thread did not have it, clearing the bit
    // changes nothing.
    lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    syscall(SYS_capset, &header, lowered);
  }
  ~WithoutOverridingFilePermissions() { syscall(SYS_capset, &header, saved); }
};

TEST_F(UpdaterTest, AnUnwritableFolderIsRefusedWithNothingChanged) {
  offer("1.0.1", signature_file(key, package_bytes(), {.trusted_comment = "kelvatro 1.0.1 linux-x86_64"}));
  // The folder stays readable and searchable, so the target can still be opened and listed below,
  // but no new file can be created in it. The fixture's destructor gives the owner's rights back
  // before removing it.
  std::filesystem::permissions(folder.folder, std::filesystem::perms(0555));
  // Declared outside the block so that the result outlives it. The right is restored as the block
  // ends, before the checks and the clean-up run.
  std::expected<void, std::string> installed;
  {
    WithoutOverridingFilePermissions lowered;
    installed = check_and_install();
  }
  EXPECT_EQ(installed ? std::string("<installed>") : installed.error(),
            "Update install failed: cannot create a file in " + folder.folder.string() + ": Permission denied");
  EXPECT_EQ(folder.target_content(), kOldExecutable);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"kelvatro"});
}

}  // namespace
}  // namespace kelvatro::updater
