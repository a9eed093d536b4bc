#pragma once

#include <string_view>

// Command ids: a name, optionally followed by ":" and an argument that runs to the end (and
// may hold further colons), such as "select:t002", "track:3:record" or "filter:chapter:One".
namespace quorvel_gui {

struct CommandId {
  std::string_view name;
  std::string_view argument;
};

inline CommandId split_command(std::string_view id) {
  const auto colon = id.find(':');
  if (colon == std::string_view::npos) return {id, {}};
  return {id.substr(0, colon), id.substr(colon + 1)};
}

inline constexpr const char* kSaveRowFirst = "Save the line with Return or cancel with Esc";
inline constexpr const char* kExitTour = "Exit the tour to switch projects";
inline constexpr const char* kFinishGuide = "Finish the guided session first";
inline constexpr const char* kChooseStudio = "Choose a studio";
inline constexpr const char* kHostTakeOnly = "Choose a host take or edit the episode instead";
inline constexpr const char* kNoUnrecorded = "No unrecorded lines in this view";
inline constexpr const char* kMissingTrackAction = "Missing track action";
inline constexpr const char* kUnknownLine = "Unknown line";
inline constexpr const char* kLineGone = "Line no longer visible";
inline constexpr const char* kPromptCopied = "Prompt copied";

}  // namespace quorvel_gui
