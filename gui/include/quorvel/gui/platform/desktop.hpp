#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>
#include <vector>

#include "quorvel/gui/model/seams.hpp"

struct SDL_Window;

// The desktop's services for the Studio: files opened with xdg-open, programs started with an
// argument vector, the SDL clipboard and message boxes, zenity's choosers, and a microphone that
// needs no permission on Linux.
namespace quorvel_gui::platform {

class SpawnLauncher final : public Launcher {
 public:
  ~SpawnLauncher() override;
  Status open(const std::filesystem::path& target) override;
  Status start(const std::vector<std::string>& argv) override;

 private:
  void reap();  // collects the children that ended, without waiting
  std::vector<pid_t> children_;
};

class SdlClipboard final : public Clipboard {
 public:
  Status set_text(std::string_view text) override;
  std::string text() const override;
};

class DesktopDialogs final : public Dialogs {
 public:
  explicit DesktopDialogs(SDL_Window* parent = nullptr) : parent_(parent) {}
  void message(std::string_view title, std::string_view text) override;
  bool confirm(std::string_view title, std::string_view text, std::string_view accept,
               std::string_view decline) override;
  Result<std::optional<std::filesystem::path>> choose_file(
      std::string_view title, const std::vector<FileFilter>& filters) override;
  Result<std::optional<std::filesystem::path>> choose_folder(std::string_view title) override;
  Result<std::optional<std::filesystem::path>> choose_save_path(
      std::string_view title, std::string_view suggested_name) override;
  // Ends the choosers still open (they answer as cancelled), so that the workers waiting for
  // them can finish when the program quits.
  void close_choosers();

 private:
  Result<std::optional<std::filesystem::path>> run_chooser(std::vector<std::string> argv);

  SDL_Window* parent_;
  std::mutex mutex_;
  std::set<pid_t> running_;
};

class GrantedMicrophone final : public MicrophoneAuthority {
 public:
  int status() const override { return 3; }
  void request(std::function<void(bool)> done) override { done(true); }
};

// The answer of a zenity chooser: the path on exit 0, nothing on cancel (exit 1), an error
// otherwise.
Result<std::optional<std::filesystem::path>> chooser_answer(int exit_code, std::string output);

}  // namespace quorvel_gui::platform
