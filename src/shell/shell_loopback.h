// The loopback test host: the same start-up, setup, command handler and assets as the desktop
// application, served over plain HTTP on 127.0.0.1 so a browser driven by the end-to-end tests can
// load the page. Never part of the desktop application.
#pragma once

#include "shell/shell_startup.h"

namespace kelvatro::shell {

struct LoopbackOptions {
  int port = 0;  // 0: any free port
};

// Binds 127.0.0.1:port, runs `assembly.setup`, prints
// "Kelvatro test host listening on http://127.0.0.1:PORT/#token=TOKEN" as the first line of standard
// output and serves until SIGINT or SIGTERM. Returns the exit status; a failed start exits with 101.
int run_loopback_shell(ShellAssembly assembly, LoopbackOptions options);

// Reads "--port N" from the command line; anything else is an error text.
std::expected<LoopbackOptions, std::string> parse_loopback_arguments(int argc, char** argv);

}  // namespace kelvatro::shell
