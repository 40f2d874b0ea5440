// The desktop application's process entry: the shell assembled with its setup step and the command
// dispatcher, then run until the window closes.
#include "app/heap_trimmer.h"
#include "app/setup.h"
#include "shell/shell_desktop.h"

int main(int argc, char** argv) {
  kelvatro::tune_memory_allocator();
  return kelvatro::shell::run_desktop_shell(kelvatro::assemble_application(), argc, argv);
}
