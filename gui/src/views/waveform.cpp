/*
 * Paints a take's waveform and turns the mouse over it into commands. render_waveform gathers a
 * WavePaint from the studio and returns an element with two callbacks: one paints through
 * paint_take_wave, the other reads the mouse through wave_pointer. Both use values copied when the
 * element was built, except that the pointer callback holds the studio and frame by reference.
 * wave_pointer stores the laid-out area in the studio before it emits a command, since the
 * position it sends is a screen x that means nothing without that area.
 */
#include "quorvel/gui/views/waveform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace quorvel_gui::view {

namespace {

// x of frame `at` in a view of `visible` frames from `first`, over [left, left + width].
float frame_x(uint64_t at, uint64_t first, uint64_t visible, float left, float width) {
  // Clamps to the view's edges. Frame 1500 in a view of 2000 frames from 1000, drawn 400 wide from
  // x 10, is a quarter across, at 110. The test against first comes before the subtraction because
  // unsigned values would wrap round.
  if (visible == 0 || at < first) return left;
  const double share = static_cast<double>(at - first) / static_cast<double>(visible);
  return left + width * static_cast<float>(std::min(share, 1.0));
}

// The pointer over the editor's waveform as the model's pointer commands, with its x.
void wave_pointer(Studio& studio, Frame& frame, bool dragging, bool handles, const Node& node) {
  // The model turns pointer positions into frames over where the waveform was laid out.
  studio.wave.area = {node.pos.x, node.extent.x};
  const ImGuiIO& io = ImGui::GetIO();
  char x[32];
  std::snprintf(x, sizeof x, "%.1f", static_cast<double>(io.MousePos.x));
  const auto at = [&](const char* name) { frame.emit(std::string(name) + ":" + x); };
  // The second press of a double click also reports a plain click, so the double click is tested
  // first; otherwise it would go out as another wave-press.
  if (node.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    at("wave-double");
  } else if (node.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    at("wave-press");
  } else if (dragging && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    // Release and move need a drag but not hovering, so a drag carries on when the pointer leaves
    // the waveform.
    at("wave-release");
  } else if (dragging && ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
             (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
    at("wave-move");
  }
  const float from_left = io.MousePos.x - node.pos.x;
  const bool near_edge =
      from_left < waveform::kEdgeGrab || from_left > node.extent.x - waveform::kEdgeGrab;
  // An edge drag in progress keeps the resize cursor wherever the pointer goes. Otherwise that
  // cursor needs visible handles and a pointer close to either end.
  if ((node.hovered && near_edge && handles && !dragging) || studio.wave.edge.active) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  } else if (node.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  }
}

}  // namespace

// Lifts quiet passages: with a factor of 1 and a height of 100, a peak of 0.25 gives about 37
// rather than 25. A peak that isn't finite counts as 0. The cap at height matters for factors
// above 1, such as the 1.1 used for takes, where a full peak would overshoot.
float bar_height(float peak, float factor, float height) {
  const float p = std::clamp(std::isfinite(peak) ? peak : 0.0f, 0.0f, 1.0f);
  return std::min(height, std::pow(p, 0.72f) * factor * height);
}

void paint_bars(ImDrawList& list, ImVec2 min, ImVec2 max, const std::vector<float>& peaks,
                uint32_t color, float factor) {
  if (peaks.empty()) return;
  const float width = max.x - min.x;
  const float height = max.y - min.y;
  const float bar = width / static_cast<float>(peaks.size());
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    const float tall = bar_height(peaks[i], factor, height);
    if (tall <= 0) continue;
    const float x = min.x + bar * static_cast<float>(i);
    const float top = min.y + (height - tall) * 0.5f;
    // A bar 3 wide is drawn 2.5 wide to leave a gap, but never thinner than 0.5, so a crowded view
    // still shows its peaks.
    list.AddRectFilled({x, top}, {x + std::max(bar - 0.5f, 0.5f), top + tall}, rgba(color));
  }
}

