#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/gui/update/feed.hpp"
#include "quorvel/gui/update/http.hpp"

// The update check and install as the application runs them: the fetch and the install in the
// background, every dialog on the main thread through the Studio's `Dialogs`.
namespace quorvel_gui {

struct Studio;

// What the updater reaches; main fills it from the build's settings, tests with their own server,
// key and scratch program folder. Without a client every check fails.
struct UpdaterSetup {
  std::shared_ptr<update::HttpClient> http;
  std::string feed_url;
  std::string home_url;
  std::string public_key;            // hex
  std::filesystem::path executable;  // the running program
};

// The Studio's updater state: how to reach the feed, and the program to start once the window
// has closed after an install (main starts it).
struct UpdaterState {
  UpdaterSetup setup;
  std::optional<std::filesystem::path> relaunch;
};

inline constexpr const char* kCheckFailedTitle = "Couldn’t check for updates";
inline constexpr const char* kUpToDateTitle = "Quorvel is up to date";
inline constexpr const char* kInstallButton = "Install and Relaunch";
inline constexpr const char* kLaterButton = "Later";
inline constexpr const char* kInstallFailedTitle = "Couldn’t install the update";
inline constexpr const char* kInstalledTitle = "Update installed";
inline constexpr const char* kReopenText = "Quit and reopen Quorvel to finish.";

// Starts a check and returns at once. Silent (`manual` off) it shows only an offer; manual it
// also says when the check failed or nothing is newer. What the menu's "Check for Updates…"
// and the start-up check call.
void check_for_updates(Studio& studio, bool manual);

// Shows the dialog that fits the fetch result and, on "Install and Relaunch", starts the install
// of the first newer release.
void show_update_result(Studio& studio, quorvel_core::Result<update::Feed> result, bool manual);

// The offer's text: the current version, then every newer release with its notes.
std::string update_offer_text(const std::vector<const update::Release*>& newer);

// Sets the new program to start once the window has closed and asks to quit; when it cannot be
// started, says "Update installed" and keeps running.
void relaunch_after_update(Studio& studio, const std::filesystem::path& program_folder);

}  // namespace quorvel_gui
