#pragma once

#include <filesystem>

#include "quorvel/core/error.hpp"

namespace quorvel_core {

// The application-support folder shared by the app and the tool: $QUORVEL_APP_SUPPORT when set,
// else $XDG_DATA_HOME/Quorvel, else $HOME/.local/share/Quorvel (without HOME, the account's home
// folder from the user database). Always absolute; fails when no home folder is known, never
// falling back to a relative path. The folder is not created.
Result<std::filesystem::path> app_support();

}  // namespace quorvel_core