// The order decides what covers what: the selection and grid lie under the bars, and the boundary,
// playhead and cursor lines go over them.
void paint_take_wave(ImDrawList& list, ImVec2 min, ImVec2 max, const WavePaint& wave) {
  const float width = max.x - min.x;
  const float height = max.y - min.y;
  const auto x_of = [&](uint64_t at) {
    return frame_x(at, wave.first, wave.visible, min.x, width);
  };
  if (wave.selection && wave.selection->second > wave.selection->first) {
    list.AddRectFilled({x_of(wave.selection->first), min.y}, {x_of(wave.selection->second), max.y},
                       rgb(wave.selection_fill));
  }
  if (wave.grid) {
    const ImU32 grid = rgb(wave.dark ? 0x8A6443 : 0xE1BE9C);
    for (int i = 1; i < 32; ++i) {
      const float x = min.x + width * static_cast<float>(i) / 32.0f;
      list.AddLine({x, min.y}, {x, max.y}, grid);
    }
  }
  // The shift makes room for an alpha byte, set to opaque, because paint_bars takes its colour
  // with alpha last.
  if (wave.peaks) paint_bars(list, min, max, *wave.peaks, wave.wave << 8 | 0xFF, 1.1f);
  for (const uint64_t boundary : wave.boundaries) {
    // x_of would pin a boundary outside the view to the nearest edge and show a line where there
    // is none, so those are skipped, as are boundaries exactly on an edge.
    if (boundary <= wave.first || boundary >= wave.first + wave.visible) continue;
    const float x = x_of(boundary);
    list.AddLine({x, min.y}, {x, max.y}, rgb(0x69BDFF));
  }
  if (wave.playhead) {
    const float x = x_of(*wave.playhead);
    list.AddLine({x, min.y}, {x, max.y}, rgb(0xFFCFA1), 1.5f);
  }
  if (wave.cursor) {
    const float x = x_of(*wave.cursor);
    list.AddLine({x, min.y}, {x, max.y}, rgb(wave.dark ? 0xFFFFFF : 0x432910), 1.5f);
  }
  if (wave.handles) {
    // Grips at both ends: drag one to trim the take or bring back recorded audio.
    const ImU32 grip = rgb(wave.wave);
    list.AddRectFilled({min.x, min.y + height * 0.25f}, {min.x + 3, max.y - height * 0.25f}, grip,
                       1.5f);
    list.AddRectFilled({max.x - 3, min.y + height * 0.25f}, {max.x, max.y - height * 0.25f}, grip,
                       1.5f);
  }
  const float middle = min.y + height * 0.5f;
  for (float x = min.x; x < max.x; x += 6) {
    list.AddRectFilled({x, middle - 0.5f}, {x + 1, middle + 0.5f}, rgba(0x60575320));
  }
}

Node empty_hint(const Kit& kit, float height) {
  Node hint = column();
  hint.height(height).center_main().center_cross().grow();
  hint.add(text(kit, "Drop audio here or press Space to record", 12, 400, kit.palette.secondary()));
  return hint;
}

Node render_waveform(const Kit& kit, Studio& studio, float height) {
  const TakeView& view = studio.take_view;
  if (!view.timeline || view.total_samples == 0) return empty_hint(kit, height);
  const auto range = waveform::visible_range(view.total_samples, view.zoom, view.first_sample);
  WavePaint wave;
  // The element owns its peaks reference for the frame, so a result landing later is harmless.
  tracks::Peaks peaks = studio.editor_peaks();
  wave.first = range.first;
  wave.visible = std::max<uint64_t>(range.visible, 1);
  wave.selection = studio.wave.selection;
  // The grid and the handles never appear together: the grid needs a view of part of the take, the
  // handles need all of it.
  wave.grid = range.visible < view.total_samples;
  wave.boundaries = waveform::piece_boundaries(view.pieces);
  if (!wave.boundaries.empty()) wave.boundaries.pop_back();  // the take's end is no boundary
  if (studio.playback)
    wave.playhead = view.playhead;
  else
    wave.cursor = view.playhead;
  wave.dark = kit.palette.dark();
  wave.wave = kit.palette.pick(0x195599, 0x1974DF);
  wave.selection_fill = studio.recording ? 0xFEC998 : (studio.wave.open ? 0xD96A95 : 0xF3A262);
  wave.handles =
      range.visible >= view.total_samples && studio.prefs.mode != modes::Workspace::Podcast;
  Node element =
      custom(Node::kAuto, height, [wave, peaks](ImDrawList& list, ImVec2 min, ImVec2 max) {
        WavePaint shown = wave;
        shown.peaks = peaks.get();
        paint_take_wave(list, min, max, shown);
      });
  element.command = "wave";
  const bool dragging = studio.wave.anchor.has_value() || studio.wave.edge.active;
  // Binds the frame itself rather than the kit, so the callback doesn't need the Kit object to
  // live on. The studio and the frame must outlive the element.
  element.pointer = [&studio, &frame = kit.frame, dragging, handles = wave.handles](
                        const Node& node) { wave_pointer(studio, frame, dragging, handles, node); };
  return element;
}

}  // namespace quorvel_gui::view
