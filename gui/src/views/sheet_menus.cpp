/*
 * Lays out four menus by handing command strings, icons and labels to a Ui, whose studio supplies
 * the selected line, its takes and the current filters. The line and takes menus depend on that
 * selection. For the filters menu, distinct gathers values from the project's lines, labelled
 * pairs them with captions, and filter_row turns them into chips with the current one marked. The
 * studio is not changed here.
 */
#include <set>
#include <string>

#include "quorvel/gui/model/display.hpp"
#include "sheet_ui.hpp"

// The menus drawn as small sheets: File, Line, Takes and Filters.
namespace quorvel_gui::view::sheet {

namespace {

// The values of one line field over the lines that are shown anywhere, in order of first
// appearance.
template <class Field>
std::vector<std::string> distinct(const Studio& studio, Field field) {
  // The vector keeps the order and the set spots repeats: tags a, b on one line and b, c on the
  // next give a, b, c.
  std::vector<std::string> values;
  std::set<std::string> seen;
  for (const auto& line : studio.store.project.lines) {
    if (line.archived || line.episode_id()) continue;
    for (const auto& value : field(line)) {
      if (!value.empty() && seen.insert(value).second) values.push_back(value);
    }
  }
  return values;
}

// A filter row: "All" and one chip per value for the command "filter" with this key.
void filter_row(Ui& ui, std::string_view caption, const std::string& key,
                const std::vector<std::pair<std::string, std::string>>& values) {
  // A missing key counts as an empty value, which leaves the selection at index 0, the "All" chip.
  // That chip's command ends in an empty value, as in "filter:status:".
  const auto current = ui.studio.filters.find(key);
  const std::string chosen = current == ui.studio.filters.end() ? "" : current->second;
  std::vector<Choice> choices{{"filter:" + key + ":", "All"}};
  std::size_t selected = 0;
  for (const auto& [value, label] : values) {
    // Read before the push, the size is the index this value is about to get. With "All" at 0,
    // "recorded" in the status row becomes 2.
    if (value == chosen) selected = choices.size();
    choices.push_back({"filter:" + key + ":" + value, label});
  }
  ui.choice_row(caption, choices, selected);
}

// Uses each value as its own label. The pairs exist for the status row, where "needs_rerecord" is
// shown as "Pickup".
std::vector<std::pair<std::string, std::string>> labelled(const std::vector<std::string>& values) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& value : values) pairs.emplace_back(value, value);
  return pairs;
}

}  // namespace

void file_menu(Ui& ui) {
  ui.menu({{"New Project", "folder-plus", "New Project"},
           {"open", "folder-open", "Open Project"},
           {"Import Script", "file-input", "Import Script"},
           {"Export Script", "file-output", "Export Script"},
           {"Export", "share", "Export"},
           {"folder", "folder", "Show Project Folder"},
           {"Audio Setup", "settings-2", "Audio Setup"},
           {"Shortcuts", "keyboard", "Shortcuts"}});
}

// Draws nothing at all when no line is selected, since the id and the commands concern that line.
void line_menu(Ui& ui) {
  const auto* line = ui.studio.selected_line();
  if (!line) return;
  ui.icon_button("copy-id", "copy");
  ui.same_line(4);
  ui.text(line->id, 13, 400, true);
  ui.menu({{"Edit Line", "square-pen", "Edit Line"},
           {"variant", "git-branch", "Create Variant"},
           {"file", "file-input", "Import Audio"},
           {"Takes", "layers", "Manage Takes"},
           {"flag", "flag", "Mark for Pickup"},
           {"approve", "circle-check", "Approve"},
           {"retry", "rotate-ccw", "Trash and Record Again"},
           {"trash", "trash", "Move Take to Trash"}});
}

// Without a selected line only the closing menu is drawn. Otherwise each take that is not in the
// trash gets a row with its id, duration, and play and trash buttons.
void takes_menu(Ui& ui) {
  const auto* line = ui.studio.selected_line();
  if (line) {
    const auto* active = line->active();
    for (const auto& take : line->takes) {
      if (take.trashed) continue;
      // There may be no active take, in which case every row keeps the plain circle.
      const bool chosen = active && active->id == take.id;
      ui.pill("select:" + take.id, take.id, chosen ? "circle-check" : "circle");
      ui.same_line();
      ui.text(duration_text(take.duration()), 13, 400, true);
      ui.same_line(0);
      // Reserves 62 for the two icon buttons and the gap of 4 between them, so the sum must follow
      // any change to the buttons or the gap below.
      ui.align_right(29 * 2 + 4);
      ui.icon_button("audition:" + take.id, "play");
      ui.same_line(4);
      ui.icon_button("remove:" + take.id, "trash");
    }
    ui.footer();
  }
  ui.menu({{"file", "file-input", "Add Audio…"},
           {"external", "external", "Edit a Copy…"},
           {"variant", "git-branch", "Add Variant"}});
}

void filters_menu(Ui& ui) {
  const Studio& studio = ui.studio;
  filter_row(ui, "Status", "status",
             {{"unrecorded", "Unrecorded"},
              {"recorded", "Recorded"},
              {"approved", "Approved"},
              {"needs_rerecord", "Pickup"}});
  filter_row(ui, "Character", "character",
             labelled(distinct(studio, [](const quorvel_core::Line& line) {
               // A line without a character yields an empty string, which distinct drops, so it
               // adds no chip.
               return std::vector<std::string>{line.character.value_or("")};
             })));
  filter_row(ui, "Tag", "tag",
             labelled(distinct(studio, [](const quorvel_core::Line& line) { return line.tags; })));
  ui.gap(4);
  ui.note(
      "Try speaker:Mara, heard:light, note:quiet or is:missing. Use quotes for phrases and a minus "
      "sign to exclude a term.");
  ui.check("archived", "Include archived lines", studio.prefs.show_archived);
  ui.footer();
  ui.pill("filter", "Clear filters");
  ui.same_line(0);
  // The text measured here has to match the label of the button that follows, or the button will
  // not end at the right edge.
  ui.align_right(ui.pill_width("Done"));
  ui.primary("submit", "Done");
}

}  // namespace quorvel_gui::view::sheet
