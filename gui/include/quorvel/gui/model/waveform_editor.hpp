#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quorvel/audio/fragment.hpp"
#include "quorvel/audio/history.hpp"
#include "quorvel/core/error.hpp"

// The waveform editor: non-destructive edits of the selected line's active take. The loaded
// take itself (its timeline, the cursor, zoom and first frame in view) is the Studio's
// `take_view`; this is what the editor keeps besides, and the operations its commands, the
// waveform's pointer and the drops call.
namespace quorvel_gui {

struct Studio;

namespace waveform {

// Where the waveform was last laid out, in window pixels; written by the element that draws it.
struct Area {
  float left = 0;
  float width = 0;
};

// A drag of a take-edge handle: `side` below 0 is the left edge, above 0 the right edge.
struct EdgeDrag {
  bool active = false;
  int8_t side = 0;
  float start_x = 0;
};

// How far an edge drag has gone: the frames it moves the edge by, and whether it adds recorded
// audio beyond the edge (outward) or trims the take (inward).
struct EdgeMove {
  uint64_t frames = 0;
  bool outward = false;

  bool operator==(const EdgeMove&) const = default;
};

struct EditorState {
  bool open = false;  // the editor has the keyboard: Delete, Ctrl+A and undo act on the take
  // The selected range of the loaded take, start before end.
  std::optional<std::pair<uint64_t, uint64_t>> selection;
  Area area;
  EdgeDrag edge;
  // A range drag in progress: the frame where the button went down.
  std::optional<uint64_t> anchor;
  // The last copied or cut range with its words; kept across lines and takes.
  std::optional<quorvel_audio::fragment::Fragment> clipboard;
  // An edit of the loaded take was saved since it was loaded.
  bool edited = false;
  // The line and take version the selection belongs to; another one clears it.
  std::string loaded;
};

// The largest zoom of a take: at least 256 frames stay in view (1 under 256 frames).
uint64_t max_zoom(uint64_t frames);
// The zoom a stored factor stands for: a whole factor from 1 to `max_zoom`. A zoom below 1, not
// a number or beyond the largest shows the whole take.
uint64_t zoom_factor(double zoom, uint64_t frames);
// Frames in view at that zoom: frames / zoom.
uint64_t visible_frames(double zoom, uint64_t frames);

// The frames an edge drag has moved at pointer `x` over a waveform `width` px wide showing a
// take of `frames` frames; none under 2 px, without a side or when it rounds to no frame.
std::optional<EdgeMove> edge_drag_frames(const EdgeDrag& drag, uint64_t frames, float width,
                                         float x);

// Clears the selection and drags when another line or take version is loaded; another line also
// closes the editor.
void follow_loaded_take(Studio& studio);

// Edge handles sit at the waveform's ends while the whole take is in view.
inline constexpr float kEdgeGrab = 6;

}  // namespace waveform

// The commands themselves go through `waveform_command` (screens.hpp); edits are saved by
// `commit_take_edit`.

// Saves a change of the selected line's active take (an edit, an undo or a redo step) under
// `label` and keeps the view on it. An undo drops the take's newest journal entry unless
// `journal` is off (the journal's own undo removes its entry itself).
quorvel_core::Status commit_take_change(Studio& studio,
                                        const quorvel_audio::history::Change& change,
                                        std::string_view label, bool journal);
// The frame under pointer position `x` (window pixels) of the laid-out waveform.
uint64_t waveform_sample_at(const Studio& studio, float x);
// Puts `fragment` in place of the selection, or at the cursor without one, as an edit "paste".
quorvel_core::Status paste_fragment(Studio& studio, const quorvel_audio::fragment::Fragment& piece);
// Ends an edge drag at pointer position `x`: trims the take or extends it with recorded audio.
quorvel_core::Status finish_trim_drag(Studio& studio, float x);
// The waveform's pointer, as commands the view emits with the pointer's x: "wave-press" (and
// "wave-double" for a double click), "wave-move" while the button is held, "wave-release".
quorvel_core::Status waveform_pointer(Studio& studio, std::string_view name, std::string_view x);

inline constexpr const char* kChooseTakeToEdit = "Choose a take to edit";
inline constexpr const char* kSelectAudio = "Drag across the waveform to select audio";
inline constexpr const char* kCopyFirst = "Copy a range first";
inline constexpr const char* kPodcastTrim =
    "Use Silence to remove sound while keeping both hosts in sync";

}  // namespace quorvel_gui
