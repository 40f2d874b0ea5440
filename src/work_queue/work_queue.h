// The dispatcher's work queue: a fixed number of threads taking tasks from one queue in arrival order,
// started when the first task arrives. The dispatcher keeps five of them: its one command thread, its one
// write thread, its one import thread, the pool of the asynchronous commands, and the background work
// that outlives the call that started it (a backtest run after start_backtest has replied).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvatro {

using WorkTask = std::move_only_function<void()>;

// Create with make_work_queue; the members are the queue's own. Its threads hold the queue, so a queue
// let go with release_queue lives until its last thread has ended.
struct WorkQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<WorkTask> tasks;
  bool stopping = false;
  unsigned thread_count = 1;  // the threads started on first use
  std::vector<std::thread> threads;
  // The threads inside a task just now (a thread leaves this before it lets go of what its task
  // captured).
  std::vector<std::thread::id> busy;
  std::weak_ptr<WorkQueue> self;  // handed to each thread
};

// A queue of `thread_count` threads (at least one), none started yet.
std::shared_ptr<WorkQueue> make_work_queue(unsigned thread_count);

// Starts the queue's threads unless some run already. A thread that cannot be started ends the
// starting there and the threads already running are kept; throws (std::system_error) only when not
// one thread runs.
void start_queue(WorkQueue& queue);

// Queues `task` behind the ones already waiting, starting the threads on first use. Throws when no
// thread can be started or the task cannot be queued; the task is then not queued. A task must not
// throw: it catches its own failures.
void post_task(WorkQueue& queue, WorkTask task);

// Lets every accepted task finish, then ends the threads and waits for them. Called on one of the
// queue's own threads it cannot wait for itself, so the threads are let go instead.
void stop_queue(WorkQueue& queue);

// Lets go of the threads without waiting for a task: they run the accepted tasks, then end. For work
// that may outlast its owner, such as an engine run still going when the window closes. When no task
// waits, the threads outside a task end at once and are waited for, so that only a thread inside a task
// is still running after this returns (one ending while the program exits would race the libraries'
// exit-time cleanup of its thread state).
void release_queue(WorkQueue& queue);

}  // namespace kelvatro
