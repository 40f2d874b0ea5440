// The dispatcher's work queue on its own (how many tasks run at once and in which order, what a task
// captured, the two ways to end) and the dispatcher's background queue as the bodies see it: work a
// body hands on never holds up the asynchronous commands, and the dispatcher going away does not wait
// for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/dispatcher.h"
#include "work_queue/work_queue.h"

namespace kelvatro {
namespace {

using namespace std::chrono_literals;

// A gate tasks wait at until the test opens it.
struct Gate {
  std::promise<void> opened;
  std::shared_future<void> passage = opened.get_future().share();
  void open() { opened.set_value(); }
  void wait() const { passage.wait(); }
};

// Waits (bounded, so that a fault fails the case instead of hanging it) until `done` holds.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

// ---- The queue ---------------------------------------------------------------------------------------

TEST(WorkQueue, RunsAsManyTasksAtOnceAsItHasThreadsAndTheRestInArrivalOrder) {
  auto queue = make_work_queue(2);
  Gate gate;
  std::atomic<int> running = 0;
  std::atomic<int> most_running = 0;
  std::mutex order_mutex;
  std::vector<int> order;
  for (int i = 0; i < 6; ++i) {
    post_task(*queue, [&, i] {
      const int now = ++running;
      int seen = most_running.load();
      while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
      }
      {
        std::lock_guard lock(order_mutex);
        order.push_back(i);
      }
      gate.wait();
      --running;
    });
  }
  EXPECT_TRUE(eventually([&] { return running.load() == 2; }));
  std::this_thread::sleep_for(50ms);  // a third thread, were there one, would have started by now
  {
    // The first two taken, whichever thread recorded its task first.
    std::lock_guard lock(order_mutex);
    std::vector<int> first = order;
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{0, 1}));
  }
  gate.open();
  stop_queue(*queue);
  EXPECT_EQ(most_running.load(), 2);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(WorkQueue, OneThreadRunsItsTasksOneAfterAnotherInArrivalOrderOffThePostingThread) {
  auto queue = make_work_queue(1);
  std::vector<int> order;  // only the queue's one thread writes it
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 20; ++i) {
    post_task(*queue, [&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  }
  stop_queue(*queue);
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  ASSERT_EQ(threads.size(), 20u);
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_TRUE(std::all_of(threads.begin(), threads.end(), [&](std::thread::id id) { return id == threads.front(); }));
}

TEST(WorkQueue, WhatATaskCapturedIsGoneBeforeTheNextTaskStarts) {
  // A background run holds the database until its task is dropped; the next run must not find it held.
  auto queue = make_work_queue(1);
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  post_task(*queue, [held = std::move(held)] { (void)*held; });
  std::promise<bool> gone;
  post_task(*queue, [&] { gone.set_value(watch.expired()); });
  EXPECT_TRUE(gone.get_future().get());
  stop_queue(*queue);
}

TEST(WorkQueue, StopRunsEveryAcceptedTaskBeforeItReturns) {
  auto queue = make_work_queue(2);
  std::atomic<int> done = 0;
  for (int i = 0; i < 8; ++i) {
    post_task(*queue, [&] {
      std::this_thread::sleep_for(5ms);
      ++done;
    });
  }
  stop_queue(*queue);
  EXPECT_EQ(done.load(), 8);
}

TEST(WorkQueue, StopCalledOnTheQueuesOwnThreadDoesNotWaitForItself) {
  auto queue = make_work_queue(1);
  std::promise<void> returned;
  post_task(*queue, [&] {
    stop_queue(*queue);
    returned.set_value();
  });
  EXPECT_EQ(returned.get_future().wait_for(20s), std::future_status::ready);
}

TEST(WorkQueue, ReleaseReturnsAtOnceAndTheAcceptedTasksStillRunThenTheQueueIsGone) {
  auto queue = make_work_queue(1);
  std::weak_ptr<WorkQueue> watch = queue;
  Gate gate;
  std::atomic<int> done = 0;
  post_task(*queue, [&] {
    gate.wait();
    ++done;
  });
  post_task(*queue, [&] { ++done; });
  auto released = std::async(std::launch::async, [&] { release_queue(*queue); });
  EXPECT_EQ(released.wait_for(20s), std::future_status::ready) << "release waited for the task at the gate";
  const bool returned_at_once = released.wait_for(0s) == std::future_status::ready;
  if (returned_at_once) {
    EXPECT_EQ(done.load(), 0);
    queue.reset();
    EXPECT_FALSE(watch.expired()) << "its thread still holds the queue";
  }
  gate.open();
  released.get();
  queue.reset();
  EXPECT_TRUE(eventually([&] { return done.load() == 2; }));
  EXPECT_TRUE(eventually([&] { return watch.expired(); }));
}

TEST(WorkQueue, ReleaseWaitsForTheThreadsOutsideATaskWhenNoneWaitsSoOnlyATaskOutlivesIt) {
  auto queue = make_work_queue(3);
  std::weak_ptr<WorkQueue> watch = queue;
  std::atomic<int> done = 0;
  post_task(*queue, [&] { ++done; });
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(queue->mutex);
    return done.load() == 1 && queue->busy.empty();
  }));
  release_queue(*queue);
  queue.reset();
  EXPECT_TRUE(watch.expired()) << "a thread with nothing to do was left running";

  // A thread inside a task is let go; the others are waited for.
  auto held = make_work_queue(2);
  std::weak_ptr<WorkQueue> held_watch = held;
  Gate gate;
  post_task(*held, [&] { gate.wait(); });
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(held->mutex);
    return held->busy.size() == 1;
  }));
  release_queue(*held);
  held.reset();
  EXPECT_FALSE(held_watch.expired()) << "the thread inside its task was waited for";
  gate.open();
  EXPECT_TRUE(eventually([&] { return held_watch.expired(); }));
}

