#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"

// What the Studio needs of the machine, each behind a small interface: the platform layer
// implements them for the desktop, tests put fakes in their place (gui/tests/support/fakes.hpp).
namespace quorvel_gui {

using quorvel_core::Result;
using quorvel_core::Status;

using SteadyTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyTime now() const = 0;
};

// A running watch of one folder; dropping it stops the watch.
class Watch {
 public:
  virtual ~Watch() = default;
};

// Watches a folder (not its subfolders). `on_change` runs on the watcher's own thread with the
// path of every entry an event names, so it must only do thread-safe work (set a flag).
class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
  virtual Result<std::unique_ptr<Watch>> watch(
      const std::filesystem::path& folder,
      std::function<void(const std::filesystem::path&)> on_change) = 0;
};

// The microphone authorization state: 0 not determined, 1 restricted, 2 denied, 3 authorized.
class MicrophoneAuthority {
 public:
  virtual ~MicrophoneAuthority() = default;
  virtual int status() const = 0;
  // Asks for access; `done` receives whether it was granted.
  virtual void request(std::function<void(bool)> done) = 0;
};

// The one secret the application keeps: the ElevenLabs API key. Calls block (run them as
// background jobs). No store means an error, never a plain-text fallback.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual Result<std::optional<std::string>> read() = 0;
  virtual Status save(std::string_view key) = 0;
  virtual Status remove() = 0;
};

// A file filter of a chooser: its label and patterns such as "*.csv".
struct FileFilter {
  std::string label;
  std::vector<std::string> patterns;
};

// Native dialogs. The choosers block until the user answers, so the Studio calls them on a
// worker thread (they must not touch the window); they give nothing when the user cancels, an
// error when no chooser can be shown (the window then offers a path field of its own).
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void message(std::string_view title, std::string_view text) = 0;
  // A question with two buttons, `accept` the default; true when the user chose it.
  virtual bool confirm(std::string_view title, std::string_view text, std::string_view accept,
                       std::string_view decline) = 0;
  virtual Result<std::optional<std::filesystem::path>> choose_file(
      std::string_view title, const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::optional<std::filesystem::path>> choose_folder(std::string_view title) = 0;
  virtual Result<std::optional<std::filesystem::path>> choose_save_path(
      std::string_view title, std::string_view suggested_name) = 0;
};

// Other programs: files and folders shown in the desktop's own application, and programs run
// with an argument vector (never through a shell).
class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual Status open(const std::filesystem::path& target) = 0;
  virtual Status start(const std::vector<std::string>& argv) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Status set_text(std::string_view text) = 0;
  virtual std::string text() const = 0;
};

class Executor;

// Everything the Studio reaches the machine through; owned by whoever wires the program (main
// or a test) and outliving the Studio.
struct Services {
  Executor& executor;
  const Clock& clock;
  FolderWatcher& watcher;
  MicrophoneAuthority& microphone;
  KeyStore& keys;
  Dialogs& dialogs;
  Launcher& launcher;
  Clipboard& clipboard;
};

// The steady clock of the machine; it needs no platform code.
class SystemClock final : public Clock {
 public:
  SteadyTime now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace quorvel_gui
