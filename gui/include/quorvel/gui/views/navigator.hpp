#pragma once

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// The left pane of the dialogue and audiobook studios: the prompter navigator (progress, the
// chapter tree, the visible lines) and the session navigator of the track view (filter groups by
// status, chapter and speaker). Every row is a command button; counts skip archived lines and
// podcast tracks.
namespace quorvel_gui::view {

inline constexpr float kPrompterNavigatorWidth = 268;
inline constexpr float kSessionNavigatorWidth = 250;

// "{} of {} recorded".
std::string recorded_text(const Tally& tally);
// A 4 px rounded track filled by the recorded fraction.
Node progress_bar(const Kit& kit, const Tally& tally);

// The prompter navigator's tree: "filter" (all lines), then "filter:chapter:{id}" per chapter
// with "scene:{index}" per scene under it.
Node prompter_tree(const Kit& kit, const Studio& studio, const NavigatorCounts& counts);
// The session navigator's groups: "filter", "narrow:status:{key}" per status, chapters and
// scenes, "narrow:character:{id}" per speaker.
Node session_groups(const Kit& kit, const Studio& studio, const NavigatorCounts& counts);

// The navigators drawn into the rectangle at `min` of `size` of the current window.
void draw_prompter_navigator(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size);
void draw_session_navigator(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size);

}  // namespace quorvel_gui::view
