#include <string>

#include "quorvel/core/read_check.hpp"
#include "sheet_ui.hpp"

// The voice and check sheets: generating takes with a voice, and checking a recording against
// its script.
namespace quorvel_gui::view::sheet {

namespace {

void batch_sheet(Ui& ui) {
  ui.note("Each completed take is saved immediately. You can stop after any line.");
  ui.check("batch-scope", "Use saved voices for this provider when available", false);
  ui.footer({{"close:batch", "Cancel"},
             {"batch-plan", "Review Lines"},
             {"batch-start", "Generate Takes", true}});
}

void speech_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  if (const auto* line = studio.selected_line()) ui.note(line->text, false);
  ui.caption(studio.wave.selection ? "Replace selection" : "New take");
  ui.check("trim", "Trim quiet edges", false);
  ui.same_line(16);
  ui.check("level", "Match level", false);
  const std::string heard = studio.sheet == "Review Pickup" ? "Pickup" : "solo";
  ui.pill("listen-preview:" + heard, "Listen", "play");
  ui.footer({{"close:voice", "Cancel"}, {"generate-preview", "Generate Preview", true}});
}

}  // namespace

void voice_sheet(Ui& ui) {
  if (ui.studio.sheet == "Generate Missing Lines") return batch_sheet(ui);
  speech_sheet(ui);
}

void check_recording_sheet(Ui& ui) {
  const auto* line = ui.studio.selected_line();
  const auto* take = line ? line->active() : nullptr;
  if (line) {
    ui.caption("Script");
    ui.note(line->text, false);
  }
  if (take && take->transcript) {
    std::string heard;
    for (const auto& word : take->transcript->words)
      heard += (heard.empty() ? "" : " ") + word.text;
    ui.caption("Heard");
    ui.note(heard, false);
    const auto check = line->read_check();
    if (check && !check->missing.empty()) {
      std::string expected;
      for (const auto& word : check->missing) expected += (expected.empty() ? "" : " ") + word;
      ui.caption("Expected words");
      ui.note(expected, false);
    }
    if (check && !check->substitutions.empty()) {
      ui.gap(4);
      ui.bold("Review words");
      for (const auto& [position, expected] : check->substitutions) {
        if (position >= take->transcript->words.size()) continue;
        const std::string at = std::to_string(position);
        ui.icon_button("review-listen:" + at, "play");
        ui.same_line(4);
        ui.text(take->transcript->words[position].text, 13, 600);
        ui.same_line();
        ui.text("Script · " + expected, 13, 400, true);
        ui.same_line();
        ui.pill("review-correct:" + at, "Correct Text…");
        ui.same_line(4);
        ui.pill("review-edit:" + at, "Select Audio");
      }
    }
  }
  ui.footer({{"play-check", "Listen Again"}, {"close:check", "Done", true}});
}

}  // namespace quorvel_gui::view::sheet
