/*
 * Checks how work moves from background jobs to the main thread. ManualExecutor lets a test step
 * through both queues on its own thread, and run_job uses it to show that a result is applied in a
 * main task, is dropped when the owner is gone, and carries a thrown exception as an error.
 * PoolExecutor is tested with real threads for the same split between workers and drain_main, and
 * for finishing its queue.
 */
#include "quorvel/gui/model/executor.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel_gui {
namespace {

struct Owner {
  std::vector<std::string> seen;
};

TEST(ManualExecutor, RunsJobsInTheOrderTheTestChooses) {
  ManualExecutor executor;
  std::vector<std::string> order;
  executor.spawn_background([&] { order.push_back("a"); });
  executor.spawn_background([&] { order.push_back("b"); });
  executor.spawn_background([&] { order.push_back("c"); });
  // The index counts the jobs still waiting: 2 takes c out of a, b, c, then 0 takes a, and 0 again
  // takes b.
  executor.run_background(2);
  executor.run_background(0);
  executor.run_background(0);
  EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(executor.background_count(), 0u);
}

TEST(RunJob, AppliesTheResultOnTheMainThreadOnlyWhileTheOwnerLives) {
  ManualExecutor executor;
  auto owner = std::make_shared<Owner>();
  run_job<Owner, std::string>(
      executor, owner, [] { return quorvel_core::Result<std::string>("done"); },
      [](Owner& o, quorvel_core::Result<std::string> result) { o.seen.push_back(*result); });
  executor.run_background();
  EXPECT_TRUE(owner->seen.empty());  // nothing applied until the main thread runs it
  executor.run_main();
  EXPECT_EQ(owner->seen, std::vector<std::string>{"done"});

  // An owner gone before the result arrives: the result is dropped.
  bool applied = false;
  auto short_lived = std::make_shared<Owner>();
  run_job<Owner, int>(
      executor, short_lived, [] { return quorvel_core::Result<int>(1); },
      [&](Owner&, quorvel_core::Result<int>) { applied = true; });
  // run_job must not keep the owner alive; if it held a shared pointer, this reset would not end
  // the owner and the result would still be applied.
  short_lived.reset();
  executor.run_all();
  EXPECT_FALSE(applied);
}

TEST(RunJob, AThrowingJobBecomesAnError) {
  ManualExecutor executor;
  auto owner = std::make_shared<Owner>();
  run_job<Owner, int>(
      executor, owner, []() -> quorvel_core::Result<int> { throw std::runtime_error("disk gone"); },
      [](Owner& o, quorvel_core::Result<int> result) {
        o.seen.push_back(result ? "ok" : result.error().joined());
      });
  executor.run_all();
  EXPECT_EQ(owner->seen, std::vector<std::string>{"The task stopped unexpectedly: disk gone"});
}

TEST(PoolExecutor, RunsJobsOnWorkersAndMainTasksOnlyWhenDrained) {
  std::atomic<int> wakes{0};
  // A plain vector is enough because the tasks that append to it run inside drain_main, on this
  // thread. It and the wake counter are declared outside the block so they outlive the pool.
  std::vector<int> applied;
  {
    PoolExecutor executor(3);
    executor.set_wake([&] { ++wakes; });
    const auto main_thread = std::this_thread::get_id();
    std::atomic<int> off_main{0};
    for (int i = 0; i < 20; ++i) {
      executor.spawn_background([&, i] {
        if (std::this_thread::get_id() != main_thread) ++off_main;
        executor.post_main([&applied, i] { applied.push_back(i); });
      });
    }
    while (wakes.load() < 20) std::this_thread::yield();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(executor.drain_main(), 20u);
    EXPECT_EQ(off_main.load(), 20);
  }
  // Workers may post in any order, so the values are sorted before they are compared.
  std::sort(applied.begin(), applied.end());
  ASSERT_EQ(applied.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(applied[static_cast<std::size_t>(i)], i);
}

// The program finishes the pool before it tears down what queued jobs use.
TEST(PoolExecutor, FinishRunsEveryQueuedJobBeforeItReturns) {
  // Fifty jobs of at least 200 µs on two workers need 5 ms or more, so most are normally still
  // queued when finish is called.
  PoolExecutor executor(2);
  std::atomic<int> ran{0};
  for (int i = 0; i < 50; ++i) {
    executor.spawn_background([&ran] {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++ran;
    });
  }
  executor.finish();
  EXPECT_EQ(ran.load(), 50);
  executor.finish();  // and again, as the destructor does
}

}  // namespace
}  // namespace quorvel_gui
