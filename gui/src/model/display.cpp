/*
 * Turns project data into what the screens show: text for counts, durations and tooltips, colours,
 * row icons, navigator tallies, and a JSON summary of a line with its fingerprint. Nothing is kept
 * between calls apart from a constant tooltip table, so the functions can be called in any order.
 * Names and colours both go through character_record to reach a line's character. Absent or
 * malformed data mostly leads to a fallback value rather than an error; text_range is the one that
 * tells its caller why it refused.
 */
#include "quorvel/gui/model/display.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/json.hpp"

namespace quorvel_gui {

using quorvel_core::Line;
using quorvel_core::Project;
namespace json = quorvel_core::json;

namespace {

// An absent value becomes JSON null, which keeps it distinct from an empty string in the array
// that line_details hashes.
json::Value optional_text(const std::optional<std::string>& value) {
  return value ? json::Value(*value) : json::Value(nullptr);
}

// The character record whose id is the line's character.
const json::Value* character_record(const Project& project, const Line& line) {
  if (!line.character) return nullptr;
  for (const auto& character : project.characters) {
    // Entries of another JSON type are skipped, as are ids that are not strings. With duplicate
    // ids the first record wins.
    if (!character.is_object()) continue;
    const auto id = character.find("id");
    if (id != character.end() && id->is_string() &&
        id->get_ref<const std::string&>() == *line.character) {
      // This points into project.characters, so it must not be kept across a change to that list.
      return &character;
    }
  }
  return nullptr;
}

// Null covers both an absent key and a value that is not a string. The result points into the
// object and is valid only as long as the object is unchanged.
const std::string* text_at(const json::Value& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                     : nullptr;
}

// Takes exactly six hex digits in either case, after at most one leading '#'. Three-digit
// shorthand such as "#fff" gives no colour.
std::optional<uint32_t> parse_hex_colour(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Earlier digits move up four bits and the new one fills the gap, so "1A" gives 1, then 1 * 16
    // + 10 = 26. Six digits use 24 bits and cannot overflow.
    value = value << 4 | digit;
  }
  return value;
}

// Finds the entry by a linear search or appends an empty one, so the list keeps the order of first
// appearance. A later append to the same list can invalidate the reference, so callers use it at
// once.
Tally& tally_in(std::vector<NamedTally>& list, const std::string& name) {
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const NamedTally& entry) { return entry.first == name; });
  if (found != list.end()) return found->second;
  return list.emplace_back(name, Tally{}).second;
}

void count(Tally& tally, bool recorded) {
  ++tally.lines;
  if (recorded) ++tally.recorded;
}

}  // namespace

std::string sha256_hex(std::string_view text) {
  return quorvel_core::hash(text);
}

// Packs the fields into an array by position and hashes its text, so a change in one of them
// changes the fingerprint. Order is part of the format: moving or adding an entry alters the
// fingerprints of unchanged lines too. The id stays outside the array, so lines with equal content
// share a fingerprint.
LineDetails line_details(const Line& line) {
  json::Value details = json::Value::array();
  details.push_back(line.text);
  details.push_back(line.archived);
  details.push_back(optional_text(line.file_stem));
  details.push_back(optional_text(line.chapter));
  details.push_back(optional_text(line.scene));
  details.push_back(optional_text(line.character));
  details.push_back(line.direction);
  details.push_back(optional_text(line.locale));
  details.push_back(line.tags);
  const auto notes = line.extra.find("line_notes");
  details.push_back(notes == line.extra.end() ? json::Value(nullptr) : notes->second);
  // Only the notes of the active take count; a line without one contributes null.
  const auto* take = line.active();
  details.push_back(take ? json::Value(take->notes) : json::Value(nullptr));
  LineDetails result{line.id, json::write(details), {}};
  // The hash is taken from the stored JSON itself, so the two members always belong together here.
  result.fingerprint = sha256_hex(result.json);
  return result;
}

// The match is exact: "Dark", or "dark" followed by a newline, yields System.
Appearance parse_appearance(std::string_view text) {
  if (text == "dark") return Appearance::Dark;
  if (text == "light") return Appearance::Light;
  return Appearance::System;
}

// System gives an empty string, which parse_appearance reads back as System, so all three values
// survive a round trip.
std::string appearance_text(Appearance appearance) {
  switch (appearance) {
    case Appearance::Dark:
      return "dark";
    case Appearance::Light:
      return "light";
    case Appearance::System:
      break;
  }
  return {};
}

