// The write connection's lock on its own: the turns of the small writes and of the imports. Each case
// holds the lock on the test thread, lines writers up on threads of their own (each counted among the
// waiters before the next is started, so their arrival order is known), lets go, and reads the order in
// which the writers held the lock.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/write_lock.h"

namespace kelvatro {
namespace {

using namespace std::chrono_literals;

enum class Kind { Small, Import };

// The lock and the names of the writers in the order they held it; shared with the writers' threads,
// so that a writer still blocked when a case fails has them to the end.
struct Line {
  WriteLock lock;
  std::mutex mutex;
  std::vector<std::string> held;
  std::vector<std::future<void>> done;
};

bool waiting(Line& line, std::uint64_t small_writes, std::uint64_t imports) {
  for (int i = 0; i < 2000; ++i) {
    const WriteLockWaiters now = write_lock_waiters(line.lock);
    if (now.small_writes == small_writes && now.imports == imports) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Starts a writer that takes the lock as `kind`, notes `name` while it holds it, and lets go.
void start_writer(const std::shared_ptr<Line>& line, Kind kind, std::string name) {
  auto finished = std::make_shared<std::promise<void>>();
  line->done.push_back(finished->get_future());
  std::thread([line, kind, name = std::move(name), finished] {
    if (kind == Kind::Import) {
      lock_for_import(line->lock);
    } else {
      line->lock.lock();
    }
    {
      std::lock_guard guard(line->mutex);
      line->held.push_back(name);
    }
    line->lock.unlock();
    finished->set_value();
  }).detach();
}

// Lines up `writers` one after another behind the holder, lets the holder go and returns the order.
std::vector<std::string> order_after(const std::shared_ptr<Line>& line,
                                     const std::vector<std::pair<Kind, std::string>>& writers) {
  std::uint64_t small_writes = 0, imports = 0;
  for (const auto& [kind, name] : writers) {
    start_writer(line, kind, name);
    (kind == Kind::Import ? imports : small_writes) += 1;
    if (!waiting(*line, small_writes, imports)) return {"<" + name + " not counted among the waiters>"};
  }
  line->lock.unlock();
  for (std::future<void>& done : line->done) {
    if (done.wait_for(20s) != std::future_status::ready) return {"<a writer never got the lock>"};
  }
  std::lock_guard guard(line->mutex);
  return line->held;
}

std::shared_ptr<Line> held_by(Kind kind) {
  auto line = std::make_shared<Line>();
  if (kind == Kind::Import) {
    lock_for_import(line->lock);
  } else {
    line->lock.lock();
  }
  return line;
}

using Order = std::vector<std::string>;
constexpr Kind kSmall = Kind::Small;
constexpr Kind kImport = Kind::Import;

// ---- The turns ---------------------------------------------------------------------------------------

TEST(WriteLock, TheSmallWritesWaitingWhenAnImportLetsGoGoBeforeTheImportsQueuedBehindIt) {
  EXPECT_EQ(order_after(held_by(kImport),
                        {{kImport, "import 2"}, {kImport, "import 3"}, {kSmall, "memo"}, {kSmall, "settings"}}),
            (Order{"memo", "settings", "import 2", "import 3"}));
}

TEST(WriteLock, AnImportWaitsForTheSmallWritesWaitingWhenItCame) {
  EXPECT_EQ(order_after(held_by(kSmall), {{kSmall, "memo"}, {kImport, "import"}}), (Order{"memo", "import"}));
}

TEST(WriteLock, ASmallWriteArrivingBehindAnImportsTurnGoesAfterItAndBeforeTheNext) {
  // Neither kind holds the other back for good: the import is not passed by writes that came after it,
  // and the later write waits for that one import only.
  EXPECT_EQ(
      order_after(held_by(kSmall), {{kSmall, "memo"}, {kImport, "import 1"}, {kSmall, "tags"}, {kImport, "import 2"}}),
      (Order{"memo", "import 1", "tags", "import 2"}));
}

TEST(WriteLock, ImportsTakeTheLockInArrivalOrder) {
  EXPECT_EQ(order_after(held_by(kSmall), {{kImport, "7203 first file"},
                                          {kImport, "7203 second file"},
                                          {kImport, "8001"},
                                          {kImport, "7203 third file"}}),
            (Order{"7203 first file", "7203 second file", "8001", "7203 third file"}));
}

TEST(WriteLock, SmallWritesTakeTheLockInArrivalOrder) {
  EXPECT_EQ(
      order_after(held_by(kImport), {{kSmall, "memo 1"}, {kSmall, "memo 2"}, {kSmall, "memo 3"}, {kSmall, "memo 4"}}),
      (Order{"memo 1", "memo 2", "memo 3", "memo 4"}));
}

// ---- try_lock ----------------------------------------------------------------------------------------

TEST(WriteLock, TryLockTakesOnlyAFreeLockAndNeverWaits) {
  for (Kind kind : {kSmall, kImport}) {
    auto line = held_by(kind);
    EXPECT_FALSE(line->lock.try_lock());
    line->lock.unlock();
    ASSERT_TRUE(line->lock.try_lock());
    EXPECT_FALSE(line->lock.try_lock());
    line->lock.unlock();
  }
}

TEST(WriteLock, ATryLockHolderLettingGoLeavesTheTurnsAsTheyStood) {
  // The log fold takes the lock with try_lock between two writers. Its letting go is no import's: the
  // write that came behind the waiting import stays behind it, and before the import after.
  auto line = std::make_shared<Line>();
  ASSERT_TRUE(line->lock.try_lock());
  EXPECT_EQ(order_after(line, {{kImport, "import 1"}, {kSmall, "memo"}, {kImport, "import 2"}}),
            (Order{"import 1", "memo", "import 2"}));
}

}  // namespace
}  // namespace kelvatro
