#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

// The desktop's colour-scheme preference, which the "System" appearance follows: first the
// `org.freedesktop.appearance` setting of the desktop portal on the session bus, then the
// `color-scheme` key of GNOME's interface settings. None when neither states a preference.
namespace quorvel_gui::platform {

// The portal's value: 1 prefers dark, 2 prefers light, anything else states nothing.
std::optional<bool> portal_prefers_dark(uint32_t value);
// GNOME's value: "prefer-dark" or "prefer-light"; "default" and anything else state nothing.
std::optional<bool> gsettings_prefers_dark(std::string_view value);

// Asks the desktop now. Never starts a bus of its own: without a session bus the portal is
// skipped. Blocks for at most about half a second.
std::optional<bool> read_desktop_dark();

// Reads the preference on a thread of its own now and then, so that a change on the desktop
// reaches the window without the frame loop ever waiting on the bus. `changed` runs on that
// thread after the preference changed.
class DesktopColourScheme {
 public:
  explicit DesktopColourScheme(std::function<void()> changed = {},
                               std::chrono::milliseconds every = std::chrono::seconds(2));
  ~DesktopColourScheme();
  DesktopColourScheme(const DesktopColourScheme&) = delete;
  DesktopColourScheme& operator=(const DesktopColourScheme&) = delete;

  // The preference as last read (the first time while constructing); none when the desktop
  // states none.
  std::optional<bool> dark() const;

 private:
  void run(std::function<void()> changed, std::chrono::milliseconds every);

  std::atomic<int> state_{-1};  // -1 none, 0 light, 1 dark
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorvel_gui::platform