Appearance read_appearance(const std::filesystem::path& app_support) {
  std::error_code error;
  const auto file = app_support / "appearance";
  // With an empty folder the path would be just "appearance", looked up in the working directory.
  // The error_code overload makes a failed file check end in System instead of an exception.
  if (app_support.empty() || !std::filesystem::is_regular_file(file, error)) {
    return Appearance::System;
  }
  std::ifstream in(file, std::ios::binary);
  // Sixteen bytes are more than either accepted word needs; a longer file is cut there and still
  // matches neither.
  std::array<char, 16> buffer{};
  in.read(buffer.data(), buffer.size());
  // A short file puts the stream in a failed state, but gcount still holds the number of bytes
  // read. If the file could not be opened it is zero, and the empty text means System.
  return parse_appearance(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
}

bool dark_appearance(Appearance appearance, bool desktop_dark) {
  if (appearance == Appearance::System) return desktop_dark;
  return appearance == Appearance::Dark;
}

// Only one is singular; zero gives "0 lines".
std::string line_count_text(std::size_t count) {
  return count == 1 ? "1 line" : std::to_string(count) + " lines";
}

std::string match_count_text(std::size_t count) {
  return count == 1 ? "1 match" : std::to_string(count) + " matches";
}

// Minutes are not carried into hours: 3725045 ms gives 62 minutes, 5 seconds and 45 ms, shown as
// "62:05.045".
std::string duration_text(uint64_t ms) {
  // The largest uint64_t holds a 15-digit number of minutes, so the text needs at most 23 bytes
  // with its terminator.
  char text[48];
  std::snprintf(
      text, sizeof text, "%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
      static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  return text;
}

// Looks up the command without its arguments. Keys are case-sensitive, so "file" and "File" are
// different entries, and an unknown key yields "More options".
std::string tooltip_text(std::string_view command) {
  // clang-format off
  static const std::map<std::string_view, std::string_view> kTooltips{
      {"cut", "Cut   Ctrl+X"},
      {"copy", "Copy   Ctrl+C"},
      {"paste", "Paste   Ctrl+V"},
      {"undo", "Undo edit   Ctrl+Z"},
      {"redo", "Redo edit   Shift+Ctrl+Z"},
      {"play", "Play or stop   P"},
      {"pause", "Pause or resume"},
      {"abort", "Discard recording   Esc"},
      {"close", "Close   Esc"},
      {"trash", "Move take to Trash"},
      {"remove", "Move take to Trash"},
      {"retry", "Trash and record again   Shift+R"},
      {"split", "Split at playhead   Ctrl+B"},
      {"trim", "Keep selection"},
      {"delete", "Delete selection"},
      {"revert", "Revert to original"},
      {"clear-range", "Clear the audio selection"},
      {"zoom", "Zoom in"},
      {"unzoom", "Zoom out"},
      {"left", "Scroll left"},
      {"right", "Scroll right"},
      {"single", "Export this take   Ctrl+E"},
      {"Export", "Share audio   Shift+Ctrl+E"},
      {"export-all", "Export all recordings to the project exports folder"},
      {"audition", "Play this take"},
      {"file", "Import audio as a new take"},
      {"next", "Next line   J"},
      {"prev", "Previous line   K"},
      {"search-next", "Find next   Ctrl+G"},
      {"search-prev", "Find previous   Shift+Ctrl+G"},
      {"difference-page", "More words to review"},
      {"review-listen", "Listen with the surrounding audio"},
      {"words-page", "Move through the transcript"},
      {"expand", "Toggle context"},
      {"larger", "Larger text   Ctrl++"},
      {"smaller", "Smaller text   Ctrl+\u2212"},
      {"reader-faster", "Speed up   ]"},
      {"reader-slower", "Slow down   ["},
      {"mode-tracks", "Switch between tracks and prompter   F"},
      {"sidebar", "Toggle navigator"},
      {"Filters", "Filter script"},
      {"archive", "Archive or restore line"},
      {"edit-row", "Edit dialogue   Return"},
      {"Edit Line", "Edit line   E"},
      {"Add Line", "Add a line"},
      {"Line", "Line options"},
      {"Import Script", "Import script   Ctrl+I"},
      {"Shortcuts", "Keyboard shortcuts"},
      {"File", "Project menu"},
      {"Session", "Settings   Ctrl+,"},
      {"eleven", "ElevenLabs Settings"},
      {"dismiss-message", "Dismiss"},
  };
  // clang-format on
  std::string_view key = command;
  // Track commands carry their name last, so "track:7:play" looks up "play". Others carry it
  // first, so "expand:3" looks up "expand".
  if (command.starts_with("track:")) {
    key = command.substr(command.rfind(':') + 1);
  } else if (const auto colon = command.find(':'); colon != std::string_view::npos) {
    key = command.substr(0, colon);
  }
  const auto found = kTooltips.find(key);
  return std::string(found == kTooltips.end() ? "More options" : found->second);
}

// Falls back in steps: "Narrator" without a character, then the record's name, then the bare
// character id if the record or a non-empty name is absent.
std::string speaker_name(const Project& project, const Line& line) {
  if (!line.character) return "Narrator";
  if (const auto* record = character_record(project, line)) {
    if (const auto* name = text_at(*record, "name"); name && !name->empty()) return *name;
  }
  return *line.character;
}

// Adds up the bytes of the id and takes the remainder by five, so an id keeps its slot from 0 to 4
// even if its display name changes. For "ab", 97 + 98 = 195 gives slot 0. Different ids can share
// a slot.
std::size_t speaker_slot(const Line& line) {
  const std::string_view name = line.character ? std::string_view(*line.character) : "Narrator";
  std::size_t sum = 0;
  // Where char is signed, bytes above 127 would be negative without the cast and change the sum.
  for (const char c : name) sum += static_cast<unsigned char>(c);
  return sum % 5;
}

std::optional<uint32_t> character_rgb(const Project& project, const Line& line) {
  const auto* record = character_record(project, line);
  if (!record) return std::nullopt;
  // An unparsable color_hex does not end the search; color is tried next.
  for (const char* key : {"color_hex", "color"}) {
    if (const auto* text = text_at(*record, key)) {
      if (auto colour = parse_hex_colour(*text)) return colour;
    }
  }
  return std::nullopt;
}

std::string one_line(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is dropped and its LF becomes the space, so "a\r\nb" turns into "a b"
    // with one space.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    shown.push_back(text[i] == '\n' || text[i] == '\r' ? ' ' : text[i]);
  }
  return shown;
}

// The first match wins, so a changed line shows the alert even if it is approved, and a chosen row
// hides both.
std::string_view row_status_icon(const Line& line, bool chosen) {
  if (chosen) return "square-check";
  if (line.changed()) return "triangle-alert";
  if (line.status == "approved") return "circle-check";
  if (line.active()) return "audio-lines";
  return "circle";
}

// Needs starts in ascending order. It counts the starts at or before the offset: with 0, 20 and
// 50, offset 20 gives 2 and offset -1 gives 0.
std::size_t rows_before_offset(const std::vector<float>& starts, float offset) {
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                  starts.begin());
}

