/*
 * Turns a command name, plus a take id where one is needed, into a change to the selected line or
 * its takes. Each helper works on the line named by the preferences, saves through the store and
 * refreshes the line list, which may move the selection, so ids are copied beforehand. Trashing a
 * take or archiving a line also adds a journal entry, and undo later hands the newest entry to
 * Reverse, which holds one way back per entry type. Failures come back as a Status for the caller
 * to show.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "quorvel/audio/history.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"
#include "quorvel/gui/model/transfers.hpp"

// Takes and line status of the selected line, the line commands, and undo through the journal.
// Review and the external editor are in review.cpp and handoff_commands.cpp.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Line;
using quorvel_core::Status;

namespace {

constexpr const char* kAlreadyFirst = "Already at first line";
constexpr const char* kApproveNeedsTake = "Record a take before approving";
constexpr const char* kNothingToRestore = "Nothing to restore";
constexpr const char* kMovedLineGone = "The moved line no longer exists";

// Playback stops first because the action can change which take is active. A failed action returns
// before anything is journaled or refreshed. Of the three actions used here, only "trash" leaves
// an undo entry; "select" and "restore" do not.
Status apply_take_action(Studio& studio, std::string_view action, std::string_view take) {
  studio.stop_playback();
  const std::string line = studio.prefs.line;
  if (auto managed = studio.store.manage(line, take, action); !managed) return managed;
  if (action == "trash") {
    studio.push_undo(journal::Take{line, std::string(take)});
    studio.show_status(kTakeTrashed);
  }
  studio.refresh_lines(false);
  return {};
}

Status trash_active(Studio& studio) {
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  // Copied, because the take pointer leads into the project that the store is about to change.
  const std::string id = (*take)->id;
  return apply_take_action(studio, "trash", id);
}

// Moves the selection up one visible row and trashes the active take there: from row 3 it acts on
// row 2. On row 0 it fails before touching playback or selection. If the line above has no active
// take, the error is returned with the selection already moved.
Status previous_trash(Studio& studio) {
  const std::size_t index = studio.selected_visible_index();
  if (index == 0) return fail(kAlreadyFirst);
  studio.stop_playback();
  studio.select_visible_line(index - 1);
  // Remembered so that a selection moved by the refresh inside trash_active can be noticed and put
  // back.
  const std::string line = studio.prefs.line;
  if (auto trashed = trash_active(studio); !trashed) return trashed;
  if (studio.prefs.line != line) {
    // The status filter hid the line it just trashed from; show it again.
    studio.filters.erase("status");
    studio.prefs.line = line;
    studio.refresh_lines(false);
  }
  return {};
}

// Works as a toggle: asking for the status the line already has takes it back to the one its takes
// imply. Flagging a line with an active take gives "needs_rerecord", and flagging it again gives
// "recorded", or "unrecorded" if no take is active by then. Approval needs an active take;
// flagging does not.
Status set_status(Studio& studio, std::string_view target) {
  auto line = studio.store.project.edit(studio.prefs.line);
  if (!line) return fail(std::move(line.error()));
  Line& edited = **line;
  if (target == "approved" && !edited.active()) return fail(kApproveNeedsTake);
  if (edited.status == target) {
    edited.status = edited.active() ? "recorded" : "unrecorded";
  } else {
    edited.status = std::string(target);
  }
  return studio.commit();
}

// Stores the hash of the line's present text in its selected take, so the two agree until the text
// changes again. No audio is touched.
Status acknowledge(Studio& studio) {
  auto line = studio.store.project.edit(studio.prefs.line);
  if (!line) return fail(std::move(line.error()));
  auto take = (*line)->selected();
  if (!take) return fail(std::move(take.error()));
  (*take)->text_sha256 = quorvel_core::hash((*line)->text);
  return studio.commit();
}

// Puts a copy without takes directly below the selected line, selects it and opens it for editing.
// The sheet opens only once the copy is saved.
Status create_variant(Studio& studio) {
  auto& lines = studio.store.project.lines;
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [&](const Line& line) { return line.id == studio.prefs.line; });
  if (found == lines.end())
    return fail(std::move(studio.store.project.line(studio.prefs.line).error()));
  Line copy = *found;
  // A variant of a variant is numbered from the original line, so copying "intro_alt1" gives
  // "intro_alt2" and not "intro_alt1_alt1".
  const std::string base = found->variant_of.value_or(found->id);
  std::string id;
  // Takes the lowest free number, filling gaps: with "_alt1" and "_alt3" in use, the new line
  // becomes "_alt2".
  for (uint64_t n = 1;; ++n) {
    id = base + "_alt" + std::to_string(n);
    if (!studio.store.project.line(id)) break;
  }
  copy.id = id;
  copy.variant_of = base;
  // File stems are unique like ids: the copy names its files after its own id.
  copy.file_stem.reset();
  // The takes belong to the source line, so the copy must neither list them nor keep one selected.
  copy.takes.clear();
  copy.select(std::nullopt);
  // Inserting may move the whole vector, so the iterator and references into it must not be used
  // after this.
  lines.insert(found + 1, std::move(copy));
  // Set before the commit, whose refresh then already works with the new line as the selected one.
  studio.prefs.line = id;
  if (auto saved = studio.commit(); !saved) return saved;
  return studio.open_sheet("Edit Line");
}

Status toggle_archive(Studio& studio) {
  auto line = studio.store.project.edit(studio.prefs.line);
  if (!line) return fail(std::move(line.error()));
  const std::string id = (*line)->id;
  const bool archived = !(*line)->archived;
  // Read before the commit, because its refresh rebuilds the visible list and the old row could no
  // longer be found.
  const std::size_t former = studio.selected_visible_index();
  (*line)->archived = archived;
  studio.stop_playback();
  if (auto saved = studio.commit(); !saved) return saved;
  // Only archiving is journaled and announced; bringing a line back is done by the same command.
  // The entry is pushed after the save, so a failed save leaves nothing to undo.
  if (archived) {
    studio.push_undo(journal::Archived{id});
    studio.complete_tour_step(8);
    studio.show_status(kLineArchived);
    if (!studio.visible.empty()) {
      // Keeps the selection at the same row, or the last one if the list got shorter: row 4 of a
      // list now 4 long becomes row 3. The check for an empty list keeps the subtraction from
      // wrapping.
      studio.select_visible_line(std::min(former, studio.visible.size() - 1));
    }
  }
  studio.sheet.clear();
  return {};
}

Status copy_line_id(Studio& studio) {
  const Line* line = studio.selected_line();
  // The lookup is repeated because selected_line reports a missing line only as null, without the
  // error text.
  if (!line) return fail(std::move(studio.store.project.line(studio.prefs.line).error()));
  if (auto copied = studio.services.clipboard.set_text(line->id); !copied) return copied;
  studio.show_hint("Line ID copied");
  return {};
}

// Reverses one journal entry; `line` and `message` say where it happened and what to show.
struct Reverse {
  // The references point at locals of undo, which reads them only after the reversal succeeded.
  Studio& studio;
  std::string& line;
  std::string& message;

  // Calls the store directly instead of apply_take_action; undo does the refresh and shows the
  // message itself.
  Status operator()(const journal::Take& entry) const {
    line = entry.line;
    message = "Take restored";
    return studio.store.manage(entry.line, entry.take, "restore");
  }
  Status operator()(const journal::Archived& entry) const {
    line = entry.line;
    message = "Line restored";
    auto found = studio.store.project.edit(entry.line);
    if (!found) return fail(std::move(found.error()));
    (*found)->archived = false;
    return studio.store.commit();
  }
  // The line is taken out before it is put back, so the index counts positions in the list without
  // it. With A C B D and index 1 for B, removing B leaves A C D and inserting gives A B C D. An
  // index past the end is clamped and appends the line.
  Status operator()(const journal::Order& entry) const {
    line = entry.line;
    message = "Line order restored";
    auto& lines = studio.store.project.lines;
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const Line& each) { return each.id == entry.line; });
    if (found == lines.end()) return fail(kMovedLineGone);
    Line moved = std::move(*found);
    lines.erase(found);
    const auto index = static_cast<std::size_t>(std::min<uint64_t>(entry.index, lines.size()));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
    return studio.store.commit();
  }
  // The line to show is known only from the result, unlike in the other cases.
  Status operator()(const journal::Transfer& entry) const {
    auto shown = transfers::undo_transfer(entry, studio.store);
    if (!shown) return fail(std::move(shown.error()));
    line = std::move(*shown);
    message = kAudioRestored;
    return {};
  }
  // The history step is addressed by line alone, so it is refused unless the edited take is still
  // the active one; otherwise another take's edit could be undone.
  Status operator()(const journal::Edited& entry) const {
    line = entry.line;
    message = "Edit undone";
    auto found = studio.store.project.line(entry.line);
    if (!found) return fail(std::move(found.error()));
    if ((*found)->active_take_id != entry.take) {
      return fail("Select take " + entry.take + " on " + entry.line + " to undo its edits.");
    }
    // The journal drops this entry itself once the step is saved.
    if (entry.line == studio.prefs.line) {
      // Passing false stops commit_take_change from forgetting the journal entry a second time and
      // from showing its own hint.
      return commit_take_change(
          studio, quorvel_audio::history::Change{quorvel_audio::history::Change::Undo{}}, "undo",
          false);
    }
    const auto& lines = studio.store.project.lines;
    const bool shown =
        std::any_of(studio.visible.begin(), studio.visible.end(),
                    [&](std::size_t index) { return lines[index].id == entry.line; });
    // A hidden line is refused, so an edit is not undone out of sight.
    if (!shown) return fail("Show " + entry.line + " to undo its most recent edit.");
    return quorvel_audio::history::Change{quorvel_audio::history::Change::Undo{}}.save(studio.store,
                                                                                       entry.line);
  }
};

// An open waveform editor, a pinned line or an empty journal sends the command to the waveform's
// own undo. Otherwise the newest journal entry is reversed, and filter and selection change only
// if that worked.
Status undo(Studio& studio) {
  if (studio.wave.open || studio.pinned || studio.undo_journal.empty()) {
    return waveform_command(studio, "undo");
  }
  if (studio.undo_journal.newest() == nullptr) return fail(kNothingToRestore);
  studio.stop_playback();
  std::string line;
  std::string message;
  auto reversed = studio.undo_newest([&](const journal::Removed& entry) {
    return std::visit(Reverse{studio, line, message}, entry);
  });
  if (!reversed) return reversed;
  // The restored line may not match the status filter, so the filter goes before the line is
  // selected and revealed.
  studio.filters.erase("status");
  studio.prefs.line = line;
  studio.refresh_lines(false);
  studio.reveal_selected_line();
  studio.show_hint(message);
  return {};
}

Status choose_audio_file(Studio& studio) {
  Chooser chooser;
  chooser.kind = Chooser::Kind::File;
  chooser.title = "Import Audio";
  chooser.filters = {FileFilter{"Audio", {"*.wav", "*.mp3", "*.aiff", "*.aif", "*.m4a", "*.flac"}}};
  chooser.purpose = "audio";
  studio.start_chooser(std::move(chooser));
  return {};
}

}  // namespace

// Names are matched exactly, including case. "remove" trashes the take given in the argument,
// while "trash" ignores the argument and takes the active one.
Status take_command(Studio& studio, std::string_view name, std::string_view argument) {
  if (name == "select") return apply_take_action(studio, "select", argument);
  if (name == "remove") return apply_take_action(studio, "trash", argument);
  if (name == "restore") return apply_take_action(studio, "restore", argument);
  if (name == "audition") {
    if (auto chosen = apply_take_action(studio, "select", argument); !chosen) return chosen;
    return review_playback(studio);
  }
  if (name == "trash") return trash_active(studio);
  if (name == "previous-trash") return previous_trash(studio);
  if (name == "approve") return set_status(studio, "approved");
  if (name == "flag") return set_status(studio, "needs_rerecord");
  if (name == "ack") return acknowledge(studio);
  if (name == "variant") return create_variant(studio);
  if (name == "archive") return toggle_archive(studio);
  if (name == "copy-id") return copy_line_id(studio);
  // No native pop-up menu here: the line's menu is the popover sheet.
  if (name == "Line") return studio.open_sheet("Line");
  if (name == "undo") return undo(studio);
  if (name == "review") return review_command(studio, "review");
  if (name == "conversation") return review_command(studio, "conversation");
  if (name == "play") {
    // A waiting review queue counts as playing, so pressing play between two of its takes stops
    // the review instead of starting something new.
    if (!studio.playback && studio.review_queue.empty()) {
      // A range selected in the waveform is what there is to hear.
      if (studio.wave.selection && studio.take_view.timeline) {
        return studio.toggle_selection_playback();
      }
      return review_playback(studio);
    }
    studio.stop_playback();
    return {};
  }
  if (name == "play-check") {
    studio.sheet.clear();
    return review_playback(studio);
  }
  if (name == "external") return edit_externally(studio);
  if (name == "file") return choose_audio_file(studio);
  return unknown_command(name);
}

}  // namespace quorvel_gui
