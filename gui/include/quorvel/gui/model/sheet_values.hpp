#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quorvel/gui/model/prefs.hpp"

// Values the sheets show and count, worked out without a window: the labels of option chips, the
// lines a missing-line batch would generate and the characters a batch would send.
namespace quorvel_gui {

struct Studio;

// The label of a playback speed: "1×", "1.25×".
std::string speed_label(float speed);

// The text of the chip for `value` of the option `field` ("bits", "format", "scope", ...);
// `workspace` names the scopes as the studio in use calls them. A field or value without a label
// of its own shows the value as it is.
std::string option_label(std::string_view field, std::string_view value,
                         modes::Workspace workspace = modes::Workspace::Dialogue);

// Visible lines that are neither archived nor podcast track lines and have no active take; only
// those of the multi-selection when it holds any.
std::size_t missing_line_count(const Studio& studio);

// Characters (Unicode scalar values) of a text; an invalid byte counts as one.
std::size_t character_count(std::string_view text);

// The characters of the texts of a list of planned items, each read by `text_of`.
template <class Items, class TextOf>
std::size_t character_total(const Items& items, TextOf text_of) {
  std::size_t total = 0;
  for (const auto& item : items) total += character_count(text_of(item));
  return total;
}

}  // namespace quorvel_gui
