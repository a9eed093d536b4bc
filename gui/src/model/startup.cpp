/*
 * Decides which project is open when the program starts. resolve_startup_project tries the
 * command-line argument, then the recent project, then the untitled one. choose_initial_project
 * falls back to a sample project if that fails and keeps the error text, which
 * open_initial_project shows in a dialog before it returns the store.
 */
#include "quorvel/gui/model/startup.hpp"

#include <sys/stat.h>

#include <string>

#include "quorvel/core/fd.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_gui {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::Store;

namespace {

// The argument as text, each invalid UTF-8 byte replaced by U+FFFD.
std::string as_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto point = quorvel_core::unicode::decode(bytes, at);
    if (point.valid) {
      text.append(bytes.substr(at, point.length));
    } else {
      // These are the UTF-8 bytes of U+FFFD, so "a", a stray byte 0xFF and "b" become "a", U+FFFD
      // and "b".
      text.append("\xEF\xBF\xBD");
    }
    // Moves on by at least one byte, so a zero length can't stall the loop.
    at += point.length ? point.length : 1;
  }
  return text;
}

// Whether the path's metadata can be read (links followed).
bool present(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool regular_file(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Result<Store> resolve_startup_project(const std::optional<std::string_view>& first_argument,
                                      const fs::path& app_support) {
  // An argument that starts with "-" is taken as an option, not a path.
  if (first_argument && !first_argument->starts_with("-")) {
    const fs::path named(as_text(*first_argument));
    fs::path folder = named;
    // Naming the project file means its folder: "work/project.json" opens "work", and a bare
    // "project.json" opens ".". A directory with that name is kept as the folder itself.
    if (named.filename() == "project.json" && regular_file(named)) {
      folder = named.parent_path().empty() ? fs::path(".") : named.parent_path();
    }
    return Store::open(folder);
  }

  // `recent` holds the path exactly as written, without a line end; it is used verbatim.
  if (auto recent = quorvel_core::read_file(app_support / "recent")) {
    const fs::path folder(*recent);
    // An empty path would make the check look in the working directory, so it is ruled out first.
    // A recent project that is present but fails to open returns its error instead of moving on to
    // the untitled one.
    if (!recent->empty() && present(folder / "project.json")) return Store::open(folder);
  }

  const fs::path untitled = app_support / kUntitledFolder;
  if (!present(untitled / "project.json")) {
    return Store::init(untitled, quorvel_core::Project::create(kUntitledFolder));
  }
  return Store::open(untitled);
}

Result<Startup> choose_initial_project(const std::optional<std::string_view>& first_argument,
                                       const fs::path& app_support) {
  auto chosen = resolve_startup_project(first_argument, app_support);
  if (chosen) return Startup{std::move(*chosen), std::nullopt};
  auto sample = create_sample_project(app_support);
  // Only a failure of both the chosen project and the sample is an error for the caller.
  if (!sample) return fail(std::move(sample.error()).context(kNoAppSupport));
  return Startup{std::move(*sample), chosen.error().text()};
}

Result<Store> open_initial_project(const std::optional<std::string_view>& first_argument,
                                   const fs::path& app_support, Dialogs& dialogs) {
  auto startup = choose_initial_project(first_argument, app_support);
  if (!startup) return fail(std::move(startup.error()));
  if (startup->open_error) dialogs.message(kOpenFailedTitle, *startup->open_error);
  return std::move(startup->store);
}

}  // namespace quorvel_gui
