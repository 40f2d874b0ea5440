// The dispatcher's work queue: the threads' loop, the start on first use, and the two ways to end.
#include "work_queue/work_queue.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kelvatro {

namespace {

void serve_queue(std::shared_ptr<WorkQueue> queue) {
  std::unique_lock lock(queue->mutex);
  while (true) {
    queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
    if (queue->tasks.empty()) return;  // stopping, and every accepted task has run
    WorkTask task = std::move(queue->tasks.front());
    queue->tasks.pop_front();
    const std::thread::id self = std::this_thread::get_id();
    queue->busy.push_back(self);
    lock.unlock();
    task();
    lock.lock();
    std::erase(queue->busy, self);
    lock.unlock();
    task = nullptr;  // whatever the task captured goes before the next one starts
    lock.lock();
  }
}

// Caller holds the queue's lock.
void start_threads(WorkQueue& queue) {
  if (!queue.threads.empty()) return;
  std::shared_ptr<WorkQueue> owner = queue.self.lock();
  if (!owner) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "work queue not shared");
  queue.threads.reserve(queue.thread_count);
  for (unsigned i = 0; i < queue.thread_count; ++i) {
    try {
      queue.threads.emplace_back(serve_queue, owner);
    } catch (...) {
      if (queue.threads.empty()) throw;
      break;
    }
  }
}

bool on_queue_thread(const WorkQueue& queue) {
  return std::any_of(queue.threads.begin(), queue.threads.end(),
                     [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
}

// Marks the queue stopping and hands back its threads, so that they are joined or detached without
// the lock: a thread finishing its last task takes the lock once more on its way out.
std::vector<std::thread> take_threads_stopping(WorkQueue& queue) {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(queue.mutex);
    queue.stopping = true;
    threads = std::move(queue.threads);
    queue.threads.clear();
  }
  queue.wake.notify_all();
  return threads;
}

}  // namespace

std::shared_ptr<WorkQueue> make_work_queue(unsigned thread_count) {
  auto queue = std::make_shared<WorkQueue>();
  queue->thread_count = std::max(thread_count, 1u);
  queue->self = queue;
  return queue;
}

void start_queue(WorkQueue& queue) {
  std::lock_guard lock(queue.mutex);
  start_threads(queue);
}

void post_task(WorkQueue& queue, WorkTask task) {
  {
    std::lock_guard lock(queue.mutex);
    start_threads(queue);
    queue.tasks.push_back(std::move(task));
  }
  queue.wake.notify_one();
}

void stop_queue(WorkQueue& queue) {
  const bool own_thread = [&] {
    std::lock_guard lock(queue.mutex);
    return on_queue_thread(queue);
  }();
  for (std::thread& thread : take_threads_stopping(queue)) {
    if (own_thread) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void release_queue(WorkQueue& queue) {
  // Decided under the lock: a thread outside a task when no task waits can only end.
  std::vector<std::thread> threads;
  std::vector<bool> ending;
  {
    std::lock_guard lock(queue.mutex);
    queue.stopping = true;
    threads = std::move(queue.threads);
    queue.threads.clear();
    for (const std::thread& thread : threads) {
      const bool in_task = std::find(queue.busy.begin(), queue.busy.end(), thread.get_id()) != queue.busy.end();
      ending.push_back(queue.tasks.empty() && !in_task && thread.get_id() != std::this_thread::get_id());
    }
  }
  queue.wake.notify_all();
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (ending[i]) {
      threads[i].join();
    } else {
      threads[i].detach();
    }
  }
}

}  // namespace kelvatro
