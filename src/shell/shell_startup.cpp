// Start-up steps shared by the desktop window and the loopback test host.
#include "shell/shell_startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kelvatro::shell {

namespace {

struct ContextSlot {
  std::optional<config::AppContext> context;
};

// The body of the configuration thread. An exception is the "abnormal end": it must not escape the
// thread (that would terminate the process without our message), so the slot simply stays empty.
void* context_thread_body(void* raw) {
  auto* slot = static_cast<ContextSlot*>(raw);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    slot->context = config::build_app_context();
  } catch (...) {
    slot->context.reset();
  }
  return nullptr;
}

}  // namespace

void print_start_failure(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

void exit_start_failure(std::string_view message) {
  print_start_failure(message);
  std::exit(kStartFailureStatus);
}

std::string draw_invoke_key() {
  unsigned char bytes[16];
  if (getentropy(bytes, sizeof bytes) != 0) {
    exit_start_failure(std::string("failed to draw the invoke key from the system's random source: ") +
                       std::strerror(errno));
  }
  static const char* digits = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : bytes) {
    key += digits[byte >> 4];
    key += digits[byte & 15];
  }
  return key;
}

config::AppContext build_context_on_startup_thread() {
  ContextSlot slot;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread{};
  if (status == 0) status = pthread_create(&thread, &attributes, context_thread_body, &slot);
  pthread_attr_destroy(&attributes);
  if (status != 0) exit_start_failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(status));
  pthread_join(thread, nullptr);
  if (!slot.context) {
    exit_start_failure("error while running application: the generated application context failed during creation");
  }
  return std::move(*slot.context);
}

std::string start_refused_message(std::string_view reason) {
  return "error while running application: " + std::string(reason);
}

std::string fatal_setup_message(std::string_view setup_error) {
  return "error while running application: setup failed: " + std::string(setup_error);
}

}  // namespace kelvatro::shell
