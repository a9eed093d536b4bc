/*
 * Runs a piece of work for each index, inline or on worker threads, and measures progress in
 * blocks against an estimate. Workers draw indexes from a shared counter and raise shared counts,
 * while the caller's thread waits for changes and calls the hooks. A refusal from the progress
 * hook sets a stop flag that workers see before their next block or line. Once the threads are
 * joined, a cancellation is returned ahead of any line's own error.
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::Error;
using quorvel_core::fail;

namespace {

constexpr const char* kStopped = "Export stopped";

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  // An overflowing sum is pinned at the maximum, so huge estimates cannot wrap round to a small
  // total.
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// Callers' hooks and line work must not unwind through the export or out of a thread.
template <class Call>
Status guarded(Call&& call) {
  try {
    // bad_alloc derives from std::exception, so its handler has to stand before the general one.
    return call();
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  } catch (const std::exception& e) {
    return fail(std::string("Export step failed: ") + e.what());
  } catch (...) {
    return fail("Export step failed");
  }
}

}  // namespace

Status report_progress(const ProgressCallback& progress, uint64_t done, uint64_t total) {
  if (!progress) return {};
  // Lines may read more blocks than estimated, so the count is capped: 12 of 10 is reported as 10
  // of 10.
  return guarded([&] { return progress(std::min(done, total), total); });
}

namespace {

Status report(const ProgressCallback& progress, uint64_t done, uint64_t total) {
  return report_progress(progress, done, total);
}

void tell(const LinesDone& finished, uint64_t done, uint64_t total) {
  if (!finished) return;
  // Only a display: what it throws is dropped.
  try {
    finished(done, total);
  } catch (...) {
  }
}

Status run_inline(size_t count, const std::vector<uint64_t>& estimate,
                  const ProgressCallback& progress, const LinesDone& finished, uint64_t total,
                  const LineWork& work) {
  uint64_t done = 0;
  const BeforeBlock before = [&]() -> Status {
    // The hook sees the count before this block is added, so the first call reports 0.
    if (auto ok = report(progress, done, total); !ok) return ok;
    ++done;
    return {};
  };
  for (size_t i = 0; i < count; ++i) {
    // From a base of 10 with an estimate of 8, a line that used 5 blocks moves the count from 15
    // to 18. One that used 11 keeps 21, so the count never falls.
    const uint64_t base = done;
    if (auto ok = guarded([&] { return work(i, before); }); !ok) return ok;
    // A line that read fewer blocks than estimated (cuts, trimming) still counts in full.
    done = std::max(done, saturating_add(base, estimate[i]));
    tell(finished, i + 1, count);
  }
  return report(progress, total, total);
}

// Lines spread over worker threads; the caller's thread reports progress and waits.
struct Shared {
  // Both references belong to the caller of run_lines and must outlive the workers.
  const std::vector<uint64_t>& estimate;
  const LineWork& work;
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> lines{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;
  size_t running = 0;                        // guarded by mutex
  std::vector<std::optional<Error>> errors;  // one per line, each written by one worker

  Shared(const std::vector<uint64_t>& e, const LineWork& w) : estimate(e), work(w) {}

  // Passing through the mutex closes the gap in which the waiting thread has tested its condition
  // but is not yet asleep. Without it, a notification sent in that gap would be lost.
  void notify() {
    { std::lock_guard lock(mutex); }
    changed.notify_one();
  }

  void worker() {
    // Each increment hands an index to one worker alone. The counter may run past the last index,
    // which is how workers learn that no lines are left.
    for (size_t i = next++; i < estimate.size() && !stop; i = next++) {
      uint64_t used = 0;
      bool stopped = false;
      const BeforeBlock before = [&]() -> Status {
        if (stop) {
          // Marks a refusal caused by the stop flag, so that it is not recorded below as this
          // line's own error.
          stopped = true;
          return fail(kStopped);
        }
        ++used;
        done.fetch_add(1, std::memory_order_relaxed);
        notify();
        return {};
      };
      auto ok = guarded([&] { return work(i, before); });
      if (!ok) {
        if (!stopped) errors[i] = std::move(ok.error());
        stop = true;
        break;
      }
      // Unused blocks are added at the end of the line: 5 used of 8 adds 3.
      if (used < estimate[i]) done.fetch_add(estimate[i] - used, std::memory_order_relaxed);
      lines.fetch_add(1, std::memory_order_relaxed);
      notify();
    }
    {
      // The caller's wait ends when this reaches zero, so the count changes under the mutex that
      // the wait holds while testing it.
      std::lock_guard lock(mutex);
      --running;
    }
    changed.notify_one();
  }
};

}  // namespace

Status run_lines(size_t count, unsigned jobs, const std::vector<uint64_t>& estimate,
                 const ProgressCallback& progress, const LinesDone& finished,
                 const LineWork& work) {
  if (estimate.size() != count) return fail("Export estimate does not match its lines");
  uint64_t total = 0;
  for (const uint64_t blocks : estimate) total = saturating_add(total, blocks);
  // hardware_concurrency may return 0 when the number of cores is unknown, hence the minimum of
  // one.
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min<size_t>(jobs, count);
  if (threads <= 1) return run_inline(count, estimate, progress, finished, total, work);

  Shared shared(estimate, work);
  try {
    // Sized before a thread starts, so workers can write their own slots without a lock and the
    // vector never moves under them.
    shared.errors.resize(count);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (size_t t = 0; t < threads; ++t) {
    {
      std::lock_guard lock(shared.mutex);
      // Counted before the thread exists. A quick worker could otherwise decrement zero, and the
      // count is unsigned.
      ++shared.running;
    }
    try {
      pool.emplace_back([&shared] { shared.worker(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for still finish the work.
      std::lock_guard lock(shared.mutex);
      --shared.running;
      break;
    }
  }
  // No worker started, so no index has been taken and the inline run can begin at the first.
  if (pool.empty()) return run_inline(count, estimate, progress, finished, total, work);

  std::optional<Error> cancelled;
  // Differs from the starting count, so the first pass reports without waiting for a block to
  // finish.
  uint64_t reported = UINT64_MAX;
  uint64_t told = 0;
  while (true) {
    uint64_t now = 0;
    uint64_t lines = 0;
    bool ended = false;
    {
      std::unique_lock lock(shared.mutex);
      shared.changed.wait(lock, [&] {
        return shared.running == 0 || shared.done.load(std::memory_order_relaxed) != reported ||
               shared.lines.load(std::memory_order_relaxed) != told;
      });
      // Several changes can fold into one wakeup, so the hooks get the latest counts and may skip
      // values in between.
      now = shared.done.load(std::memory_order_relaxed);
      lines = shared.lines.load(std::memory_order_relaxed);
      ended = shared.running == 0;
    }
    if (lines != told && !cancelled) tell(finished, lines, count);
    told = lines;
    // Leaves after the finished lines were told but before the block count is reported; the full
    // count follows after the join.
    if (ended) break;
    if (now != reported && !cancelled) {
      if (auto ok = report(progress, now, total); !ok) {
        cancelled = std::move(ok.error());
        // The loop goes on after a cancellation, without calling the hooks, until the workers have
        // left.
        shared.stop = true;
      }
    }
    reported = now;
  }
  for (auto& thread : pool) thread.join();

  if (cancelled) return fail(std::move(*cancelled));
  // When several lines failed, the one with the lowest index is returned, whichever failed first.
  for (auto& error : shared.errors) {
    if (error) return fail(std::move(*error));
  }
  return report(progress, total, total);
}

}  // namespace quorvel_audio::export_::stages
