#include "quorvel/core/app_support.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvel_core {

namespace {

// The variable's value, or nothing when it is unset or empty.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The home folder of the current account from the user database, or empty.
std::string account_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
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
  // HOME when it is set, else the account's home folder from the user database.
  const char* home = variable("HOME");
  const std::filesystem::path path(home ? std::string(home) : account_home());
  if (path.is_absolute()) return path / ".local" / "share" / "Quorvel";
  return fail(
      "Cannot find the home folder for application data: HOME is unset or not an absolute path");
}

}  // namespace quorvel_core
