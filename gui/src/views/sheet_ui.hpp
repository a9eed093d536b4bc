#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"
#include "quorvel/gui/views/kit.hpp"
#include "quorvel/gui/views/palette.hpp"

// The pieces the sheets are drawn from: texts, buttons, chips, input rows. Every button's element
// id is its command id, and every text is recorded in the frame with the button it belongs to.
namespace quorvel_gui::view::sheet {

// One choice of a segmented row: the command it runs and its label.
struct Choice {
  std::string command;
  std::string label;
};

// A button of a sheet's footer; the last one is usually the primary.
struct FooterButton {
  std::string command;
  std::string label;
  bool primary = false;
};

// An entry of a menu sheet.
struct MenuEntry {
  const char* command;
  const char* icon;
  const char* label;
};

class Ui {
 public:
  Ui(const Studio& studio, const Fonts& fonts, Frame& frame);

  const Studio& studio;
  const Fonts& fonts;
  Frame& frame;
  const Palette& colours;
  Kit kit;

  // Texts: 13 px by default; `secondary` in the caption colour.
  void text(std::string_view value, float size = 13, int weight = 400, bool secondary = false);
  void bold(std::string_view value, float size = 13) { text(value, size, 600); }
  void caption(std::string_view value) { text(value, 12, 400, true); }
  // A caption in the caption column; what follows stands on the same line in the value column.
  // `height` 0: an input's height; `rgb_value` 0: the caption colour.
  void caption_cell(std::string_view value, float height = 0, uint32_t rgb_value = 0);
  // A paragraph wrapped at the card's width.
  void note(std::string_view value, bool secondary = true);

  // Command elements of the view kit; a click emits the command into the frame.
  void pill(std::string_view command, std::string_view label, std::string_view icon = {});
  void primary(std::string_view command, std::string_view label);
  void chip(std::string_view command, std::string_view label, bool selected);
  void icon_button(std::string_view command, std::string_view icon);
  void check(std::string_view command, std::string_view label, bool checked);
  // A full-width row of a menu sheet: icon and label, highlighted when selected.
  void menu_item(std::string_view command, std::string_view icon, std::string_view label,
                 bool selected = false);

  // A captioned row of chips, the selected one at `selected` (none when out of range).
  void choice_row(std::string_view caption, const std::vector<Choice>& choices,
                  std::size_t selected, uint32_t caption_rgb = 0);
  // The registered input `name` with its caption (`name` unless given) at a fixed width; an
  // unregistered name draws the caption and nothing to type in.
  void input_row(std::string_view name, std::string_view caption = {});
  // Every registered input of the open sheet as a row, in the order of their names.
  void input_rows();
  // The input `name` alone, stretched over the width left.
  void input(std::string_view name, float width = -1.0f);
  // A multi-line text area over `input` (nothing when the sheet has none).
  void text_area(const Input& input, std::string_view id, float height);

  void same_line(float gap = 8) { ImGui::SameLine(0, gap); }
  // Starts the next line so that `width` px of elements end at the right edge.
  void align_right(float width);
  void gap(float height = 8) { ImGui::Dummy({0, height}); }
  // The footer line: a rule and room above the confirm buttons.
  void footer();
  // The footer with `buttons` at its right edge.
  void footer(const std::vector<FooterButton>& buttons);
  void menu(const std::vector<MenuEntry>& entries);

  // Width that `label` takes as a pill button.
  float pill_width(std::string_view label) const;
};

// The sheets, each drawn inside the card.
void line_sheet(Ui& ui);
void review_sheet(Ui& ui);
void recovery_sheet(Ui& ui);
void correct_word_sheet(Ui& ui);
void import_sheet(Ui& ui);
void episode_sheet(Ui& ui);
void host_inputs_sheet(Ui& ui);
void episodes_sheet(Ui& ui);
void audio_setup_sheet(Ui& ui);
void export_sheet(Ui& ui);
void shortcuts_sheet(Ui& ui);
void voice_sheet(Ui& ui);
void check_recording_sheet(Ui& ui);
void file_menu(Ui& ui);
void line_menu(Ui& ui);
void takes_menu(Ui& ui);
void filters_menu(Ui& ui);

}  // namespace quorvel_gui::view::sheet
