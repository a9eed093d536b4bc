#pragma once

#include <string_view>

namespace quorvel_core {

// Named instants inside changes made of several file steps (a commit's moves, a publish, an
// import), at which tests stop the process to show that a kill there leaves the project whole.
// Without a hook they do nothing.
using CrashHook = void (*)(std::string_view point);

void set_crash_hook(CrashHook hook);
void crash_point(std::string_view point);

}  // namespace quorvel_core
