#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

namespace quorvel_gui::view {

// The inline line editor's row at the cursor, `height` px high: the speaker input, the dialogue
// input above the notes input, and "Cancel" and "Save" (or "Add Line" for a new line). The
// inputs edit the form in place; the buttons run "cancel-row" and "save-row".
void draw_row_editor(const Kit& kit, Studio& studio, float height);

}  // namespace quorvel_gui::view
