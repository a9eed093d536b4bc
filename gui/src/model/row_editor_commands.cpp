/*
 * Edits one script line in place and moves lines within the project. Opening the editor copies the
 * line into a snapshot and fills three inputs from it; saving compares that snapshot with the line
 * in memory and on disk before the inputs go into the project and are committed. The form, the
 * open flag and the row state in tracks are set and cleared together. Saving and moving both keep
 * a copy from before the change and put it back when the commit fails.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/row_editor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The inline line editor and moving lines up and down the script.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Line;
using quorvel_core::Status;

namespace {

// Ignores case for A to Z only; other bytes must match exactly. The size test comes first because
// std::equal would otherwise read past the end of a shorter b.
bool same_id(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Notes that are missing or not a string give no value, which same_fields treats as different from
// an empty string.
std::optional<std::string> notes_of(const Line& line) {
  const auto found = line.extra.find("line_notes");
  if (found == line.extra.end() || !found->second.is_string()) return std::nullopt;
  return found->second.get<std::string>();
}

// What the editor writes: a difference in any of these means someone else changed the line.
bool same_fields(const Line& a, const Line& b) {
  return a.text == b.text && a.character == b.character && notes_of(a) == notes_of(b);
}

std::optional<std::size_t> project_index(const Studio& studio, std::string_view id) {
  const auto& lines = studio.store.project.lines;
  const auto found =
      std::find_if(lines.begin(), lines.end(), [&](const Line& line) { return line.id == id; });
  if (found == lines.end()) return std::nullopt;
  return static_cast<std::size_t>(found - lines.begin());
}

// The line's fields in the project that this program last read, unless another program saved
// since; then as the file holds them now.
std::optional<Line> line_on_disk(const Studio& studio, const std::string& id) {
  if (!studio.store.changed()) {
    auto line = studio.store.project.line(id);
    if (!line) return std::nullopt;
    return **line;
  }
  // A second store is opened so that the project in memory stays untouched. If it can't be read
  // the result is empty, and save_line_edit then refuses to save.
  auto fresh = quorvel_core::Store::open(studio.store.root);
  if (!fresh) return std::nullopt;
  auto line = fresh->project.line(id);
  if (!line) return std::nullopt;
  return **line;
}

}  // namespace

namespace tracks {

// Leaves counter one past the number it used, so a further call goes on from there. With counter 4
// and "LINE_0004" already in the project, it returns "line_0005" and counter becomes 6.
std::string next_free_line_id(std::size_t& counter, const quorvel_core::Project& project) {
  for (;;) {
    char id[32];
    std::snprintf(id, sizeof id, "line_%04zu", counter);
    ++counter;
    const bool taken = std::any_of(project.lines.begin(), project.lines.end(),
                                   [&](const Line& line) { return same_id(line.id, id); });
    if (!taken) return id;
  }
}

Input speaker_input(const Line& line) {
  return new_input(line.character.value_or(""));
}

Input dialogue_input(const Line& line) {
  return new_input(line.text);
}

Input notes_input(const Line& line) {
  return new_input(notes_of(line).value_or(""));
}

}  // namespace tracks

Line Studio::draft_new_line() const {
  Line line;
  std::size_t counter = store.project.lines.size() + 1;
  line.id = tracks::next_free_line_id(counter, store.project);
  if (const auto* selected = selected_line()) {
    line.chapter = selected->chapter;
    line.scene = selected->scene;
    line.character = selected->character;
    line.locale = selected->locale;
  }
  line.status = "unrecorded";
  return line;
}

void close_row_editor(Studio& studio) {
  studio.row_form.reset();
  studio.row_editor_open = false;
  studio.tracks.editor = tracks::RowEditor{};
}

Status open_row_editor(Studio& studio, bool new_line) {
  const Line* selected = studio.selected_line();
  if (!new_line && !selected) {
    return fail(std::move(studio.store.project.line(studio.prefs.line).error()));
  }
  studio.stop_playback();
  studio.wave.open = false;
  studio.wave.selection.reset();

  const std::size_t at = studio.selected_visible_index();
  // A new line's row is just below the selection, or 0 when nothing is visible. With the last of
  // five rows selected (at is 4), row is 5, one past the end, while the scroll target below stays
  // at 4.
  const std::size_t row = new_line ? std::min(at + 1, studio.visible.size()) : at;
  RowForm form;
  form.snapshot = new_line ? studio.draft_new_line() : *selected;
  form.speaker = tracks::speaker_input(form.snapshot);
  form.notes = tracks::notes_input(form.snapshot);
  form.dialogue = tracks::dialogue_input(form.snapshot);
  form.dialogue->focus = true;

  studio.row_form = std::move(form);
  studio.row_editor_open = true;
  studio.tracks.editor = tracks::RowEditor{true, row, new_line};
  // On an empty list size() - 1 would wrap around to a huge number.
  if (!studio.visible.empty()) {
    studio.window.scroll_to = std::min(new_line ? at + 1 : at, studio.visible.size() - 1);
  }
  return {};
}

Status save_line_edit(Studio& studio) {
  if (!studio.row_form || !studio.row_editor_open) return fail(kNoLineEdited);
  const RowForm& form = *studio.row_form;
  const bool new_line = studio.tracks.editor.new_line;

  Line line = form.snapshot;
  // The text is revised on a copy, so a blank one is refused before the project is touched.
  line.revise(form.dialogue->text);
  if (quorvel_core::unicode::blank(line.text)) return fail(kEnterDialogue);
  const std::string speaker(quorvel_core::unicode::trim(form.speaker->text));
  const std::optional<std::string> character =
      speaker.empty() ? std::nullopt : std::optional<std::string>(speaker);
  const std::string notes = form.notes->text;

  // A failed save leaves the lines in memory as they were, so no later save carries it.
  quorvel_core::Project before = studio.store.project;
  auto& lines = studio.store.project.lines;
  if (!new_line) {
    // The snapshot must match both the line in memory, which may have been reloaded since the
    // editor opened, and the line on disk. A line missing from either place is refused in the same
    // way.
    const auto index = project_index(studio, line.id);
    const auto on_disk = line_on_disk(studio, line.id);
    if (!index || !on_disk || !same_fields(lines[*index], form.snapshot) ||
        !same_fields(*on_disk, form.snapshot)) {
      return fail(kRowChangedElsewhere);
    }
    // Writes just the edited fields, so what else the stored line has gained since the snapshot is
    // kept.
    Line& stored = lines[*index];
    stored.extra["line_notes"] = notes;
    stored.revise(line.text);
    stored.character = character;
  } else {
    line.character = character;
    line.extra["line_notes"] = notes;
    // The visible list holds indices into the project's lines. A new line goes right after the
    // selected one if that is shown, otherwise to the end of the script.
    const auto& visible = studio.visible;
    const auto selected = project_index(studio, studio.prefs.line);
    const bool shown =
        selected && std::find(visible.begin(), visible.end(), *selected) != visible.end();
    const auto place =
        shown ? lines.begin() + static_cast<std::ptrdiff_t>(*selected + 1) : lines.end();
    lines.insert(place, line);
  }
  if (auto saved = studio.store.commit(); !saved) {
    studio.store.project = std::move(before);
    return saved;
  }

  studio.complete_tour_step(new_line ? 6 : 7);
  // Closing destroys the form that the reference above points into, so nothing may read it from
  // here on; line is a copy and stays usable.
  close_row_editor(studio);
  const std::string id = line.id;
  studio.prefs.line = id;
  studio.refresh_lines(false);
  if (studio.prefs.line != id) {
    // The search or a filter hides the saved line: they give way so the line shows.
    studio.filters.clear();
    studio.query.clear();
    studio.clear_search_field();
    studio.prefs.line = id;
    studio.refresh_lines(false);
  }
  studio.reveal_selected_line();
  return {};
}

Status row_editor_command(Studio& studio, std::string_view name) {
  if (name == "edit-row") return open_row_editor(studio, false);
  if (name == "new-row") return open_row_editor(studio, true);
  if (name == "save-row") return save_line_edit(studio);
  if (name == "cancel-row") {
    close_row_editor(studio);
    return {};
  }
  return unknown_command(name);
}

Status move_line(Studio& studio, std::string_view line, std::string_view target, bool after) {
  if (studio.recording || studio.pod_capture || studio.row_editor_open || !studio.sheet.empty()) {
    return fail(kFinishFirst);
  }
  if (line == target) return {};
  const auto index = project_index(studio, line);
  if (!index) return fail(kMissingLine);
  studio.stop_playback();
  auto& project = studio.store.project;
  const auto order = project.lines;
  if (auto placed = project.place_line(line, target, after); !placed) return placed;
  const std::string id(line);
  studio.prefs.line = id;
  if (auto saved = studio.commit(); !saved) {
    project.lines = order;
    return saved;
  }
  studio.refresh_lines(false);
  // Pushed only after the commit, so a failed move leaves no undo step. The index is the line's
  // place before the move.
  studio.push_undo(journal::Order{id, *index});
  studio.reveal_selected_line();
  return {};
}

}  // namespace quorvel_gui