// ---- The dispatcher's background queue ---------------------------------------------------------------

// The work the rows below hand on waits at this gate; the test opens it.
Gate* background_gate = nullptr;
std::atomic<int> background_done = 0;

// An asynchronous command that hands a long task on to the background queue and replies at once.
CommandReply hand_on_body(const CommandCall& call) {
  if (!call.background) return std::unexpected(failure_text("no background queue"));
  Gate* gate = background_gate;
  post_task(*call.background, [gate] {
    gate->wait();
    ++background_done;
  });
  return null_reply();
}

CommandReply echo_body(const CommandCall&) { return std::string("\"echo\""); }

std::vector<CommandRow> background_rows() {
  return {{"hand_on", hand_on_body, CommandMode::Asynchronous}, {"echo", echo_body, CommandMode::Asynchronous}};
}

// Sends one call; its reply once it has come (or "<no reply>" after a bound that only a fault reaches).
std::string send(const CommandHandler& handler, std::string command) {
  auto promise = std::make_shared<std::promise<InvokeReply>>();
  auto future = promise->get_future();
  if (!handler(InvokeCall{std::move(command), "{}", [promise](InvokeReply reply) { promise->set_value(reply); }, {}})) {
    return "<not found>";
  }
  if (future.wait_for(20s) != std::future_status::ready) return "<no reply>";
  return future.get().json;
}

class BackgroundQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    background_gate = &gate;
    background_done = 0;
  }
  void TearDown() override {
    gate_open();
    EXPECT_TRUE(eventually([&] { return background_done.load() == handed_on; }));
    background_gate = nullptr;
  }
  void gate_open() {
    if (!opened) gate.open();
    opened = true;
  }

  Gate gate;
  bool opened = false;
  int handed_on = 0;
};

TEST_F(BackgroundQueue, WorkHandedOnNeverHoldsUpTheAsynchronousCommands) {
  CommandHandler handler = make_command_dispatcher(std::make_shared<ManagedState>(), background_rows());
  // More long tasks than the pool and the background queue have threads together.
  for (int i = 0; i < 16; ++i, ++handed_on) ASSERT_EQ(send(handler, "hand_on"), "null") << i;
  EXPECT_EQ(send(handler, "echo"), "\"echo\"");
  EXPECT_EQ(background_done.load(), 0);
  gate_open();
  EXPECT_TRUE(eventually([&] { return background_done.load() == handed_on; }));
}

TEST_F(BackgroundQueue, TheDispatcherGoingAwayDoesNotWaitForWorkHandedOn) {
  CommandHandler handler = make_command_dispatcher(std::make_shared<ManagedState>(), background_rows());
  ASSERT_EQ(send(handler, "hand_on"), "null");
  ++handed_on;
  auto let_go = std::async(std::launch::async, [handler = std::move(handler)]() mutable { handler = nullptr; });
  EXPECT_EQ(let_go.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(background_done.load(), 0);
  gate_open();
  EXPECT_TRUE(eventually([&] { return background_done.load() == 1; }));
}

}  // namespace
}  // namespace kelvatro
