#pragma once

#include <filesystem>

#include "quorvel/core/error.hpp"

namespace quorvel_core {

// The application-support folder shared by the app and the tool: $QUORVEL_APP_SUPPORT when set,
// else $XDG_DATA_HOME/Quorvel, else $HOME/.local/share/Quorvel. Always absolute; fails when no
// home folder is known. The folder is not created.
Result<std::filesystem::path> app_support();

}  // namespace quorvel_core
