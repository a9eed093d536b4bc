/*
 * Makes nodes into ImGui drag sources and drop targets by setting their listen function, which
 * interact in kit.cpp calls once the node's button is submitted. The dragged object is held in the
 * studio's drops lists, and the ImGui payload carries just its index there; a target reads the
 * index back, looks the object up and passes it to the drop functions. settle_drags releases the
 * held objects once no drag is active. drop_zone_at finds a target without ImGui's drag state,
 * from the elements recorded in a frame.
 */
#include "quorvel/gui/views/listeners.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "quorvel/gui/views/track_rows.hpp"

namespace quorvel_gui::view {

namespace {

// ImGui copies a payload byte by byte, which suits a plain 32-bit index but not an object that
// owns memory. The card drawn here lands in the tooltip under the pointer, since the drag source
// is still open.
void start_drag(const Kit& kit, const char* type, std::size_t index, const std::string& label) {
  const auto held = static_cast<uint32_t>(index);
  ImGui::SetDragDropPayload(type, &held, sizeof held);
  Node card = take_drag_preview(kit, label);
  draw(kit, card);
}

// A null payload gives none, which also covers the frames in which nothing is dropped. Size and
// count are checked here but not the type: an index has meaning only for the list that matches its
// type, so the caller tests that.
std::optional<std::size_t> payload_index(const ImGuiPayload* payload, std::size_t count) {
  if (!payload || payload->DataSize != static_cast<int>(sizeof(uint32_t))) return std::nullopt;
  uint32_t index = 0;
  std::memcpy(&index, payload->Data, sizeof index);
  if (index >= count) return std::nullopt;
  return index;
}

// Listeners run before their element is painted: what they draw goes over the window's
// contents, within the window's clip.
template <typename Paint>
void paint_over(Paint paint) {
  const ImDrawList& window = *ImGui::GetWindowDrawList();
  ImDrawList& over = *ImGui::GetForegroundDrawList();
  // The foreground list is not bound to this window, so without the clip a mark on a half scrolled
  // row would run past the window's edge.
  over.PushClipRect(window.GetClipRectMin(), window.GetClipRectMax());
  paint(over);
  over.PopClipRect();
}

tracks::Bounds bounds_of(const Element& element) {
  return {element.min.x, element.min.y, element.max.x - element.min.x,
          element.max.y - element.min.y};
}

bool inside(const Element& element, ImVec2 at) {
  return bounds_of(element).contains(at.x, at.y);
}

// The line of list row n of a "track:{n}:..." id, or none.
std::optional<std::string> track_line(const Studio& studio, std::string_view id,
                                      std::string_view action) {
  if (!id.starts_with("track:") || !id.ends_with(action)) return std::nullopt;
  // For track:12:open-wave the length is 18 - 6 - 10 = 2, which leaves 12.
  const std::string_view number = id.substr(6, id.size() - 6 - action.size());
  std::size_t n = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
  // The number has to fill the whole piece, so 12x and an empty piece give none.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  // The row number leads to a place in visible, that to an index in the project's lines, and that
  // to the id. Each step is checked, so a row that is gone by now gives none.
  const auto position = tracks::row_line(studio.tracks.editor, n);
  if (!position || *position >= studio.visible.size()) return std::nullopt;
  const std::size_t index = studio.visible[*position];
  if (index >= studio.store.project.lines.size()) return std::nullopt;
  return studio.store.project.lines[index].id;
}

// The line of visible line n of an id "{prefix}{n}", or none.
std::optional<std::string> visible_line(const Studio& studio, std::string_view id,
                                        std::string_view prefix) {
  if (!id.starts_with(prefix)) return std::nullopt;
  id.remove_prefix(prefix.size());
  std::size_t position = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), position);
  if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  if (position >= studio.visible.size() ||
      studio.visible[position] >= studio.store.project.lines.size())
    return std::nullopt;
  return studio.store.project.lines[studio.visible[position]].id;
}

}  // namespace