NavigatorCounts navigator_counts(const Project& project) {
  NavigatorCounts counts;
  for (const auto& line : project.lines) {
    // Archived lines and lines with an episode id are left out of every tally, including the
    // total.
    if (line.archived || line.episode_id()) continue;
    const auto* take = line.active();
    const bool recorded = take != nullptr;
    count(counts.all, recorded);
    // Grouping uses the character id, not the name speaker_name would show.
    count(tally_in(counts.speakers, line.character.value_or("Narrator")), recorded);
    // These checks are independent, so one line can raise several counters, for example approved
    // and changed.
    if (line.status == "needs_rerecord") ++counts.needs_rerecord;
    if (line.status == "approved") ++counts.approved;
    if (line.matches("status", "mismatch")) ++counts.mismatched;
    if (line.changed()) ++counts.changed;
    if (take && take->clipped) ++counts.clipped;
    // Lines without a chapter are already in the totals above, so the chapter tallies may add up
    // to less than the total.
    if (!line.chapter) continue;
    auto chapter = std::find_if(counts.chapters.begin(), counts.chapters.end(),
                                [&](const auto& entry) { return entry.name == *line.chapter; });
    if (chapter == counts.chapters.end()) {
      // The position is the end, so this appends and keeps first-appearance order. The returned
      // iterator must replace the old one, which the insertion may have invalidated.
      chapter = counts.chapters.insert(chapter, NavigatorCounts::Chapter{*line.chapter, {}, {}});
    }
    count(chapter->tally, recorded);
    // Scenes are tallied inside their chapter, so the same scene name in two chapters stays
    // separate.
    if (line.scene) count(tally_in(chapter->scenes, *line.scene), recorded);
  }
  return counts;
}

std::string_view range_error_name(RangeError error) {
  switch (error) {
    case RangeError::NonCharBoundary:
      return "NonCharBoundary";
    case RangeError::OutOfBounds:
      return "OutOfBounds";
    case RangeError::InvalidRange:
      return "InvalidRange";
  }
  return "InvalidRange";
}

// The range is half-open and counted in bytes. A start past the end is reported as InvalidRange
// even if the end is also out of bounds. The view returned shares the caller's text.
tl::expected<std::string_view, RangeError> text_range(std::string_view text, std::size_t start,
                                                      std::size_t end) {
  if (start > end) return tl::unexpected(RangeError::InvalidRange);
  if (end > text.size()) return tl::unexpected(RangeError::OutOfBounds);
  const auto boundary = [&](std::size_t at) {
    // UTF-8 continuation bytes have the form 10xxxxxx. In "é", bytes C3 A9, index 1 falls on A9
    // and is refused. The bounds checks above must come first, since this reads text[at].
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  };
  if (!boundary(start) || !boundary(end)) return tl::unexpected(RangeError::NonCharBoundary);
  return text.substr(start, end - start);
}

}  // namespace quorvel_gui
