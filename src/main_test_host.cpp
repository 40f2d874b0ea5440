// The loopback test host's process entry: the same setup step and command handler as the desktop
// application, served on 127.0.0.1 for the end-to-end tests.
#include <cstdio>

#include "platform/shell_loopback.h"

// ---- TEMPORARY WIRING --------------------------------------------------------------------------
// Stands in for setup_app and command_dispatcher until they are plugged in here: no setup work, and
// a handler that answers health_check (with the reply of an empty database) and emit_test_event,
// which emits its argument object as the payload of the event "test:ping" and replies null, so the
// end-to-end tests can watch an event reach the page.
namespace {

std::expected<void, std::string> temporary_setup(const kelvatro::shell::SetupApp&) { return {}; }

bool temporary_handler(kelvatro::InvokeCall&& call) {
  if (call.command == "health_check") {
    call.reply({true, R"({"ok":true,"message":"Database ready with 0 tables"})"});
    return true;
  }
  if (call.command == "emit_test_event") {
    call.reply({true, "null"});
    call.app.emit("test:ping", call.payload);
    return true;
  }
  return false;
}

}  // namespace
// ---- END OF TEMPORARY WIRING -------------------------------------------------------------------

int main(int argc, char** argv) {
  auto options = kelvatro::shell::parse_loopback_arguments(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  return kelvatro::shell::run_loopback_shell({.setup = temporary_setup, .handler = temporary_handler}, *options);
}
