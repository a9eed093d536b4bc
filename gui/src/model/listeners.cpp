/*
 * Carries out what the pointer does by dragging: files, line rows and audio regions dropped on the
 * window, and the divider between columns. drop_files picks the target by zone and either imports
 * a file as a take or places it at a position inside one. While a drag lasts, studio.drops keeps
 * its marker and the payloads stored by hold, until release_drags empties the slots. Failures in a
 * drop go to report_and_reload, since the drop handlers return nothing.
 */
#include "quorvel/gui/model/listeners.hpp"

#include <algorithm>
#include <optional>

#include "quorvel/audio/clip.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"
#include "quorvel/gui/model/transfers.hpp"

namespace quorvel_gui::listeners {

namespace {

using quorvel_core::fail;
using quorvel_core::Status;

// A file put into the line's take at `position` (over the editor's selection when it is that
// line's), placed and undone as dragged audio is.
Status place_file(Studio& studio, std::string_view line, const std::filesystem::path& file,
                  uint64_t position) {
  // Tested before the file is read, so a refused drop leaves the studio as it was.
  if (studio.recording || studio.pod_capture || studio.recovering || studio.tracks.edit_pending ||
      studio.row_editor_open) {
    return fail(kFinishCurrentAction);
  }
  // Read before playback stops: a file that cannot be read does not interrupt what is playing.
  auto clip = quorvel_audio::Clip::read(file);
  if (!clip) return fail(std::move(clip.error()));
  studio.stop_playback();
  // Both ends are equal, so a drop at 4800 gives the range 4800 to 4800, which has no length and
  // covers no audio. A selection on the same line takes its place.
  transfers::Range placement{position, position};
  if (line == studio.prefs.line && studio.wave.selection) placement = *studio.wave.selection;
  auto transfer =
      transfers::place_clip_on_line(studio.store, line, std::move(*clip), placement, std::nullopt);
  if (!transfer) return fail(std::move(transfer.error()));
  studio.push_undo(std::move(*transfer));
  studio.show_status(kAudioPlaced);
  studio.prefs.line = std::string(line);
  studio.refresh_lines(false);
  studio.reveal_selected_line();
  return {};
}

// Imports the files in turn onto `line`, stopping at the first that fails; the earlier ones
// stay imported.
void import_each(Studio& studio, std::string_view line,
                 const std::vector<std::filesystem::path>& paths,
                 std::optional<uint64_t> position) {
  for (const auto& path : paths) {
    // Each path would get the same position; drop_files passes one only when a single file was
    // dropped.
    const auto imported = position ? place_file(studio, line, path, *position)
                                   : import_audio_file(studio, line, path);
    if (!imported) {
      studio.report_and_reload(imported.error());
      return;
    }
  }
}

// Takes just the first file and ignores the rest. `paths` must not be empty, because front() on an
// empty vector is undefined; drop_files returns early in that case.
void import_first(Studio& studio, std::string_view line,
                  const std::vector<std::filesystem::path>& paths) {
  if (line.empty()) return;
  if (auto imported = import_audio_file(studio, line, paths.front()); !imported) {
    studio.report_and_reload(imported.error());
  }
}

// Returns the payload's index in `slots`. Only the last slot is compared: A, A, B give 0, 0, 1,
// and a later A gets 2. Since slots are only appended, an index holds until release_drags clears
// the list.
template <typename T>
std::size_t keep(std::vector<T>& slots, T payload) {
  // A drag source hands its payload every frame of the drag: the same one keeps its index.
  if (!slots.empty() && slots.back() == payload) return slots.size() - 1;
  slots.push_back(std::move(payload));
  return slots.size() - 1;
}

}  // namespace

void drop_files(Studio& studio, const DropZone& zone,
                const std::vector<std::filesystem::path>& paths, bool option, float x) {
  if (paths.empty() || zone.zone == Zone::None) return;
  // Script files get the first chance in every zone but the host track; when they are taken,
  // nothing is imported as audio.
  if (zone.zone != Zone::HostTrack && studio.drop_script_files(paths)) return;
  switch (zone.zone) {
    case Zone::ScriptRow:
    case Zone::HostTrack:
      import_first(studio, zone.line, paths);
      return;
    case Zone::Track: {
      studio.drops.hint = tracks::DropHint{};
      studio.window.focus_studio = true;
      std::optional<uint64_t> position;
      // Only a single file dropped without `option` goes inside the take. Several files, or one
      // with `option`, leave the position unset and are imported as takes of their own.
      if (paths.size() == 1 && !option) {
        auto at = drop_position(studio, zone.line, zone.editor, zone.bounds, x);
        if (!at) {
          studio.report_and_reload(at.error());
          return;
        }
        position = *at;
      }
      import_each(studio, zone.line, paths, position);
      return;
    }
    case Zone::TrackRow:
      // Tested here so that the window's focus and playback stay untouched while a row is being
      // edited.
      if (studio.row_editor_open) {
        studio.show_status(kSaveOrCancelLine);
        return;
      }
      studio.window.focus_studio = true;
      studio.stop_playback();
      import_each(studio, zone.line, paths, std::nullopt);
      return;
    // The editor shows the selected line, so that line receives the file rather than zone.line.
    case Zone::Editor:
      import_first(studio, studio.prefs.line, paths);
      return;
    // Audio dropped on the list names no line and is not imported; a hint appears only when no
    // line is visible.
    case Zone::List:
      if (studio.visible.empty()) studio.show_status(kAddLineFirst);
      return;
    case Zone::None:
      return;
  }
}

// Returns true only when the stored target changed, so repeated moves within one half of a row
// report nothing new. With a top of 100 and a height of 40, y = 120 means before the row and 121
// after it.
bool drag_row_over(Studio& studio, std::size_t row, const tracks::Bounds& bounds, float x,
                   float y) {
  if (!bounds.contains(x, y)) return false;
  const tracks::Reorder target{row, y > bounds.top + bounds.height / 2};
  if (studio.drops.reorder == target) return false;
  studio.drops.reorder = target;
  return true;
}

void drop_row(Studio& studio, const tracks::RowDrag& payload, std::size_t row,
              std::string_view line) {
  // A side stored over another row is stale: the drop then goes before this one.
  const bool after =
      studio.drops.reorder && studio.drops.reorder->row == row && studio.drops.reorder->after;
  // Cleared after `after` has been read and before the move, so that no target is left behind if
  // the move fails.
  studio.drops.reorder.reset();
  if (auto moved = move_line(studio, payload.line, line, after); !moved) {
    studio.report_and_reload(moved.error());
  }
}

// Passes no position, unlike drop_region_on_track, which works one out from `x` and gives up when
// it cannot.
void drop_region_on_row(Studio& studio, const tracks::Region& payload, std::string_view line,
                        bool copy) {
  studio.drops.hint = tracks::DropHint{};
  if (auto dropped = drop_audio(studio, payload, line, copy, std::nullopt); !dropped) {
    studio.report_and_reload(dropped.error());
  }
}

void drop_region_on_track(Studio& studio, const tracks::Region& payload, const DropZone& zone,
                          float x, bool copy) {
  // The hint goes first, so that it disappears on the error paths as well.
  studio.drops.hint = tracks::DropHint{};
  auto position = drop_position(studio, zone.line, zone.editor, zone.bounds, x);
  if (!position) {
    studio.report_and_reload(position.error());
    return;
  }
  if (auto dropped = drop_audio(studio, payload, zone.line, copy, *position); !dropped) {
    studio.report_and_reload(dropped.error());
  }
}

// Changes the share in memory only; release_divider saves it once the drag ends. Beyond a limit
// the clamp gives the same value for every move, so the function returns false.
bool drag_divider(Studio& studio, float x, float left, float width) {
  // Held to the saved range too, so that the split a studio opens with is the one left.
  const float share = std::clamp(tracks::divider_share(x, left, width), kMinColumn, kMaxColumn);
  if (share == studio.prefs.column) return false;
  studio.prefs.column = share;
  return true;
}

void release_divider(Studio& studio) {
  studio.save_prefs();
}

// Rows and regions have separate slot lists, so an index is valid only with the list of its own
// payload type.
std::size_t hold(Studio& studio, tracks::RowDrag payload) {
  return keep(studio.drops.rows, std::move(payload));
}

std::size_t hold(Studio& studio, tracks::Region payload) {
  return keep(studio.drops.regions, std::move(payload));
}

// Every index returned by hold is invalid after this call.
void release_drags(Studio& studio) {
  studio.drops.rows.clear();
  studio.drops.regions.clear();
  studio.drops.hint = tracks::DropHint{};
}

}  // namespace quorvel_gui::listeners
