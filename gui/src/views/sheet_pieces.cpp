/*
 * Builds the recurring parts of the sheets from the values passed in, and keeps nothing between
 * calls. A choice leaves a piece as a command string on the element, such as "voice-model:" plus
 * an id, and the studio is not changed here. Rows that need spacers or growing parts are put
 * together as a Node and drawn at the width left in the window, while chips and pills go straight
 * through Ui. listen_preview_button and page_position draw nothing themselves: they return a part
 * for the caller to place.
 */
#include "sheet_pieces.hpp"

#include "quorvel/gui/model/sheet_values.hpp"

namespace quorvel_gui::view::sheet {

namespace {

constexpr float kTitleWidth = 105.0f;

// Cuts the text to one line by drawing it inside a row as wide as the space left: the text grows
// to fill that row and is truncated at its edge.
void truncated_text(Ui& ui, std::string_view value, uint32_t rgb_value) {
  Node line = row(0);
  line.add(view::text(ui.kit, value, 13, 400, rgb_value)).truncated().grow();
  draw(ui.kit, line, ImGui::GetContentRegionAvail().x);
}

// A checkbox row of the voice and export sheets: an icon and a label.
void icon_check(Ui& ui, std::string_view command, std::string_view label, bool on, float height) {
  Node node = button(ui.kit, command);
  node.gap(6).padding(step(1), 0);
  // A height of 0 sets no height at all, so the row takes its size from its content and padding.
  // id3_check relies on this, while voice_adjustment fixes 28.
  if (height > 0) node.height(height);
  node.center_main_ = false;
  node.add(icon(ui.kit, on ? "square-check" : "square", 16,
                on ? ui.colours.accent() : ui.colours.secondary()));
  node.add(view::text(ui.kit, label, 13));
  draw(ui.kit, node);
}

}  // namespace

void sheet_footer(Ui& ui, std::string_view submit_label, bool import_options) {
  ui.footer();
  Node line = row(8);
  if (import_options) {
    Node options = pill_button(ui.kit, "import-options", "Options…");
    options.height(30);
    // pill_button has already put its label among the children, so the icon is inserted at the
    // front to stand left of it.
    options.children.insert(options.children.begin(),
                            icon(ui.kit, "sliders-horizontal", 14, ui.colours.secondary()));
    line.add(std::move(options));
  }
  // The spacer takes up the free width between "Options…" and the two buttons after it. Without it
  // they would not reach the right edge.
  line.add(spacer());
  line.add(pill_button(ui.kit, "close:cancel", "Cancel"));
  line.add(primary_button(ui.kit, "submit", submit_label));
  draw(ui.kit, line, ImGui::GetContentRegionAvail().x);
}

void option_group(Ui& ui, std::string_view title, std::string_view field,
                  const std::vector<std::string>& values, std::string_view current) {
  const auto workspace = ui.studio.prefs.mode;
  std::vector<Choice> choices;
  // Starts one past the last index, which choice_row reads as no selection. It stays there when
  // `current` matches none of the values.
  std::size_t selected = values.size();
  for (const auto& value : values) {
    // The size before the push is the index the new chip will get. If a value occurs twice, the
    // later one ends up selected.
    if (value == current) selected = choices.size();
    choices.push_back({std::string(field) + ":" + value, option_label(field, value, workspace)});
  }
  ui.choice_row(title, choices, selected, ui.colours.tertiary());
}

void loudness_chips(Ui& ui, const std::vector<std::string>& targets, std::string_view current) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The gap is requested before every chip but the first, so nothing is left pending on the line
    // after the last one. The chips do not wrap, unlike those of choice_row.
    if (i > 0) ui.same_line(4);
    ui.chip("normalize:" + targets[i], targets[i], targets[i] == current);
  }
}

void voice_model_chips(Ui& ui, const std::vector<VoiceModel>& models, std::string_view current) {
  std::vector<Choice> choices;
  std::size_t selected = models.size();
  for (const auto& model : models) {
    if (model.id == current) selected = choices.size();
    choices.push_back({"voice-model:" + model.id, model.label});
  }
  ui.choice_row("Model", choices, selected, ui.colours.tertiary());
}

void host_channel_chips(Ui& ui, std::size_t host, std::size_t channels, std::size_t current) {
  // Counts from 1, so `current` must be 1-based too, and a `current` of 0 selects no chip. For
  // host 0 with two channels the commands are "pod-channel:0:1" and "pod-channel:0:2".
  for (std::size_t channel = 1; channel <= channels; ++channel) {
    if (channel > 1) ui.same_line(4);
    const std::string number = std::to_string(channel);
    ui.chip("pod-channel:" + std::to_string(host) + ":" + number, number, channel == current);
  }
}

void voice_adjustment(Ui& ui, std::size_t index, std::string_view label, bool on) {
  icon_check(ui, "voice-adjust:" + std::to_string(index), label, on, 28);
}

void id3_check(Ui& ui, bool on) {
  icon_check(ui, "id3", "ID3 tags", on, 0);
}

void batch_pages(Ui& ui, std::size_t page, std::size_t pages) {
  if (page > 0) ui.pill("batch-page:" + std::to_string(page - 1), "Previous");
  // Written as page + 1 < pages rather than page < pages - 1, because the counts are unsigned and
  // pages - 1 would wrap round to a huge number when there are no pages. With pages = 3, page 1
  // shows both pills and page 2 only "Previous".
  if (page + 1 < pages) {
    if (page > 0) ui.same_line();
    ui.pill("batch-page:" + std::to_string(page + 1), "Next");
  }
}

void difference_pages(Ui& ui, bool previous, bool next) {
  if (previous) ui.icon_button("difference-page:prev", "chevron-left");
  if (next) {
    if (previous) ui.same_line(4);
    ui.icon_button("difference-page:next", "chevron-right");
  }
}

std::string page_position(std::size_t first, std::size_t last, std::size_t total) {
  return std::to_string(first) + "–" + std::to_string(last) + " of " + std::to_string(total);
}

void back_button(Ui& ui, bool shown) {
  if (shown) ui.pill("voice-back", "Back");
}

void use_preview_button(Ui& ui, bool selection, bool shown) {
  if (shown) ui.primary("use-preview", selection ? "Replace Selection" : "Use Take");
}

void voice_id_button(Ui& ui, bool shown) {
  if (shown) ui.pill("voice-id", "Enter Voice ID…");
}

void script_reference(Ui& ui, std::string_view text, bool shown) {
  if (shown) {
    truncated_text(ui, "·  Script says “" + std::string(text) + "”", ui.colours.secondary());
  }
}

void plain_text(Ui& ui, std::string_view text, uint32_t rgb_value, bool shown) {
  if (shown) truncated_text(ui, text, rgb_value);
}

Node listen_preview_button(const Kit& kit, std::string_view key, std::string_view label,
                           bool playing) {
  // Only the label and the icon depend on `playing`. The command is the same in both states, so
  // whatever handles it has to tell a start from a stop.
  Node node = pill_button(kit, "listen-preview:" + std::string(key), playing ? "Stop" : label);
  node.height(31).grow();
  node.children.insert(node.children.begin(),
                       icon(kit, playing ? "square" : "play", 13, kit.palette.secondary()));
  return node;
}

void listen_previews(Ui& ui, std::string_view playing) {
  Node line = row(8);
  line.add(listen_preview_button(ui.kit, "original", "Original", playing == "original"));
  line.add(listen_preview_button(ui.kit, "context", "Hear in Context", playing == "context"));
  draw(ui.kit, line, ImGui::GetContentRegionAvail().x);
}

}  // namespace quorvel_gui::view::sheet
