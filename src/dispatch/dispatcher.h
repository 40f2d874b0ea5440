// command_dispatcher: the one way the page reaches the native side. It recognises a command by its exact
// name in the table joined from every area's rows, and runs it: the synchronous commands (the reads)
// one at a time, in arrival order, on one command thread of its own; the writes the same way on a
// write thread of their own, so that a write waiting for the write lock never holds up a read; the
// imports the same way on an import thread of their own, so that the imports queued behind the one
// storing never hold up a write; the asynchronous ones on a small worker pool; and the background work
// the commands hand on (backtest runs) on threads of its own.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "commands/command.h"
#include "commands/command_rows.h"
#include "core/invoke.h"
#include "work_queue/work_queue.h"

namespace kelvatro {

// The shell's command handler over the shared state the setup step fills in (before the first call
// arrives). It returns false for a name that is not registered, without looking at the payload, and
// true otherwise: the call has then been queued, and its reply comes from a dispatcher thread. The
// handler never runs a command on the caller's thread and never waits for one.
//
// The handler and its copies share one command thread, one write thread, one import thread, one pool
// and one background queue; when the last copy goes, the calls already accepted are finished first,
// while background work is let go without waiting for it.
CommandHandler make_command_dispatcher(std::shared_ptr<const ManagedState> state);

// The same over a table of its own (tests, and tools that serve a subset). A name listed twice keeps
// its first row.
CommandHandler make_command_dispatcher(std::shared_ptr<const ManagedState> state, std::vector<CommandRow> rows);

// Runs one call's body to its reply on the calling thread: splits the payload, runs the body, turns the
// outcome into the reply (a failure as a JSON string) and settles the call. Catches whatever a body
// throws (replied as "Command {} failed unexpectedly" and reported to the error reporter, if any).
// `background` is the queue the body may hand longer work to (CommandCall::background). The dispatcher
// threads call this; exposed for tests and benchmarks.
void run_command(const CommandRow& row, const ManagedState& state, InvokeCall call, WorkQueue* background = nullptr);

}  // namespace kelvatro
