#include <string>
#include <utility>

#include "quorvel/core/script.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// "Import Script": the chosen file's import tried on a copy of the project first, then applied.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Status;

quorvel_core::script::ImportOptions ScriptImport::options() const {
  quorvel_core::script::ImportOptions options;
  options.mode = mode;
  return options;
}

Status set_import_mode(ScriptImport& import, const quorvel_core::Project& project,
                       std::string_view mode) {
  if (mode != "merge" && mode != "append" && mode != "replace") {
    return fail("Unknown import mode");
  }
  bool script_lines = false;
  for (const auto& line : project.lines) script_lines = script_lines || !line.episode_id();
  if (!script_lines) return fail("No existing script");
  import.mode = std::string(mode);
  import.preview.reset();
  return {};
}

Status Studio::preview_script_import() {
  auto& import = sheet_state.script_import;
  if (!import) return fail("Choose a script");
  auto options = import->options();
  options.column_map = input_value("Column map");
  options.auto_id_pattern = input_value("Auto ID pattern");
  import->preview.reset();
  auto rows = quorvel_core::script::read_script(import->path, options.column_map);
  if (!rows) return fail(std::move(rows.error()));
  quorvel_core::Project copy = store.project;
  auto report = copy.import(*rows, options);
  if (!report) return fail(std::move(report.error()));
  import->preview = std::move(*report);
  import->previewed_bytes = store.bytes;
  import->options_shown = false;
  import->page = 0;
  return {};
}

Status Studio::submit_import_script() {
  auto& pending = sheet_state.script_import;
  if (!pending) return fail("Choose a script");
  if (pending->options_shown || !pending->preview) return preview_script_import();

  // The sheet closes before the import is applied: a failure leaves nothing to confirm again.
  ScriptImport import = std::move(*pending);
  pending.reset();
  sheet.clear();
  if (import.previewed_bytes != store.bytes) return fail("Review the script first");
  auto options = import.options();
  options.column_map = input_value("Column map");
  options.auto_id_pattern = input_value("Auto ID pattern");
  auto rows = quorvel_core::script::read_script(import.path, options.column_map);
  if (!rows) return fail(std::move(rows.error()));
  const auto before = store.project;
  auto report = store.project.import(*rows, options);
  if (!report) return fail(std::move(report.error()));
  if (auto saved = store.commit(); !saved) {
    store.project = before;
    return saved;
  }
  refresh_lines(false);
  complete_tour_step(0);
  const auto count = report->imported;
  show_status("Imported " +
              (count == 1 ? std::string("1 line") : std::to_string(count) + " lines"));
  return {};
}

}  // namespace quorvel_gui
