/*
 * Checks names and relative paths before they are used, and opens files without following links. A
 * relative path is first judged as text, component by component, and then joined to its root while
 * each step is tested for a symbolic link. File names have a stricter test of their own, which
 * also refuses the device names reserved on Windows.
 */
#include "quorvel/core/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "quorvel/core/unicode.hpp"

namespace quorvel_core {

namespace {

// Calls `each` with every "/"-separated component, empty ones included; stops when it returns
// false and reports whether all components were accepted.
template <class Each>
bool each_component(std::string_view relative, Each each) {
  for (;;) {
    const size_t slash = relative.find('/');
    if (!each(relative.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    relative.remove_prefix(slash + 1);
  }
}

// The text without Unicode white space at its end.
std::string_view trim_end(std::string_view text) {
  size_t end = 0;
  for (size_t at = 0; at < text.size();) {
    const unicode::CodePoint next = unicode::decode(text, at);
    at += next.length;
    // An invalid byte counts as content, so trimming stops behind it.
    if (!next.valid || !unicode::is_white_space(next.value)) end = at;
  }
  return text.substr(0, end);
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool name_byte(char c, bool dots) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || (dots && c == '.');
}

}  // namespace

// Leading, trailing and doubled slashes all produce an empty component and are refused, as is an
// empty path.
bool safe_relative(std::string_view relative) {
  return each_component(relative, [](std::string_view part) {
    return !part.empty() && part != "." && part != ".." &&
           part.find_first_of("\\:") == std::string_view::npos;
  });
}

Result<std::filesystem::path> local(const std::filesystem::path& root, std::string_view relative) {
  if (!safe_relative(relative)) return fail("Unsafe relative path " + std::string(relative));
  std::filesystem::path out = root;
  std::string refused;
  const bool clean = each_component(relative, [&](std::string_view part) {
    // Each prefix below the root is examined in turn: for a/b that is root/a, then root/a/b. The
    // root itself is not tested.
    out /= part;
    struct stat info {};
    // Only a link is refused; a component that is missing (or cannot be examined, which any
    // later open through it will report) passes.
    if (::lstat(out.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      refused = out.string();
      return false;
    }
    return true;
  });
  if (!clean) return fail("Refusing symlink " + refused);
  return out;
}

Result<UniqueFd> open_no_follow(const std::filesystem::path& path, int flags, mode_t mode) {
  // O_NOFOLLOW covers only the last component; links in earlier ones are still followed, which is
  // what local looks for.
  UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd) return fd;
  // Saved at once, because building the message may change errno.
  const int error = errno;
  if (error == ELOOP) return fail("Refusing symlink " + path.string());
  return fail_os("Cannot open " + path.string(), error);
}

bool legal(std::string_view name, bool dots) {
  if (name.empty() || name.size() > 128) return false;
  // Matters only when dots are allowed: a.b passes, .a and a. do not.
  if (name.front() == '.' || name.back() == '.') return false;
  for (const char c : name)
    if (!name_byte(c, dots)) return false;
  return !reserved_filename(name);
}

bool reserved_filename(std::string_view name) {
  // Only the part before the first dot counts, in any case: nul.tar.gz gives NUL and is reserved.
  // COM1 to COM9 are reserved too, but not COM10, which has five characters.
  std::string upper(trim_end(name.substr(0, name.find('.'))));
  for (char& c : upper) c = ascii_upper(c);
  if (upper == "CON" || upper == "NUL" || upper == "AUX" || upper == "PRN") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace quorvel_core
