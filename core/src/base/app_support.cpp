#include "quorvel/core/app_support.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace quorvel_core {

namespace {

// The variable's value, or nothing when it is unset or empty.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

Result<std::filesystem::path> app_support() {
  if (const char* over = variable("QUORVEL_APP_SUPPORT")) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(over, error);
    if (error)
      return fail_os("Cannot resolve QUORVEL_APP_SUPPORT " + std::string(over), error.value());
    return path;
  }
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
  if (const char* data = variable("XDG_DATA_HOME")) {
    std::filesystem::path path(data);
    if (path.is_absolute()) return path / "Quorvel";
  }
  if (const char* home = variable("HOME")) {
    std::filesystem::path path(home);
    if (path.is_absolute()) return path / ".local" / "share" / "Quorvel";
  }
  return fail(
      "Cannot find the home folder for application data: HOME is unset or not an absolute path");
}

}  // namespace quorvel_core
