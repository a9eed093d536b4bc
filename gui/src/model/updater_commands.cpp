/*
 * Checks for updates, offers a newer release and installs it. Both the feed request and the
 * installation run as jobs in two halves: the first works on captured copies, the second receives
 * the studio and the result. A check leads through show_update_result to start_install if the user
 * agrees, and from there to relaunch_after_update. Checks not started by the user stay silent
 * unless there is something to offer.
 */
#include <unistd.h>

#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/updater.hpp"
#include "quorvel/gui/update/install.hpp"

namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Result;

namespace {

constexpr const char* kNoUpdates = "Updates are not available in this build";

void start_install(Studio& studio, const update::Release& release) {
  const auto& setup = studio.updater.setup;
  // Copies the release's fields, because the release belongs to a feed that is gone by the time
  // the job's result arrives.
  update::InstallRequest request{release.url, release.version, setup.executable, setup.public_key};
  run_job<Studio, std::filesystem::path>(
      studio.services.executor, studio.shared_from_this(),
      [http = setup.http, request = std::move(request)]() -> Result<std::filesystem::path> {
        if (!http) return fail(kNoUpdates);
        return update::install_update(*http, request);
      },
      [](Studio& studio, Result<std::filesystem::path> installed) {
        // Only a failed install goes on to the message and the download page.
        if (installed) return relaunch_after_update(studio, *installed);
        const std::string home = studio.updater.setup.home_url;
        studio.services.dialogs.message(
            kInstallFailedTitle, installed.error().joined() + "\n\nDownload it from " + home);
        (void)studio.services.launcher.open(home);
      });
}

}  // namespace

// The manual flag travels with the job, so that the result knows whether failures and "up to date"
// are worth a dialog.
void check_for_updates(Studio& studio, bool manual) {
  run_job<Studio, update::Feed>(
      studio.services.executor, studio.shared_from_this(),
      [http = studio.updater.setup.http, url = studio.updater.setup.feed_url] {
        if (!http) return Result<update::Feed>(fail(kNoUpdates));
        return update::fetch_feed(*http, url);
      },
      [manual](Studio& studio, Result<update::Feed> feed) {
        show_update_result(studio, std::move(feed), manual);
      });
}

// Lists the releases in the order given, each version followed by its notes; a release without
// notes shows just its version.
std::string update_offer_text(const std::vector<const update::Release*>& newer) {
  std::string text = "You have " + std::string(update::kCurrentVersion) + ".\n";
  for (const auto* release : newer) {
    text += "\n" + release->version + "\n";
    for (const auto& note : release->notes) text += "• " + note + "\n";
  }
  return text;
}

void show_update_result(Studio& studio, Result<update::Feed> result, bool manual) {
  auto& dialogs = studio.services.dialogs;
  if (!result) {
    if (manual) dialogs.message(kCheckFailedTitle, result.error().text());
    return;
  }
  // These are pointers into the feed held by `result`, so they must not outlive this call.
  const auto newer = update::newer_releases(result->releases);
  if (newer.empty()) {
    if (manual) {
      dialogs.message(kUpToDateTitle,
                      "Version " + std::string(update::kCurrentVersion) + " is the latest.");
    }
    return;
  }
  // The first entry is both named in the title and installed, so this depends on newer_releases
  // putting the wanted release first.
  const std::string title = "Quorvel " + newer.front()->version + " is available";
  if (dialogs.confirm(title, update_offer_text(newer), kInstallButton, kLaterButton)) {
    start_install(studio, *newer.front());
  }
}

// Records the program to start next; nothing is launched here. If it cannot be run, the user is
// asked to reopen the application instead.
void relaunch_after_update(Studio& studio, const std::filesystem::path& program_folder) {
  // The new program keeps the running one's file name: /opt/app/run with the new folder /opt/new
  // gives /opt/new/run.
  const auto program = program_folder / studio.updater.setup.executable.filename();
  // The empty check is needed: with no file name the path would be the folder itself, and X_OK on
  // a folder succeeds when it can be searched.
  if (studio.updater.setup.executable.empty() || ::access(program.c_str(), X_OK) != 0) {
    studio.services.dialogs.message(kInstalledTitle, kReopenText);
    return;
  }
  studio.updater.relaunch = program;
}

}  // namespace quorvel_gui
