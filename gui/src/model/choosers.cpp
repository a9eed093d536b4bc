#include <cstdlib>
#include <string>
#include <utility>

#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/studio.hpp"

// File and folder choosers. The chooser program runs on a worker, so the window goes on drawing
// and taking background results while the user picks; the answer comes back as a main task.
namespace quorvel_gui {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::Status;

void Studio::start_chooser(Chooser chooser) {
  chooser.generation = ++sheet_state.chooser_generation;
  chooser.typing = false;
  const Chooser request = chooser;  // the worker's own copy; the Studio's may change meanwhile
  sheet_state.chooser = std::move(chooser);
  Dialogs& dialogs = services.dialogs;
  run_job<Studio, std::optional<fs::path>>(
      services.executor, shared_from_this(),
      [&dialogs, request]() -> quorvel_core::Result<std::optional<fs::path>> {
        switch (request.kind) {
          case Chooser::Kind::Folder:
            return dialogs.choose_folder(request.title);
          case Chooser::Kind::Save:
            return dialogs.choose_save_path(request.title, request.suggested);
          case Chooser::Kind::File:
            break;
        }
        return dialogs.choose_file(request.title, request.filters);
      },
      [generation = request.generation](Studio& studio,
                                        quorvel_core::Result<std::optional<fs::path>> answer) {
        auto& pending = studio.sheet_state.chooser;
        // A chooser that was cancelled or replaced meanwhile has no one to answer.
        if (!pending || pending->generation != generation) return;
        if (!answer) {
          // No chooser program could be shown: the window asks for the path itself.
          pending->path->text = pending->suggested;
          pending->path->focus = true;
          pending->typing = true;
          return;
        }
        if (!*answer) {
          pending.reset();
          return;
        }
        pending->path->text = (*answer)->string();
        studio.run_command("chooser-done");
      });
}

Status Studio::finish_chooser() {
  if (!sheet_state.chooser) return {};
  Chooser chooser = std::move(*sheet_state.chooser);
  sheet_state.chooser.reset();
  const std::string text(chooser.path->text);
  if (text.find_first_not_of(" \t") == std::string::npos) return {};
  fs::path path(text);
  // A typed path is taken from the home folder, as the chooser would show it.
  if (path.is_relative()) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return fail("Enter the full path");
    path = fs::path(home) / path;
  }
  return chosen_path(chooser.purpose, path);
}

}  // namespace quorvel_gui
