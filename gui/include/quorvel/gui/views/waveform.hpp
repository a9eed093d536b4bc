#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <imgui.h>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// Waveforms drawn from peak lists: the editor's take waveform with its selection, grid, piece
// marks, playhead and cursor, and the small overview bars of the track rows. Peaks are computed
// elsewhere and cached; painting only reads them.
namespace quorvel_gui::view {

inline constexpr float kEditorWaveHeight = 68;
inline constexpr float kRowWaveHeight = 53;

// A bar for peak `p` in an element `height` tall: p^0.72 x `factor` x height, at most the height.
float bar_height(float peak, float factor, float height);

// One bar per peak across [min, max], centred vertically, in `color` (0xRRGGBBAA).
void paint_bars(ImDrawList& list, ImVec2 min, ImVec2 max, const std::vector<float>& peaks,
                uint32_t color, float factor);

// What the take waveform shows over its visible range [first, first + visible).
struct WavePaint {
  const std::vector<float>* peaks = nullptr;
  uint64_t first = 0;
  uint64_t visible = 0;
  std::optional<std::pair<uint64_t, uint64_t>> selection;
  bool grid = false;
  std::vector<uint64_t> boundaries;
  std::optional<uint64_t> playhead;
  std::optional<uint64_t> cursor;
  uint32_t wave = 0x1974DF;
  uint32_t selection_fill = 0xF3A262;
  bool dark = false;
  bool handles = false;  // the take's ends can be dragged
};
void paint_take_wave(ImDrawList& list, ImVec2 min, ImVec2 max, const WavePaint& wave);

// "Drop audio here or press Space to record", centred over an empty track.
Node empty_hint(const Kit& kit, float height);

// The waveform of the take loaded into the editor, `height` tall (68 in the editor, 53 in a
// track row); the empty hint when the take has no frames. Its element "wave" hands the pointer
// to the model as "wave-press", "wave-double", "wave-move" and "wave-release" with the pointer's
// x, and keeps the model's record of where it was laid out.
Node render_waveform(const Kit& kit, Studio& studio, float height);

}  // namespace quorvel_gui::view
