// The desktop application's process entry: the shell assembled with its setup step and command
// handler, then run until the window closes.
#include "platform/shell_desktop.h"

// ---- TEMPORARY WIRING --------------------------------------------------------------------------
// Stands in for setup_app and command_dispatcher until they are plugged in here: no setup work, and
// a handler that answers health_check (with the reply of an empty database) and emit_test_event,
// which emits its argument object as the payload of the event "test:ping" and replies null, so the
// smoke page (and its screenshot test) can show an event arriving.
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
  return kelvatro::shell::run_desktop_shell({.setup = temporary_setup, .handler = temporary_handler}, argc, argv);
}
