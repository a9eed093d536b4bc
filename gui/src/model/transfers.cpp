/*
 * Changes lines by splicing, adding or moving audio, and returns a Transfer holding what undo
 * needs. Each operation snapshots the selection before it touches anything and records the
 * resulting take afterwards, as a fingerprint or as its id and file. place_clip_on_line can also
 * cut from a second line, and it keeps copies of both lines to roll back to. The restore and
 * fingerprint functions here serve the undo side as well, which compares against the same values.
 */
#include "quorvel/gui/model/transfers.hpp"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "quorvel/core/claims.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"

// Placing audio on a line: a clip spliced into its selected take, a clip added as a new take,
// or a whole take moved over from another line.
namespace quorvel_gui::transfers {

using quorvel_core::Error;
using quorvel_core::fail;
using quorvel_core::Line;
using quorvel_core::Take;
using quorvel_core::json::Value;

namespace {

// The files an edit reads that the take did not read before: what a splice just imported.
std::vector<std::string> new_sources(const Take& take, const Edit& edit) {
  // An unedited take reads its own file without any piece naming it, so that file counts as known
  // from the start.
  std::set<std::string> known{take.file};
  for (const auto& piece : take.edits) known.insert(piece.source);
  std::vector<std::string> found;
  for (const auto& piece : edit.parts)
    if (!known.contains(piece.source)) found.push_back(piece.source);
  return found;
}

// A clip nothing will ever name: its file goes, and so does the hold that kept it from sweeps.
void remove_clips(const std::filesystem::path& root, const std::vector<std::string>& clips) {
  for (const auto& clip : clips) {
    auto path = quorvel_core::local(root, clip);
    // A path that does not resolve inside the project is skipped, not deleted.
    if (!path) continue;
    ::unlink(path->c_str());
    quorvel_core::release_claims([&](const std::filesystem::path& held) { return held == *path; });
  }
}

}  // namespace

Selection line_selection_snapshot(const Line& line) {
  // The text is kept as a hash, enough for restore_line_selection to tell whether the words have
  // changed.
  return Selection{line.id, line.active_take_id, line.status, quorvel_core::hash(line.text)};
}

// Selects the recorded take again, or none if none was selected. The take is checked before
// anything changes, so a missing or trashed take gives an error and leaves the line alone.
Status restore_line_selection(Selection selection, quorvel_core::Project& project) {
  auto line = project.edit(selection.id);
  if (!line) return fail(std::move(line.error()));
  Line& target = **line;
  if (selection.active) {
    const bool usable = std::any_of(target.takes.begin(), target.takes.end(), [&](const Take& t) {
      return t.id == *selection.active && !t.trashed;
    });
    if (!usable) return fail(kPreviousTakeUnavailable);
  }
  target.select(selection.active);
  // An approval given to other words does not come back with the take.
  if (quorvel_core::hash(target.text) == selection.script) target.status = selection.status;
  return {};
}

// Hashes the values that count as the take being unchanged: id, file, edits, duration and format.
// The result is stored in the undo journal and compared later, so changing this list or its order
// makes entries already saved fail their check.
std::string take_fingerprint(const Take& take) {
  Value edits = Value::array();
  for (const auto& piece : take.edits) edits.push_back(quorvel_core::json::to_value(piece));
  Value format = Value::object();
  format["sample_rate"] = take.format.sample_rate;
  format["channels"] = take.format.channels;
  format["bit_depth"] = take.format.bit_depth;
  const Value whole = Value::array({take.id, take.file, edits, take.duration_ms, format});
  return quorvel_core::hash(quorvel_core::json::write(whole));
}

// Applies the edit and records how to reverse it. The selection and old edit must be read before
// apply_to, the fingerprint after it. A failure does not put the line back; place_clip_on_line
// does that from its own copies.
Result<Timeline> apply_edit_recording_timeline(Line& line, Edit edit) {
  Selection selection = line_selection_snapshot(line);
  auto take = line.selected();
  if (!take) return fail(std::move(take.error()));
  Edit old = Edit::current(**take);
  if (auto applied = edit.apply_to(line); !applied) return fail(std::move(applied.error()));
  // Looked up again, so the fingerprint describes the take selected after the edit.
  auto edited = line.selected();
  if (!edited) return fail(std::move(edited.error()));
  return Timeline{std::move(selection), std::move(old), take_fingerprint(**edited)};
}

// Puts the old edit back if the take still matches the fingerprint. The selection is restored last
// and can still fail, by which time the take has changed, so the caller must hold a copy of the
// project, as undo_transfer does.
Status undo_timeline_edit(Timeline timeline, quorvel_core::Project& project) {
  auto line = project.edit(timeline.selection.id);
  if (!line) return fail(std::move(line.error()));
  auto take = (*line)->selected();
  if (!take) return fail(std::move(take.error()));
  if (take_fingerprint(**take) != timeline.after) return fail(kChangedSinceDrop);
  timeline.old.apply(**take);
  return restore_line_selection(std::move(timeline.selection), project);
}

// With a range the clip is spliced into the selected take; without one it becomes a new take. A
// cut, if given, is applied first to another line, and the returned Transfer carries both halves
// so that one undo reverses them together.
Result<Transfer> place_clip_on_line(quorvel_core::Store& store, std::string_view target,
                                    Fragment fragment, std::optional<Range> range,
                                    std::optional<Cut> cut) {
  auto found = store.project.line(target);
  if (!found) return fail(std::move(found.error()));
  if ((*found)->archived) return fail(kRestoreLineFirst);
  const Selection snapshot = line_selection_snapshot(**found);
  // A full copy, not a pointer, because roll_back needs the line as it was before the edits below.
  const Line saved_target = **found;
  const std::string target_id = saved_target.id;
  std::optional<Line> saved_source;

  // Both lines go back as they were; a line that cannot be found any more is the error then.
  const auto roll_back = [&](Error error) -> Result<Transfer> {
    auto line = store.project.edit(target_id);
    if (!line) return fail(std::move(line.error()));
    **line = saved_target;
    if (saved_source) {
      auto source = store.project.edit(saved_source->id);
      if (!source) return fail(std::move(source.error()));
      **source = *saved_source;
    }
    return fail(std::move(error));
  };

  std::optional<Timeline> cut_timeline;
  if (cut) {
    // Cutting from the target itself is refused: its edit and the splice would then act on the
    // same line, and each keeps its own undo record.
    if (cut->line == target_id) return roll_back(Error::message(kChooseDifferentLine));
    auto source = store.project.edit(cut->line);
    if (!source) return roll_back(std::move(source.error()));
    // Saved before the cut is applied; from here on roll_back restores the source line as well.
    saved_source = **source;
    auto applied = apply_edit_recording_timeline(**source, std::move(cut->edit));
    if (!applied) return roll_back(std::move(applied.error()));
    cut_timeline = std::move(*applied);
  }

  if (!range) {
    // The cut exists only in memory so far; if adding the take fails, roll_back takes it out
    // again. The hash passed on is that of the target's text at the start.
    auto added = add_clip_as_take(store, target_id, std::move(fragment), snapshot.script);
    if (!added) return roll_back(std::move(added.error()));
    return Transfer{std::move(cut_timeline), std::move(added->target)};
  }

  // Splice only returns the edit; the take itself changes further down, in
  // apply_edit_recording_timeline.
  auto edit = fragment.splice(store, target_id, range->first, range->second);
  if (!edit) return roll_back(std::move(edit.error()));
  auto line = store.project.edit(target_id);
  if (!line) return roll_back(std::move(line.error()));
  std::vector<std::string> clips;
  // Must run before the edit is applied. Afterwards the take would already list the imported
  // files, and new_sources would find nothing to clean up.
  if (auto take = (*line)->selected()) clips = new_sources(**take, *edit);
  // For failures after the splice. The lines go back first, so the files are removed when the
  // restored takes no longer read them.
  const auto discard = [&](Error error) {
    auto failed = roll_back(std::move(error));
    remove_clips(store.root, clips);
    return failed;
  };
  auto timeline = apply_edit_recording_timeline(**line, std::move(*edit));
  if (!timeline) return discard(std::move(timeline.error()));
  // One commit stores the cut and the splice together.
  if (auto saved = store.commit(); !saved) return discard(std::move(saved.error()));
  return Transfer{std::move(cut_timeline), journal::Insert{std::move(*timeline)}};
}

// Attaches the clip and records the line's earlier selection with the new take's id and file, the
// two values undo compares before it trashes the take.
Result<Transfer> add_clip_as_take(quorvel_core::Store& store, std::string_view line,
                                  Fragment fragment, const std::string& text_hash) {
  auto found = store.project.line(line);
  if (!found) return fail(std::move(found.error()));
  if ((*found)->archived) return fail(kRestoreLineFirst);
  Selection previous = line_selection_snapshot(**found);
  const std::string id = (*found)->id;
  if (auto attached = fragment.attach(store, id, text_hash); !attached) {
    return fail(std::move(attached.error()));
  }
  auto now = store.project.line(id);
  if (!now) return fail(std::move(now.error()));
  // The new take is found by being the active one, so this depends on attach leaving it selected.
  const Take* take = (*now)->active();
  if (!take) return fail(kNewTakeMissing);
  return Transfer{std::nullopt, journal::Added{std::move(previous), take->id, take->file}};
}

// Moves a whole take and records where it came from. Selections, file, text hash and position are
// read before store.move_take, because afterwards the origin no longer holds the take.
Result<Transfer> move_take_to_line(quorvel_core::Store& store, std::string_view origin,
                                   std::string_view take, std::string_view destination) {
  auto to = store.project.line(destination);
  if (!to) return fail(std::move(to.error()));
  Selection previous = line_selection_snapshot(**to);
  auto from = store.project.line(origin);
  if (!from) return fail(std::move(from.error()));
  Selection origin_selection = line_selection_snapshot(**from);
  const auto& takes = (*from)->takes;
  const auto moved =
      std::find_if(takes.begin(), takes.end(), [&](const Take& t) { return t.id == take; });
  if (moved == takes.end()) return fail(kTakeChanged);
  // The position in the list, counted from zero: moving the second of three takes records 1, and
  // undo inserts it there again.
  const auto index = static_cast<uint64_t>(moved - takes.begin());
  std::string original_file = moved->file;
  std::string original_hash = moved->text_sha256;

  if (auto done = store.move_take(origin, take, destination); !done) {
    return fail(std::move(done.error()));
  }
  auto now = store.project.line(destination);
  if (!now) return fail(std::move(now.error()));
  // The moved take is taken to be the destination's active one; its fingerprint lets undo notice
  // later edits.
  const Take* arrived = (*now)->active();
  if (!arrived) return fail(kTakeMoved);
  return Transfer{std::nullopt, journal::Move{std::move(previous), std::move(origin_selection),
                                              std::move(original_file), std::move(original_hash),
                                              index, take_fingerprint(*arrived)}};
}

}  // namespace quorvel_gui::transfers
