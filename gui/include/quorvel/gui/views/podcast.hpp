#pragma once

#include <imgui.h>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// The podcast studio: the current episode's header, its two host tracks, the agenda and notes,
// and the conversation of both hosts in time order, searchable and paged.
namespace quorvel_gui::view {

// Draws the studio into the rectangle at `min` of `size`.
void render_podcast_studio(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size);

namespace podcast {
// "export-program" ("Export Mix"), then "play" ("Play Both", or "Stop" while a playback is open).
void program_buttons(const Kit& kit, Node& parent, bool playing);
// The search icon button while the search field is hidden, and "Transcribe Both".
void conversation_tools(const Kit& kit, Node& parent, bool search_open);
// The chevrons and "{page} of {pages}" under the conversation.
Node conversation_pager(const Kit& kit, uint64_t page, std::size_t matches);
}  // namespace podcast

}  // namespace quorvel_gui::view
