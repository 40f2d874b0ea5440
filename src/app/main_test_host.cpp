// The loopback test host's process entry: the same setup step and command dispatcher as the desktop
// application, served on 127.0.0.1 for the end-to-end tests.
#include <cstdio>

#include "app/heap_trimmer.h"
#include "app/setup.h"
#include "shell/shell_loopback.h"

namespace {

// One command only this host knows: it emits its argument object as the event "test:ping" and replies
// null, so the end-to-end tests can watch an event reach a listener without starting a backtest. The
// desktop application has no such command.
kelvatro::CommandHandler with_test_event_command(kelvatro::CommandHandler dispatcher) {
  return [dispatcher = std::move(dispatcher)](kelvatro::InvokeCall&& call) {
    if (call.command != "emit_test_event") return dispatcher(std::move(call));
    call.reply({true, "null"});
    call.app.emit("test:ping", call.payload);
    return true;
  };
}

}  // namespace

int main(int argc, char** argv) {
  auto options = kelvatro::shell::parse_loopback_arguments(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  kelvatro::tune_memory_allocator();
  kelvatro::shell::ShellAssembly assembly = kelvatro::assemble_application();
  assembly.handler = with_test_event_command(std::move(assembly.handler));
  return kelvatro::shell::run_loopback_shell(std::move(assembly), *options);
}
