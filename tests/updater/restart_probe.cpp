// A stand-in for the application in the restart test: run with "version" it prints the version it
// was built as; run with "update MANIFEST_URL PUBKEY" it checks, downloads and installs the offered
// package over its own executable with the real updater steps, then restarts the way the desktop
// application does (restart_command with the install target recorded at start, and "version" as the
// argument) and exits with what the restarted program exits with. Its output is the restarted
// program's, so the test reads which version answered.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updater/updater.h"
#include "updater/updater_install.h"

extern char** environ;

namespace {

int update_and_restart(const char* endpoint, const char* public_key) {
  using namespace kelvatro::updater;
  UpdaterState state;
  state.settings.endpoint = endpoint;
  state.settings.public_key = public_key;
  state.settings.current_version = "1.0.0";
  state.settings.platform = "linux-x86_64";
  state.settings.url_policy = {.allow_loopback_http = true};
  // As both hosts do at start, before anything can have replaced the file.
  if (auto executable = running_executable()) state.settings.install_target = *executable;
  state.install = replace_target_step();

  auto checked = check_for_update(state);
  if (!checked || !*checked) {
    std::fprintf(stderr, "no update offered: %s\n", checked ? "null" : checked.error().c_str());
    return 2;
  }
  const std::int64_t rid = nlohmann::json::parse(**checked)["rid"].get<std::int64_t>();
  if (auto installed = download_and_install(state, rid); !installed) {
    std::fprintf(stderr, "%s\n", installed.error().c_str());
    return 3;
  }

  const std::vector<std::string> arguments = {"restart-probe", "version"};
  std::vector<std::string> command = restart_command(state.settings.install_target, arguments);
  std::vector<char*> argv;
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("restart");
    return 4;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 5;
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "version" && argc == 2) {
    std::printf("kelvatro 1.0.0\n");
    return 0;
  }
  if (mode == "update" && argc == 4) return update_and_restart(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s version | update MANIFEST_URL PUBKEY\n", argv[0]);
  return 1;
}
