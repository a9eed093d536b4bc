#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/gui/model/prefs.hpp"
#include "quorvel/gui/views/kit.hpp"

// Pieces of the main window. Each takes a flag (or an optional value) decided by the screen and
// adds its element to `parent` when it is set, leaving `parent` as it is otherwise: the screen
// decides what shows, the piece how it looks.
namespace quorvel_gui::view {

// "Dialogue", "Audiobook" and "Podcast" side by side ("workspace:…"); the current one accented.
void studio_cards(const Kit& kit, Node& parent, modes::Workspace current);

// Transport: "prev"; "abort" then "next"; "next"; "play" showing "pause" while playing.
void previous_button(const Kit& kit, Node& parent, bool shown);
void abort_and_next(const Kit& kit, Node& parent, bool shown);
void next_button(const Kit& kit, Node& parent, bool shown);
void play_button(const Kit& kit, Node& parent, bool shown, bool playing);

// "Exporting…" while an export runs.
void export_running(const Kit& kit, Node& parent, bool shown);
// The primary "next:live" button, "Record Next   ↩".
void record_next_button(const Kit& kit, Node& parent, bool shown);
// The pill "filter", "Clear Filters".
void clear_filters_button(const Kit& kit, Node& parent, bool shown);
// "Add Line" with a plus, labelled "Passage".
void add_line_button(const Kit& kit, Node& parent, bool shown);
// "Script changed" in the warning colour.
void script_changed_text(const Kit& kit, Node& parent, bool shown);
// "Correct Word", labelled "Correct Text…".
void correct_word_button(const Kit& kit, Node& parent, bool shown);
// "words-page:{page}" back and forward, for the pages that exist.
void word_pages(const Kit& kit, Node& parent, std::optional<std::size_t> previous,
                std::optional<std::size_t> next);
// "reader-slower", "{} wpm", "reader-faster".
void reader_speed(const Kit& kit, Node& parent, bool shown, unsigned wpm);
// The match count ("Keeping edit in view" while a new line is pinned) and "filter:clear".
void filter_bar(const Kit& kit, Node& parent, bool shown, std::size_t matches, bool pinned);
// A prompter paragraph: wrapped, 15 px on 21 px lines.
void prompter_paragraph(const Kit& kit, Node& parent, bool shown, std::string_view value,
                        uint32_t rgb_value);
// A thin rule and the next passage ("next:passage") in the serif face at three quarters of the
// reader's size, at most two lines.
void next_passage(const Kit& kit, Node& parent, const std::optional<std::string>& passage,
                  float reader_size);
// While audio is dragged: its label beside an audio mark on blue.
void dragged_audio_preview(const Kit& kit, Node& parent, const std::optional<std::string>& label);

// Highlights: each gives `element` its background when `on`.
Node& selection_highlight(const Kit& kit, Node& element, bool on);
Node& neutral_highlight(const Kit& kit, Node& element, bool on);
Node& green_highlight(Node& element, bool on);
Node& amber_highlight(Node& element, bool on);
// The system blue when `strong`, else the palette's accent.
Node& accent_highlight(const Kit& kit, Node& element, bool on, bool strong);
Node& palette_highlight(const Kit& kit, Node& element, bool on);

}  // namespace quorvel_gui::view
