// quorvel-studio: wires the model, the views and the platform layer into the desktop program.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "quorvel/core/app_support.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/listeners.hpp"
#include "quorvel/gui/model/main_window.hpp"
#include "quorvel/gui/model/menus.hpp"
#include "quorvel/gui/model/poll.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/startup.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/updater.hpp"
#include "quorvel/gui/platform/colour_scheme.hpp"
#include "quorvel/gui/platform/desktop.hpp"
#include "quorvel/gui/platform/folder_watcher.hpp"
#include "quorvel/gui/platform/key_store.hpp"
#include "quorvel/gui/platform/process.hpp"
#include "quorvel/gui/platform/window.hpp"
#include "quorvel/gui/update/install.hpp"
#include "quorvel/gui/views/listeners.hpp"
#include "quorvel/gui/views/main_window.hpp"
#include "quorvel/gui/views/menu_bar.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the program does not check for leaks at exit: the display, GL and bus
// libraries keep what they allocated until then, some of it in drivers unloaded before the
// report. Memory errors are still caught as they happen.
extern "C" const char* __lsan_default_options() {
  return "detect_leaks=0";
}
#endif

namespace {

using namespace quorvel_gui;

// Errors that cannot be shown in the window go to standard error as well.
int stop_with(platform::DesktopDialogs& dialogs, const std::string& title,
              const quorvel_core::Error& error) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), error.joined().c_str());
  dialogs.message(title, error.text());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is ever looked at.
  std::optional<std::string_view> first;
  if (argc > 1) first = argv[1];

  platform::DesktopDialogs startup_dialogs;
  auto support = quorvel_core::app_support();
  if (!support) return stop_with(startup_dialogs, kNoAppSupport, support.error());

  auto initial = open_initial_project(first, *support, startup_dialogs);
  if (!initial) return stop_with(startup_dialogs, kNoAppSupport, initial.error());

  auto window = platform::Window::open(platform::WindowOptions{});
  if (!window) {
    std::fprintf(stderr, "%s\n", window.error().joined().c_str());
    return 1;
  }

  PoolExecutor executor;
  executor.set_wake([] { platform::Window::wake(); });
  SystemClock clock;
  platform::InotifyWatcher watcher;
  platform::GrantedMicrophone microphone;
  platform::SecretKeyStore keys;
  platform::DesktopDialogs dialogs((*window)->native());
  platform::SpawnLauncher launcher;
  platform::SdlClipboard clipboard;
  const Services services{executor, clock, watcher, microphone, keys, dialogs, launcher, clipboard};

  auto studio = create_studio(services, std::move(*initial), *support);
  // "System" follows the desktop; a change there wakes the loop to draw in the new colours.
  platform::DesktopColourScheme desktop_scheme([] { platform::Window::wake(); });
  studio->desktop_dark = desktop_scheme.dark().value_or(true);
  const auto site = update::build_site();
  const auto http = std::make_shared<update::CurlClient>();
  studio->updater.setup =
      UpdaterSetup{http, site.feed, site.home, site.public_key, update::running_executable()};

  // Hooks for the tests of the real program: save an early drawn frame as a PNG, then quit as
  // on a close; print how many frames were drawn when the program ends.
  const char* screenshot = std::getenv("QUORVEL_SCREENSHOT");
  const char* count_frames = std::getenv("QUORVEL_FRAME_COUNT");
  int exit_code = 0;
  int frames = 0;
  (*window)->on_close([&studio] { return studio->finish_recording_on_close(); });
  // Keys act as they arrive, each press once: bindings, then the key map.
  (*window)->on_key([&studio, &window](const KeyPress& key, bool typing) {
    const KeyOutcome outcome = press_key(*studio, key, typing);
    (*window)->perform(outcome.call);
    return outcome.handled;
  });
  // Files from the desktop land on the zone the last drawn frame had under the pointer.
  view::Frame drawn;
  (*window)->on_drop([&studio, &drawn](const std::vector<std::filesystem::path>& paths, float x,
                                       float y, bool alt) {
    listeners::drop_files(*studio, view::drop_zone_at(*studio, drawn, {x, y}), paths, alt, x);
  });
  // The silent check once the window is open. The tests of the real program turn it off, so that
  // they never reach the network.
  const char* no_check = std::getenv("QUORVEL_NO_UPDATE_CHECK");
  if (!no_check || !*no_check) check_for_updates(*studio, false);

  // Frames are drawn only when something may look different: an event arrived (input, or a
  // background job's wake-up), the tick changed what is shown, or ImGui is still settling after
  // one of those (hover and layout catch up a frame late). Otherwise the loop sleeps until the
  // next tick.
  constexpr int kSettleFrames = 2;
  int settle = 3;  // every window is laid out once by the third frame
  PollLoop poll{studio, std::nullopt};
  while ((*window)->handle_events(settle > 0 ? 0 : poll_wait_ms(poll))) {
    bool draw = (*window)->had_events();
    if (const bool dark = desktop_scheme.dark().value_or(true); dark != studio->desktop_dark) {
      studio->desktop_dark = dark;
      draw = true;
    }
    if (executor.drain_main() > 0) draw = true;
    // An installed update: the window closes as on a quit, then the new program starts.
    if (studio->updater.relaunch) break;
    const LoopStep step = studio_poll_loop(poll);
    if (!step.running) break;
    if (step.redraw) draw = true;
    if (draw) {
      settle = kSettleFrames;
    } else if (settle > 0) {
      --settle;
    } else {
      continue;
    }

    // No title bar carries a subtitle here: the window's title holds both.
    const std::string subtitle = window_subtitle(*studio);
    (*window)->set_title(subtitle.empty() ? window_title(*studio)
                                          : window_title(*studio) + " — " + subtitle);
    (*window)->begin_frame();
    view::Frame frame;
    refresh_menu_bar(*studio);
    const auto action = view::render_menu_bar(studio->menu_bar.menus, frame);
    view::render_main_window(*studio, (*window)->fonts(), frame);
    (*window)->render();
    if (screenshot && *screenshot && frames == 2) {
      if (auto saved = (*window)->save_screenshot(screenshot); !saved) {
        std::fprintf(stderr, "%s\n", saved.error().joined().c_str());
        exit_code = 1;
      }
      platform::Window::request_quit();
    }
    (*window)->present();
    if (!frame.commands().empty()) settle = kSettleFrames;
    for (const auto& command : frame.commands()) studio->run_command(command);
    if (action) {
      settle = kSettleFrames;
      const AppCall call = run_menu_action(*studio, *action);
      // The update check is the model's own; the other calls are the window's.
      if (call == AppCall::CheckForUpdates) {
        check_for_updates(*studio, true);
      } else {
        (*window)->perform(call);
      }
    }
    drawn = std::move(frame);
    ++frames;
  }
  if (count_frames && *count_frames) std::fprintf(stderr, "frames drawn: %d\n", frames);
  studio->finish_recording_on_quit(std::cerr);
  // A chooser still open would keep its worker, and so the quit, waiting for the user.
  dialogs.close_choosers();
  // Queued jobs use the studio and the services (the keyring among them): they end first, an
  // update check or download without waiting for its server.
  http->stop();
  // A running audio check would otherwise wait for a window that no longer takes its rows.
  drop_audio_check_run(*studio);
  executor.finish();
  if (auto relaunch = studio->updater.relaunch) {
    // The new program starts in this process once everything here has been let go.
    studio.reset();
    window->reset();
    const auto replaced = platform::replace_process({relaunch->string()});
    std::fprintf(stderr, "%s\n", replaced.error().joined().c_str());
    return 1;
  }
  return exit_code;
}
