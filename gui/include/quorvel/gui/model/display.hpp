#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "quorvel/core/records.hpp"

// What the window shows of the project, worked out without a window: counts, texts, the line
// fingerprint of the editor, the appearance setting and safe slicing of texts. The views draw
// these; the tests check them without drawing.
namespace quorvel_gui {

// Lowercase hexadecimal SHA-256 of the UTF-8 bytes.
std::string sha256_hex(std::string_view text);

// A line's editable details as compact JSON and their fingerprint: a save refuses when the line
// changed elsewhere since the editor opened.
struct LineDetails {
  std::string id;
  std::string json;
  std::string fingerprint;

  bool operator==(const LineDetails&) const = default;
};
LineDetails line_details(const quorvel_core::Line& line);
inline constexpr const char* kLineChangedElsewhere =
    "The line changed elsewhere. Copy your changes and reopen the editor.";

// The colour scheme the window follows; kept in the file `appearance` of the application-support
// folder, where exactly "light" or "dark" choose that scheme and anything else means System.
enum class Appearance { System = 0, Light = 1, Dark = 2 };
Appearance parse_appearance(std::string_view text);
// The file's text; empty for System.
std::string appearance_text(Appearance appearance);
// The setting saved in `app_support`; System when missing or unreadable.
Appearance read_appearance(const std::filesystem::path& app_support);
// Whether the window uses its dark colours: System follows the desktop when it tells.
bool dark_appearance(Appearance appearance, bool desktop_dark);

// "1 line", else "{} lines".
std::string line_count_text(std::size_t count);
// "1 match", else "{} matches".
std::string match_count_text(std::size_t count);
// "{:02}:{:02}.{:03}": whole minutes (not wrapped at an hour), seconds and milliseconds.
std::string duration_text(uint64_t ms);
// The tooltip of an icon button, found from its command id: after the last ':' of a "track:"
// id, else before the first ':'. Unknown keys read "More options".
std::string tooltip_text(std::string_view command);

// The character's display name: its metadata's "name", else the line's character, else
// "Narrator". A line without a character takes the metadata of the character "Narrator".
std::string speaker_name(const quorvel_core::Project& project, const quorvel_core::Line& line);
// Which of the five speaker colours a line gets: the byte sum of its character (or "Narrator").
std::size_t speaker_slot(const quorvel_core::Line& line);
// The colour a character's metadata sets ("color_hex", else "color": hexadecimal after any '#',
// at most eight digits), if any.
std::optional<uint32_t> character_rgb(const quorvel_core::Project& project,
                                      const quorvel_core::Line& line);
// The title of a chapter (no scene) or of one of its scenes from the project's chapter metadata;
// the id itself where the metadata has none.
std::string section_title(const quorvel_core::Project& project, std::string_view chapter,
                          std::optional<std::string_view> scene = std::nullopt);
// The project index of the first counted line of a chapter's scene.
std::optional<std::size_t> first_scene_line(const quorvel_core::Project& project,
                                            std::string_view chapter, std::string_view scene);
// The line's text on one row: every line break a space.
std::string one_line(std::string_view text);
// The status mark at the end of a script row: "square-check", "triangle-alert", "circle-check",
// "audio-lines" or "circle".
std::string_view row_status_icon(const quorvel_core::Line& line, bool chosen);

// Leading rows whose start offset (ascending) is at most `offset`.
std::size_t rows_before_offset(const std::vector<float>& starts, float offset);

// Lines and lines with an active take.
struct Tally {
  std::size_t lines = 0;
  std::size_t recorded = 0;

  bool operator==(const Tally&) const = default;
};
using NamedTally = std::pair<std::string, Tally>;

// The navigator's numbers over every line that is neither archived nor a podcast track.
struct NavigatorCounts {
  struct Chapter {
    std::string name;
    Tally tally;
    std::vector<NamedTally> scenes;  // in order of first appearance

    bool operator==(const Chapter&) const = default;
  };
  Tally all;
  std::vector<NamedTally> speakers;  // in order of first appearance
  std::size_t unrecorded = 0;
  std::size_t needs_rerecord = 0;
  std::size_t approved = 0;
  std::size_t mismatched = 0;
  std::size_t changed = 0;
  std::size_t clipped = 0;
  std::vector<Chapter> chapters;  // lines with a chapter, in order of first appearance

  bool operator==(const NavigatorCounts&) const = default;
};
NavigatorCounts navigator_counts(const quorvel_core::Project& project);

// Slicing a text where no character starts, past its end, or backwards.
enum class RangeError { NonCharBoundary, OutOfBounds, InvalidRange };
std::string_view range_error_name(RangeError error);
// The bytes [start, end) of `text`, or why they cannot be taken.
tl::expected<std::string_view, RangeError> text_range(std::string_view text, std::size_t start,
                                                      std::size_t end);

}  // namespace quorvel_gui
