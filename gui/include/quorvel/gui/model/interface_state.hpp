#pragma once

#include <filesystem>
#include <string>

#include "quorvel/gui/model/prefs.hpp"
#include "quorvel/gui/model/undo_journal.hpp"

namespace quorvel_gui {

// The text last written of each file the window keeps, so that an unchanged state touches no
// disk. Opening a project starts from empty texts, so its first save writes every file.
struct SavedTexts {
  std::string ui_state;
  std::string undo;
  std::string editor;
};

// Writes `.quorvel/ui-state.json` and `.quorvel/undo.json` under the project root, and the
// per-user editor setting under `app_support`, each only when its text changed: through the safe
// path rule, a temporary file and a rename. Failures are dropped: the file stays as it was and
// the next call tries again.
void save_prefs(const std::filesystem::path& project_root, const std::filesystem::path& app_support,
                const Prefs& prefs, const journal::Journal& journal, SavedTexts& saved);

}  // namespace quorvel_gui
