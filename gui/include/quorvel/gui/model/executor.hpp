#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "quorvel/core/error.hpp"

namespace quorvel_gui {

using Task = std::function<void()>;

// Where work runs: background jobs on worker threads, and tasks on the main thread, which owns
// the Studio. Background work never touches the Studio; it posts a main task that does.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void spawn_background(Task job) = 0;
  virtual void post_main(Task task) = 0;
};

// A fixed pool of worker threads and a main-thread queue that the frame loop drains. `wake` (set
// by the platform layer) is called from any thread after a main task is posted, so an idle loop
// can wake up for it.
class PoolExecutor final : public Executor {
 public:
  explicit PoolExecutor(std::size_t threads = 4);
  ~PoolExecutor() override;  // finish()
  PoolExecutor(const PoolExecutor&) = delete;
  PoolExecutor& operator=(const PoolExecutor&) = delete;

  void spawn_background(Task job) override;
  void post_main(Task task) override;
  // Runs the main tasks posted so far, in order; returns how many ran. Main thread only.
  std::size_t drain_main();
  void set_wake(std::function<void()> wake);
  // Finishes the jobs already queued, then joins the workers; later jobs run nowhere. Called
  // before what the jobs use is torn down.
  void finish();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> jobs_;
  std::deque<Task> main_;
  std::function<void()> wake_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Runs nothing until the test says so, in the order the test chooses.
class ManualExecutor final : public Executor {
 public:
  void spawn_background(Task job) override { background_.push_back(std::move(job)); }
  void post_main(Task task) override { main_.push_back(std::move(task)); }

  std::size_t background_count() const { return background_.size(); }
  std::size_t main_count() const { return main_.size(); }
  // Runs the background job at `index` (0 is the oldest still waiting).
  void run_background(std::size_t index = 0);
  // Runs the main tasks waiting now, oldest first (tasks they post wait for the next call).
  std::size_t run_main();
  // Runs everything, background jobs first, until both queues are empty.
  void run_all();

 private:
  std::deque<Task> background_;
  std::deque<Task> main_;
};

// Runs `job` in the background and hands its result to `apply` on the main thread, while
// `owner` is still alive. An exception from the job becomes an error value, so nothing thrown
// ever leaves a worker thread.
template <class Owner, class T, class Job, class Apply>
void run_job(Executor& executor, const std::shared_ptr<Owner>& owner, Job job, Apply apply) {
  executor.spawn_background([&executor, weak = std::weak_ptr<Owner>(owner), job = std::move(job),
                             apply = std::move(apply)]() mutable {
    quorvel_core::Result<T> result = quorvel_core::fail("The task stopped unexpectedly");
    try {
      result = job();
    } catch (const std::exception& error) {
      result = quorvel_core::fail(std::string("The task stopped unexpectedly: ") + error.what());
    } catch (...) {
    }
    executor.post_main(
        [weak = std::move(weak), apply = std::move(apply), result = std::move(result)]() mutable {
          if (auto alive = weak.lock()) apply(*alive, std::move(result));
        });
  });
}

}  // namespace quorvel_gui
