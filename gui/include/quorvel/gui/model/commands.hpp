#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>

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

// A row, page or line number of a command: decimal digits only, else none.
inline std::optional<std::size_t> decimal_argument(std::string_view text) {
  std::size_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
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