namespace {

template <typename Payload>
void drag_source(const Kit& kit, Studio& studio, Node& handle, const char* type, Payload payload) {
  // A handle that is also a drop target keeps listening as one.
  handle.listen = [&kit, &studio, type, payload = std::move(payload),
                   target = std::move(handle.listen)](const Node& node) {
    if (target) target(node);
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) return;
    start_drag(kit, type, listeners::hold(studio, payload), payload.label);
    ImGui::EndDragDropSource();
  };
}

}  // namespace

void row_drag_source(const Kit& kit, Studio& studio, Node& grip, tracks::RowDrag payload) {
  drag_source(kit, studio, grip, kRowPayload, std::move(payload));
}

void region_drag_source(const Kit& kit, Studio& studio, Node& handle, tracks::Region payload) {
  drag_source(kit, studio, handle, kRegionPayload, std::move(payload));
}

void track_row_drop_target(const Kit& kit, Studio& studio, Node& row, std::size_t n,
                           std::string line) {
  // This replaces any listener set before, while drag_source wraps it, so a node that is both
  // needs its target set first. kit and studio are held by reference and have to outlive the
  // listener's use.
  row.listen = [&kit, &studio, n, line = std::move(line)](const Node& node) {
    if (!ImGui::BeginDragDropTarget()) return;
    const ImGuiPayload* active = ImGui::GetDragDropPayload();
    const bool rows = active && active->IsDataType(kRowPayload);
    if (active && (rows || active->IsDataType(kRegionPayload))) {
      // The border tells a reorder from audio about to land on the row.
      // A 2 px stroke straddles its rectangle: inset by 1 px it stays within the row.
      const ImVec2 min{node.pos.x + 1, node.pos.y + 1};
      const ImVec2 max{node.pos.x + node.extent.x - 1, node.pos.y + node.extent.y - 1};
      const uint32_t colour = rows ? kit.palette.accent() : kit.palette.success();
      paint_over([&](ImDrawList& list) { list.AddRect(min, max, rgb(colour), 0, 0, 2); });
    }
    if (rows) {
      const ImVec2 mouse = ImGui::GetMousePos();
      listeners::drag_row_over(studio, n, {node.pos.x, node.pos.y, node.extent.x, node.extent.y},
                               mouse.x, mouse.y);
    }
    constexpr ImGuiDragDropFlags kOwnLook = ImGuiDragDropFlags_AcceptNoDrawDefaultRect;
    // Accepting yields a payload only in the frame the mouse is released, so the code above
    // handles hovering and this part the drop.
    if (const auto index = payload_index(ImGui::AcceptDragDropPayload(kRowPayload, kOwnLook),
                                         studio.drops.rows.size())) {
      // The drag is copied out, so it stays valid even if the drop changes the list.
      const tracks::RowDrag dragged = studio.drops.rows[*index];
      listeners::drop_row(studio, dragged, n, line);
    }
    if (const auto index = payload_index(ImGui::AcceptDragDropPayload(kRegionPayload, kOwnLook),
                                         studio.drops.regions.size())) {
      const tracks::Region dragged = studio.drops.regions[*index];
      listeners::drop_region_on_row(studio, dragged, line, ImGui::GetIO().KeyAlt);
    }
    ImGui::EndDragDropTarget();
  };
}

