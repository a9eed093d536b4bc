// quorvel-studio: wires the model, the views and the platform layer into the desktop program.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "quorvel/core/app_support.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/startup.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/updater.hpp"
#include "quorvel/gui/platform/desktop.hpp"
#include "quorvel/gui/platform/folder_watcher.hpp"
#include "quorvel/gui/platform/key_store.hpp"
#include "quorvel/gui/platform/process.hpp"
#include "quorvel/gui/platform/window.hpp"
#include "quorvel/gui/update/install.hpp"
#include "quorvel/gui/views/main_window.hpp"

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
  const auto site = update::build_site();
  studio->updater.setup = UpdaterSetup{std::make_shared<update::CurlClient>(), site.feed, site.home,
                                       site.public_key, update::running_executable()};

  // A hook for the smoke test: save an early drawn frame as a PNG, then quit as on a close.
  const char* screenshot = std::getenv("QUORVEL_SCREENSHOT");
  int exit_code = 0;
  int frames = 0;
  (*window)->on_close([&studio] { return studio->finish_recording_on_close(); });
  // The silent check once the window is open; the screenshot run of the smoke test stays offline.
  if (!screenshot) check_for_updates(*studio, false);

  while ((*window)->handle_events(frames < 3 ? 0 : 230)) {
    executor.drain_main();
    (*window)->begin_frame();
    view::Frame frame;
    view::render_main_window(*studio, (*window)->fonts(), frame);
    (*window)->render();
    // The third frame: by then every window has been laid out once.
    if (screenshot && *screenshot && frames == 2) {
      if (auto saved = (*window)->save_screenshot(screenshot); !saved) {
        std::fprintf(stderr, "%s\n", saved.error().joined().c_str());
        exit_code = 1;
      }
      platform::Window::request_quit();
    }
    (*window)->present();
    for (const auto& command : frame.commands()) studio->run_command(command);
    studio->expire_status();
    if (studio->updater.relaunch) platform::Window::request_quit();
    ++frames;
  }
  studio->finish_recording_on_quit(std::cerr);
  // Queued jobs use the studio and the services (the keyring among them): they end first.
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
