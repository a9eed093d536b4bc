#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/seams.hpp"

// Stand-ins for the machine, for tests of the model: they record what was asked of them and
// answer as the test sets them up.
namespace quorvel_gui::testing {

class FakeClock final : public Clock {
 public:
  SteadyTime now() const override { return now_; }
  void advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  SteadyTime now_ = SteadyTime{} + std::chrono::hours(1);
};

// Remembers the watched folder and its callback; `touch` plays an event. `fail` makes the next
// watch fail, as a folder that cannot be watched does.
class FakeWatcher final : public FolderWatcher {
 public:
  struct Entry {
    std::filesystem::path folder;
    std::function<void(const std::filesystem::path&)> on_change;
    std::shared_ptr<bool> alive;
  };

  Result<std::unique_ptr<Watch>> watch(
      const std::filesystem::path& folder,
      std::function<void(const std::filesystem::path&)> on_change) override {
    if (fail) return quorvel_core::fail("Cannot watch " + folder.string());
    auto alive = std::make_shared<bool>(true);
    watches.push_back({folder, std::move(on_change), alive});
    return std::unique_ptr<Watch>(new Handle(alive));
  }

  // Plays an event naming `name` inside the newest live watch's folder.
  void touch(const std::string& name) {
    for (auto entry = watches.rbegin(); entry != watches.rend(); ++entry) {
      if (*entry->alive) return entry->on_change(entry->folder / name);
    }
  }
  std::size_t live() const {
    std::size_t count = 0;
    for (const auto& entry : watches) count += *entry.alive ? 1 : 0;
    return count;
  }

  bool fail = false;
  std::vector<Entry> watches;

 private:
  struct Handle final : Watch {
    explicit Handle(std::shared_ptr<bool> alive) : alive(std::move(alive)) {}
    ~Handle() override { *alive = false; }
    std::shared_ptr<bool> alive;
  };
};

// Answers at once (granted when `state` is 3), or with `hold` keeps the answer for the test to
// give through `held`, as a system dialog the user has not answered yet.
class FakeMicrophone final : public MicrophoneAuthority {
 public:
  int status() const override { return state; }
  void request(std::function<void(bool)> done) override {
    ++requests;
    if (hold) {
      held = std::move(done);
    } else {
      done(state == 3);
    }
  }
  int state = 3;
  bool hold = false;
  int requests = 0;
  std::function<void(bool)> held;
};

class FakeKeyStore final : public KeyStore {
 public:
  Result<std::optional<std::string>> read() override {
    if (unavailable) return quorvel_core::fail("The keyring is not available");
    return key;
  }
  Status save(std::string_view value) override {
    if (unavailable) return quorvel_core::fail("The keyring is not available");
    key = std::string(value);
    return {};
  }
  Status remove() override {
    if (unavailable) return quorvel_core::fail("The keyring is not available");
    key.reset();
    return {};
  }
  std::optional<std::string> key;
  bool unavailable = false;
};

class FakeDialogs final : public Dialogs {
 public:
  void message(std::string_view title, std::string_view text) override {
    messages.emplace_back(std::string(title), std::string(text));
  }
  // Answered with `accept`.
  bool confirm(std::string_view title, std::string_view text, std::string_view accept_label,
               std::string_view decline_label) override {
    questions.push_back({std::string(title), std::string(text), std::string(accept_label),
                         std::string(decline_label)});
    return accept;
  }
  Result<std::optional<std::filesystem::path>> choose_file(
      std::string_view, const std::vector<FileFilter>&) override {
    return next_choice;
  }
  Result<std::optional<std::filesystem::path>> choose_folder(std::string_view) override {
    return next_choice;
  }
  Result<std::optional<std::filesystem::path>> choose_save_path(std::string_view,
                                                                std::string_view) override {
    return next_choice;
  }
  struct Question {
    std::string title, text, accept, decline;
  };
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<Question> questions;
  Result<std::optional<std::filesystem::path>> next_choice = std::nullopt;
  bool accept = false;
};

class FakeLauncher final : public Launcher {
 public:
  Status open(const std::filesystem::path& target) override {
    opened.push_back(target);
    return {};
  }
  Status start(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return {};
  }
  std::vector<std::filesystem::path> opened;
  std::vector<std::vector<std::string>> started;
};

class FakeClipboard final : public Clipboard {
 public:
  Status set_text(std::string_view value) override {
    contents = std::string(value);
    return {};
  }
  std::string text() const override { return contents; }
  std::string contents;
};

// One of each, wired into the Services a Studio takes.
struct FakeMachine {
  ManualExecutor executor;
  FakeClock clock;
  FakeWatcher watcher;
  FakeMicrophone microphone;
  FakeKeyStore keys;
  FakeDialogs dialogs;
  FakeLauncher launcher;
  FakeClipboard clipboard;

  Services services() {
    return Services{executor, clock, watcher, microphone, keys, dialogs, launcher, clipboard};
  }
};

}  // namespace quorvel_gui::testing
