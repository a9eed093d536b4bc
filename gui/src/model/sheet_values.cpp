/*
 * Turns stored option values into readable labels and counts lines and characters. option_label
 * picks a mapping by field name and hands speeds on to speed_label; a value that gets no label
 * comes back unchanged. The two counting functions only read their input: one walks the studio's
 * visible lines, the other decodes UTF-8 text step by step.
 */
#include "quorvel/gui/model/sheet_values.hpp"

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <utility>

#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

std::string speed_label(float speed) {
  char number[32];
  // %g drops trailing zeros, so 1.5 becomes "1.5×" and 1.0 becomes "1×".
  std::snprintf(number, sizeof number, "%g", static_cast<double>(speed));
  return std::string(number) + "×";
}

std::string option_label(std::string_view field, std::string_view value,
                         modes::Workspace workspace) {
  const auto pick = [&](std::initializer_list<std::pair<std::string_view, const char*>> table)
      -> std::optional<std::string> {
    for (const auto& [known, label] : table) {
      if (value == known) return std::string(label);
    }
    // No match leaves the label unset, which lets the final fallback show the raw value.
    return std::nullopt;
  };
  std::optional<std::string> label;
  if (field == "structure") {
    label = pick({{"flat", "Flat"}, {"by-scene", "By scene"}, {"by-chapter", "By chapter"}});
  } else if (field == "preset") {
    label =
        pick({{"game-mp3", "Game MP3"}, {"game-wav", "Game WAV"}, {"wav-master", "WAV Master"}});
  } else if (field == "bits" || field == "ebits") {
    label = value == "32" ? "32-bit float" : std::string(value) + "-bit";
  } else if (field == "format") {
    if (value == "both") {
      label = "Both";
    } else {
      std::string upper(value);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      label = std::move(upper);
    }
  } else if (field == "rate" || field == "erate") {
    label = pick({{"44100", "44.1 kHz"}, {"48000", "48 kHz"}, {"96000", "96 kHz"}});
  } else if (field == "channels" || field == "echannels") {
    label = pick({{"2", "Stereo"}, {"1", "Mono"}});
  } else if (field == "channel") {
    label = pick({{"0", "Mono sum"}});
  } else if (field == "filter:status") {
    label = pick({{"mismatch", "Check reading"},
                  {"stale_script", "Script changed"},
                  {"needs_rerecord", "Pickup"}});
    // Statuses outside the table just get a capital first letter, so "approved" becomes
    // "Approved". An empty value is skipped because it has no first character to change.
    if (!label && !value.empty()) {
      std::string shown(value);
      shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
      label = std::move(shown);
    }
  } else if (field == "scope") {
    // The stored scope names stay the same in every workspace; only Podcast and Audiobook replace
    // some of them here.
    const bool podcast = workspace == modes::Workspace::Podcast;
    if (value == "Line" && podcast) label = "This Host";
    if (value == "Line" && workspace == modes::Workspace::Audiobook) label = "Passage";
    if (value == "Project" && podcast) label = "Both Hosts";
  } else if (field == "speed") {
    float speed = 0;
    // Parsing first evens out the spelling: "1.50" and "1.5" both give "1.5×". Text that doesn't
    // start with a number is shown as it is.
    if (std::sscanf(std::string(value).c_str(), "%f", &speed) == 1) label = speed_label(speed);
  }
  return label.value_or(std::string(value));
}

std::size_t missing_line_count(const Studio& studio) {
  const auto& lines = studio.store.project.lines;
  std::size_t count = 0;
  for (const std::size_t index : studio.visible) {
    // Guards the lookup below against a visible index past the end of the project's lines.
    if (index >= lines.size()) continue;
    const auto& line = lines[index];
    if (line.archived || line.episode_id() || line.active()) continue;
    // An empty selection means all visible lines count; otherwise only the chosen ones do.
    if (!studio.chosen.empty() && !studio.chosen.contains(line.id)) continue;
    ++count;
  }
  return count;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // Each pass decodes one code point and steps over its bytes, so a two-byte "é" counts once.
  for (std::size_t at = 0; at < text.size(); ++count) {
    at += quorvel_core::unicode::decode(text, at).length;
  }
  return count;
}

}  // namespace quorvel_gui
