/*
 * Lets the application reach the desktop: it opens files in other programs, copies text, and asks
 * the user through message boxes and file choosers. Choosers are zenity processes whose exit code
 * and printed path chooser_answer turns into a path, no path or an error. A chooser call blocks
 * its thread until zenity ends, so close_choosers has to come from another thread; the two share
 * running_ under mutex_. Opened programs are not waited for; their ids stay in children_ until
 * reap finds them finished.
 */
#include "quorvel/gui/platform/desktop.hpp"

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>

#include "quorvel/gui/platform/process.hpp"

namespace quorvel_gui::platform {

using quorvel_core::fail;

namespace {

constexpr const char* kNoChooser = "No file chooser is available (install zenity)";

}  // namespace

Result<std::optional<std::filesystem::path>> chooser_answer(int exit_code, std::string output) {
  // Exit code 1 is zenity's cancel, which is an answer without a path and not an error.
  if (exit_code == 1) return std::optional<std::filesystem::path>();
  if (exit_code != 0) return fail(kNoChooser);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  // Only line ends at the back are cut: "/tmp/a b.txt\n" becomes "/tmp/a b.txt", while output of
  // "\n" alone ends up empty and counts as no choice.
  if (output.empty()) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(std::filesystem::path(output));
}

SpawnLauncher::~SpawnLauncher() {
  // Collects what has finished without waiting; a program that is still open outlives the
  // launcher.
  reap();
}

void SpawnLauncher::reap() {
  // With WNOHANG, waitpid gives 0 while the child runs, so only those stay. The child's id (now
  // reaped) and -1 (nothing left to wait for) both drop the entry.
  std::erase_if(children_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

Status SpawnLauncher::open(const std::filesystem::path& target) {
  return start({"xdg-open", target.string()});
}

Status SpawnLauncher::start(const std::vector<std::string>& argv) {
  // Finished children remain zombies until someone waits for them, so each start first clears
  // those of earlier calls.
  reap();
  auto pid = spawn_program(argv);
  if (!pid) return fail(std::move(pid.error()));
  children_.push_back(*pid);
  return {};
}

Status SdlClipboard::set_text(std::string_view text) {
  // SDL wants a terminated string, which a string_view does not promise.
  const std::string copy(text);
  if (SDL_SetClipboardText(copy.c_str()) != 0) {
    return fail(std::string("Cannot copy to the clipboard: ") + SDL_GetError());
  }
  return {};
}

std::string SdlClipboard::text() const {
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

Result<std::optional<std::filesystem::path>> DesktopDialogs::run_chooser(
    std::vector<std::string> argv) {
  auto ran = run_program(argv, [this](pid_t pid, bool running) {
    // The same lock covers the kill in close_choosers. run_program reports false before it reaps
    // the child, so an id found in running_ still belongs to that chooser and cannot have been
    // reused.
    const std::lock_guard lock(mutex_);
    if (running) {
      running_.insert(pid);
    } else {
      running_.erase(pid);
    }
  });
  if (!ran) return fail(std::move(ran.error()).context(kNoChooser));
  return chooser_answer(ran->exit_code, std::move(ran->output));
}

void DesktopDialogs::close_choosers() {
  const std::lock_guard lock(mutex_);
  for (const pid_t pid : running_) ::kill(pid, SIGTERM);
}

void DesktopDialogs::message(std::string_view title, std::string_view text) {
  const std::string heading(title);
  const std::string body(text);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, heading.c_str(), body.c_str(), parent_);
}

bool DesktopDialogs::confirm(std::string_view title, std::string_view text, std::string_view accept,
                             std::string_view decline) {
  const std::string heading(title);
  const std::string body(text);
  const std::string yes(accept);
  const std::string no(decline);
  // Return takes the default button, Escape the other one.
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, no.c_str()},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, yes.c_str()},
  };
  const SDL_MessageBoxData box{
      SDL_MESSAGEBOX_INFORMATION, parent_, heading.c_str(), body.c_str(), 2, buttons, nullptr};
  // Only button id 1 counts as consent: a box that fails to show, or is closed without a button,
  // reads as declined.
  int chosen = 0;
  return SDL_ShowMessageBox(&box, &chosen) == 0 && chosen == 1;
}

Result<std::optional<std::filesystem::path>> DesktopDialogs::choose_file(
    std::string_view title, const std::vector<FileFilter>& filters) {
  std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + std::string(title)};
  for (const auto& filter : filters) {
    std::string patterns;
    // Each pattern brings its own leading space: label "Audio" with *.wav and *.flac gives
    // "--file-filter=Audio | *.wav *.flac".
    for (const auto& pattern : filter.patterns) patterns += " " + pattern;
    argv.push_back("--file-filter=" + filter.label + " |" + patterns);
  }
  return run_chooser(std::move(argv));
}

Result<std::optional<std::filesystem::path>> DesktopDialogs::choose_folder(std::string_view title) {
  return run_chooser(
      {"zenity", "--file-selection", "--directory", "--title=" + std::string(title)});
}

Result<std::optional<std::filesystem::path>> DesktopDialogs::choose_save_path(
    std::string_view title, std::string_view suggested_name) {
  return run_chooser({"zenity", "--file-selection", "--save", "--confirm-overwrite",
                      "--title=" + std::string(title),
                      "--filename=" + std::string(suggested_name)});
}

}  // namespace quorvel_gui::platform
