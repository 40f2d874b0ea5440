// The desktop host on Linux: one GTK 3 window with a WebKitGTK web view showing the embedded interface
// from the custom scheme app://localhost, the command bridge on the custom scheme ipc://localhost, and
// events evaluated into the page. It never opens a network port.
#pragma once

#include "shell/shell_startup.h"

namespace kelvatro::shell {

// The process entry of the desktop application: draws the invoke key, builds the configuration on its
// start-up thread, builds the window, runs `assembly.setup`, then runs the event loop until the window
// closes. Returns the exit status (0); every failed start ends the process with status 101.
int run_desktop_shell(ShellAssembly assembly, int argc, char** argv);

}  // namespace kelvatro::shell
