#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/gui/model/seams.hpp"

namespace quorvel_gui {

using quorvel_core::Result;

inline constexpr const char* kOpenFailedTitle = "Couldn’t open project";
inline constexpr const char* kNoAppSupport = "Cannot open Application Support";
inline constexpr const char* kSampleFolder = "First Light";
inline constexpr const char* kUntitledFolder = "Untitled";

// Chooses and opens the initial project from the first command-line argument (the only one ever
// looked at), else the folder named by `recent`, else "Untitled" (created when missing).
Result<quorvel_core::Store> resolve_startup_project(
    const std::optional<std::string_view>& first_argument,
    const std::filesystem::path& app_support);

// The sample project "First Light" in the application-support folder, created on first use and
// opened as it is afterwards.
Result<quorvel_core::Store> create_sample_project(const std::filesystem::path& app_support);

// The store the main window opens with, and the error to show first when the chosen project
// could not be opened and the sample project took its place.
struct Startup {
  quorvel_core::Store store;
  std::optional<std::string> open_error;
};

// `resolve_startup_project`, falling back to the sample project; fails with "Cannot open
// Application Support" when the sample project cannot be opened either.
Result<Startup> choose_initial_project(const std::optional<std::string_view>& first_argument,
                                       const std::filesystem::path& app_support);

// The same, telling the user first when the chosen project could not be opened: a dialog
// "Couldn’t open project" with the error, before the sample project opens in its place.
Result<quorvel_core::Store> open_initial_project(
    const std::optional<std::string_view>& first_argument, const std::filesystem::path& app_support,
    Dialogs& dialogs);

}  // namespace quorvel_gui
