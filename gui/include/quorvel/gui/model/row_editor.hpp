#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/gui/model/sheet.hpp"

// The inline line editor: a line's row turned into a small form (speaker, dialogue, notes), or
// a new empty row under the selected line. Its list position and whether it adds a line are
// `tracks::RowEditor`, which the rows read; the form itself is here.
namespace quorvel_gui {

struct Studio;

struct RowForm {
  // The line as it was when the editor opened (for a new line, the line drafted for it); the
  // save compares the stored line with it to notice changes made elsewhere meanwhile.
  quorvel_core::Line snapshot;
  Input speaker;
  Input dialogue;
  Input notes;
};

// Opens the editor on the selected line, or on a new line drafted under it. The rows show and
// the dialogue input takes the keyboard.
quorvel_core::Status open_row_editor(Studio& studio, bool new_line);
// Saves the form into the project; on any refusal the editor stays open and nothing is saved.
quorvel_core::Status save_line_edit(Studio& studio);
// Drops the form without saving.
void close_row_editor(Studio& studio);

namespace tracks {

// The first "line_{:04}" from `counter` on that no line of the project uses (compared without
// regard to ASCII case); the counter moves past it.
std::string next_free_line_id(std::size_t& counter, const quorvel_core::Project& project);

// The form's inputs with the line's values: its character, its text, and its notes when the
// extra key "line_notes" holds a string.
Input speaker_input(const quorvel_core::Line& line);
Input dialogue_input(const quorvel_core::Line& line);
Input notes_input(const quorvel_core::Line& line);

inline constexpr const char* kSpeakerPlaceholder = "Speaker";
inline constexpr const char* kDialoguePlaceholder = "Enter dialogue…";
inline constexpr const char* kNotesPlaceholder = "Line notes";

}  // namespace tracks

inline constexpr const char* kNoLineEdited = "No line being edited";
inline constexpr const char* kEnterDialogue = "Enter dialogue to save the line";
inline constexpr const char* kRowChangedElsewhere =
    "This line also changed elsewhere. Copy your draft and reopen the line.";
inline constexpr const char* kFinishFirst = "Finish recording or editing first";
inline constexpr const char* kMissingLine = "Missing line";

}  // namespace quorvel_gui
