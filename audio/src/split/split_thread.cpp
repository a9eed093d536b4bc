/*
 * Runs a host split on a thread of its own and hands the outcome back once. start() launches the
 * thread, which stores its result in a heap-allocated State. join() waits and moves that result
 * out, while the destructor cancels and waits if nobody joined.
 */
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "quorvel/audio/split.hpp"

namespace quorvel_audio::split {

using quorvel_core::fail;

namespace {

// Nothing may unwind out of the split's thread; whatever escapes becomes the split's error.
Result<HostFiles> run(HostPair& pair, const quorvel_core::Store& store,
                      const std::string& episode_id, Progress& progress) {
  try {
    return HostPair::prepare(std::move(pair), store, episode_id, &progress);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  } catch (const std::exception& e) {
    return fail(std::string("The split failed: ") + e.what());
  } catch (...) {
    return fail("The split failed");
  }
}

}  // namespace

Result<SplitThread> SplitThread::start(HostPair pair, quorvel_core::Store store,
                                       std::string episode_id) {
  SplitThread made;
  try {
    made.state_ = std::make_unique<State>();
    // The thread gets this pointer because State keeps its address when the SplitThread itself is
    // moved to the caller.
    State* state = made.state_.get();
    made.thread_ = std::thread([state, pair = std::move(pair), store = std::move(store),
                                episode_id = std::move(episode_id)]() mutable noexcept {
      state->result = run(pair, store, episode_id, state->progress);
    });
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  } catch (const std::system_error& e) {
    return fail(std::string("Cannot start the split: ") + e.what());
  }
  return made;
}

SplitThread::~SplitThread() {
  // Destroying a std::thread that is still joinable would terminate the program, and the thread
  // uses state_ until it ends.
  if (thread_.joinable()) {
    cancel();
    thread_.join();
  }
}

Result<HostFiles> SplitThread::join() {
  if (!thread_.joinable()) return fail("The split was already joined");
  thread_.join();
  // Read only after the join, so the thread's write is complete.
  return std::move(state_->result);
}

}  // namespace quorvel_audio::split
