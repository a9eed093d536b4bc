/*
 * Runs work on two queues: background jobs and main tasks. PoolExecutor hands jobs to worker
 * threads, while main tasks wait until drain_main is called and run on its caller's thread. One
 * mutex guards both queues, the stop flag and the wake callback. ManualExecutor starts no threads:
 * both queues run on the caller's thread, when asked.
 */
#include "quorvel/gui/model/executor.hpp"

namespace quorvel_gui {

PoolExecutor::PoolExecutor(std::size_t threads) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

PoolExecutor::~PoolExecutor() {
  finish();
}

// Workers leave their loop once the job queue is empty, so jobs already queued still run before
// the joins return. A second call finds no joinable thread.
void PoolExecutor::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void PoolExecutor::spawn_background(Task job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void PoolExecutor::post_main(Task task) {
  // Copied under the lock but called after it, because wake may itself call drain_main or
  // set_wake, which take the same mutex.
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    main_.push_back(std::move(task));
    wake = wake_;
  }
  if (wake) wake();
}

std::size_t PoolExecutor::drain_main() {
  std::deque<Task> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(main_);
  }
  for (auto& task : tasks) task();
  return tasks.size();
}

void PoolExecutor::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void PoolExecutor::work() {
  while (true) {
    Task job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to finish
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Jobs catch their own failures (see run_job); this guard keeps a careless one from ending
    // the program through std::terminate.
    try {
      job();
    } catch (...) {
    }
  }
}

void ManualExecutor::run_background(std::size_t index) {
  if (index >= background_.size()) return;
  // Taken out before it runs, since the job may add to background_.
  Task job = std::move(background_[index]);
  background_.erase(background_.begin() + static_cast<std::ptrdiff_t>(index));
  job();
}

std::size_t ManualExecutor::run_main() {
  std::deque<Task> tasks;
  tasks.swap(main_);
  for (auto& task : tasks) task();
  return tasks.size();
}

void ManualExecutor::run_all() {
  while (!background_.empty() || !main_.empty()) {
    while (!background_.empty()) run_background(0);
    run_main();
  }
}

}  // namespace quorvel_gui