void track_drop_target(const Kit& kit, Studio& studio, Node& track, std::string line, bool editor) {
  track.listen = [&kit, &studio, line = std::move(line), editor](const Node& node) {
    if (!ImGui::BeginDragDropTarget()) return;
    const listeners::DropZone zone{listeners::Zone::Track,
                                   line,
                                   editor,
                                   {node.pos.x, node.pos.y, node.extent.x, node.extent.y}};
    const ImVec2 mouse = ImGui::GetMousePos();
    auto& regions = studio.drops.regions;
    // The index is checked against regions before the type is known, so it counts only together
    // with the type test beside it. That test can use the payload without a null check, since an
    // index means there is one.
    if (const auto index = payload_index(ImGui::GetDragDropPayload(), regions.size());
        index && ImGui::GetDragDropPayload()->IsDataType(kRegionPayload)) {
      const tracks::Region& dragged = regions[*index];
      update_drop_hint(studio, line, editor, zone.bounds, !dragged.range && !dragged.line.empty(),
                       mouse.x, mouse.y);
    }
    const auto& hint = studio.drops.hint;
    // The hint belongs to one line, so other tracks draw nothing; its x counts from the track's
    // left edge.
    if (hint.line == line) {
      const uint32_t accent = kit.palette.accent();
      paint_over([&](ImDrawList& list) {
        if (hint.kind == tracks::HintKind::Insert) {
          const float x = node.pos.x + hint.x;
          list.AddLine({x, node.pos.y}, {x, node.pos.y + node.extent.y}, rgb(accent), 2);
        } else if (hint.kind == tracks::HintKind::Label) {
          if (ImFont* font = kit.fonts.get(13))
            list.AddText(font, 13, {node.pos.x + 6, node.pos.y + 4}, rgb(accent), hint.label.data(),
                         hint.label.data() + hint.label.size());
        }
      });
    }
    constexpr ImGuiDragDropFlags kOwnLook = ImGuiDragDropFlags_AcceptNoDrawDefaultRect;
    if (const auto index =
            payload_index(ImGui::AcceptDragDropPayload(kRegionPayload, kOwnLook), regions.size())) {
      const tracks::Region dragged = regions[*index];
      listeners::drop_region_on_track(studio, dragged, zone, mouse.x, ImGui::GetIO().KeyAlt);
    }
    ImGui::EndDragDropTarget();
  };
}

// The index in a live payload points into the held lists, so they can be released only when ImGui
// has no payload left.
void settle_drags(Studio& studio) {
  if (ImGui::GetDragDropPayload() == nullptr) listeners::release_drags(studio);
}

// Elements overlap, so each kind has a rank and only a higher one replaces the zone found so far;
// among equals the first recorded wins. A pointer over a row's wave that matches stage (1),
// select-row (2) and open-wave (4) ends in a Track zone, whatever their order. With no match the
// default zone comes back.
listeners::DropZone drop_zone_at(const Studio& studio, const Frame& drawn, ImVec2 pointer) {
  using listeners::Zone;
  listeners::DropZone found;
  int rank = 0;  // the innermost kind of zone under the pointer wins
  for (const Element& element : drawn.elements()) {
    if (!inside(element, pointer)) continue;
    const std::string_view id = element.id;
    // This wave shows no line of its own in its id, so the line comes from the preferences;
    // without one it is no target.
    if (id == "wave" && rank < 5 && !studio.prefs.line.empty()) {
      found = {Zone::Track, studio.prefs.line, true, bounds_of(element)};
      rank = 5;
    } else if (auto line = track_line(studio, id, ":open-wave"); line && rank < 4) {
      found = {Zone::Track, *line, false, bounds_of(element)};
      rank = 4;
    } else if (auto host = visible_line(studio, id, "host-track:"); host && rank < 4) {
      found = {Zone::HostTrack, *host, false, bounds_of(element)};
      rank = 4;
    } else if (auto listed = visible_line(studio, id, "go:"); listed && rank < 3) {
      found = {Zone::ScriptRow, *listed, false, bounds_of(element)};
      rank = 3;
    } else if (auto row = track_line(studio, id, ":select-row"); row && rank < 2) {
      found = {Zone::TrackRow, *row, false, bounds_of(element)};
      rank = 2;
    } else if (id == "stage" && rank < 1) {
      found = {studio.visible.empty() ? Zone::List : Zone::Editor, {}, false, bounds_of(element)};
      rank = 1;
    }
  }
  return found;
}

}  // namespace quorvel_gui::view
