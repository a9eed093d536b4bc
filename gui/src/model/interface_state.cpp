#include "quorvel/gui/model/interface_state.hpp"

#include <system_error>

#include "quorvel/core/paths.hpp"

namespace quorvel_gui {

namespace {

// Writes one file when its text changed; `last` is updated only when the write succeeded, so a
// failed write is tried again by the next call.
void write_if_changed(const std::filesystem::path& root, std::string_view relative,
                      const std::string& text, std::string& last) {
  if (text == last) return;
  auto path = quorvel_core::local(root, relative);
  if (!path) return;
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return;
  if (!quorvel_core::atomic(*path, text)) return;
  last = text;
}

}  // namespace

void save_prefs(const std::filesystem::path& project_root, const std::filesystem::path& app_support,
                const Prefs& prefs, const journal::Journal& journal, SavedTexts& saved) {
  write_if_changed(project_root, ".quorvel/ui-state.json", prefs_text(prefs), saved.ui_state);
  write_if_changed(project_root, ".quorvel/undo.json", journal::journal_text(journal), saved.undo);
  // The editor setting belongs to the user; nothing to write until one is chosen.
  if (!app_support.empty() && !(prefs.editor.empty() && saved.editor.empty()))
    write_if_changed(app_support, "editor", prefs.editor, saved.editor);
}

}  // namespace quorvel_gui
