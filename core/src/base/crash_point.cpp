/*
 * Passes each named point to the one process-wide hook, or does nothing while none is set.
 */
#include "quorvel/core/crash_point.hpp"

#include <atomic>

namespace quorvel_core {

namespace {

std::atomic<CrashHook> installed{nullptr};

}  // namespace

void set_crash_hook(CrashHook hook) {
  installed.store(hook);
}

void crash_point(std::string_view point) {
  // Loaded once, so the null test and the call use the same pointer.
  if (const CrashHook hook = installed.load()) hook(point);
}

}  // namespace quorvel_core
