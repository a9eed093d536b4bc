#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheet_ui.hpp"

// The small pieces the sheets are built from: the footer, option groups and their chips, the
// voice and host chips, pagers and the preview buttons. A piece that takes a `shown` flag draws
// nothing without it, so a sheet decides what shows and the piece how it looks.
namespace quorvel_gui::view::sheet {

// The footer of the open sheet, aligned to the end: "Options…" first while the script import
// preview is idle (`import_options`), then "Cancel" ("close:cancel") and the primary "submit".
void sheet_footer(Ui& ui, std::string_view submit_label, bool import_options = false);

// An option group: its title, then a chip "{field}:{value}" per value, labelled by
// `option_label`, the one of `current` selected. The chips wrap under one another.
void option_group(Ui& ui, std::string_view title, std::string_view field,
                  const std::vector<std::string>& values, std::string_view current);

// One chip per loudness target, "normalize:{}".
void loudness_chips(Ui& ui, const std::vector<std::string>& targets, std::string_view current);
// One chip per model of the chosen voice provider, "voice-model:{}".
struct VoiceModel {
  std::string id;
  std::string label;
};
void voice_model_chips(Ui& ui, const std::vector<VoiceModel>& models, std::string_view current);
// One chip per input channel (1-based) of host `host`'s device, "pod-channel:{host}:{channel}".
void host_channel_chips(Ui& ui, std::size_t host, std::size_t channels, std::size_t current);
// A checkbox row for voice adjustment `index`, "voice-adjust:{}".
void voice_adjustment(Ui& ui, std::size_t index, std::string_view label, bool on);
// The "ID3 tags" checkbox, "id3".
void id3_check(Ui& ui, bool on);

// "Previous" and "Next" of a batch plan, "batch-page:{}" with the page they go to.
void batch_pages(Ui& ui, std::size_t page, std::size_t pages);
// The chevrons of the differences of a recording, "difference-page:prev" / ":next".
void difference_pages(Ui& ui, bool previous, bool next);
// "{first}–{last} of {total}" for a page of a list.
std::string page_position(std::size_t first, std::size_t last, std::size_t total);

void back_button(Ui& ui, bool shown);                         // "voice-back"
void use_preview_button(Ui& ui, bool selection, bool shown);  // "use-preview"
void voice_id_button(Ui& ui, bool shown);                     // "voice-id"
// "·  Script says “{}”", cut to one line.
void script_reference(Ui& ui, std::string_view text, bool shown);
// A text in `rgb_value`, cut to one line.
void plain_text(Ui& ui, std::string_view text, uint32_t rgb_value, bool shown);

// The listen button of preview `key`: "Stop" while that preview plays, else `label`.
Node listen_preview_button(const Kit& kit, std::string_view key, std::string_view label,
                           bool playing);
// "Original" and "Hear in Context" side by side; `playing` is the key of the preview that plays.
void listen_previews(Ui& ui, std::string_view playing);

}  // namespace quorvel_gui::view::sheet
