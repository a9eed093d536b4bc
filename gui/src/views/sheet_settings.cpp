/*
 * Draws three sheets from the current studio state, anew on each call: the recording setup, the
 * export dialog and the table of shortcuts. Options are shown as chips whose selection is worked
 * out by comparing each value with the stored setting, and a click comes back as a command such as
 * "rate:48000", so nothing here writes a setting. The export sheet runs from top to bottom along
 * the decision: what to write, from which scope, what that would produce, how the audio is
 * processed, and then the confirm button.
 */
#include <string>

#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/views/settings.hpp"
#include "sheet_pieces.hpp"
#include "sheet_ui.hpp"

// The sheets of settings: Audio Setup, Export and the shortcut table.
namespace quorvel_gui::view::sheet {

namespace {

// Chips for the numbers of `values`, the one equal to `current` selected.
template <class T>
void number_row(Ui& ui, std::string_view caption, std::string_view command,
                std::initializer_list<std::pair<T, const char*>> values, T current) {
  // Builds the command from the number and shows the label beside it, so 48000 with "48 kHz" gives
  // the command "rate:48000". A current value that is not in the list leaves `selected` at
  // values.size(), and no chip is highlighted.
  std::vector<Choice> choices;
  std::size_t selected = values.size();
  for (const auto& [value, label] : values) {
    if (value == current) selected = choices.size();
    choices.push_back({std::string(command) + ":" + std::to_string(value), label});
  }
  ui.choice_row(caption, choices, selected);
}

void details_tab(Ui& ui) {
  const auto& format = ui.studio.sheet_state.audio_setup.format;
  number_row<uint32_t>(ui, "Sample rate", "rate",
                       {{44100, "44.1 kHz"}, {48000, "48 kHz"}, {96000, "96 kHz"}},
                       format.sample_rate);
  number_row<uint16_t>(ui, "Bit depth", "bits", {{16, "16-bit"}, {24, "24-bit"}, {32, "32-bit"}},
                       format.bit_depth);
  number_row<uint16_t>(ui, "Channels", "channels", {{1, "Mono"}, {2, "Stereo"}}, format.channels);
  ui.note("Applies to new recordings in this project. Previous takes keep their original format.");
  ui.gap(4);
  ui.input_row("Editor app");
  ui.note("Enter an app name or leave blank for the default audio editor.");
}

}  // namespace

void audio_setup_sheet(Ui& ui) {
  // One flag drives both the highlighted tab and the body below it, so the two cannot disagree.
  const bool details = ui.studio.sheet_state.audio_setup.details;
  ui.chip("setup-tab:sound", "Devices", !details);
  ui.same_line(4);
  ui.chip("setup-tab:details", "Recording Format", details);
  ui.gap(4);
  if (details) {
    details_tab(ui);
  } else {
    render_audio_setup(ui.studio, ui.fonts, ui.frame);
  }
  ui.footer({{"submit", "Done", true}});
}

void export_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  const auto& settings = studio.export_settings;
  const auto& draft = studio.sheet_state.export_draft;

  // Stays empty unless the settings equal a preset as a whole. Changing a single compared field,
  // say the sample rate, therefore clears the highlighted preset, and option_group then selects
  // none.
  std::string preset;
  for (const char* name : {"wav-master", "game-wav", "game-mp3"}) {
    const auto candidate = quorvel_audio::export_::Settings::preset(name);
    // preset() may return no value for a name, so the result is tested before it is dereferenced.
    if (candidate && *candidate == settings) preset = name;
  }
  option_group(ui, "Preset", "preset", {"wav-master", "game-wav", "game-mp3"}, preset);
  option_group(ui, "Format", "format", {"wav", "mp3", "both"}, settings.format);
  // The fields here are "erate" and "echannels", which keeps their commands apart from the "rate"
  // and "channels" commands of the recording format.
  option_group(ui, "Sample rate", "erate", {"44100", "48000"},
               std::to_string(settings.sample_rate));
  option_group(ui, "Channels", "echannels", {"1", "2"}, std::to_string(settings.channels));
  ui.caption_cell("Include");
  ui.check("manifest", "JSON", settings.manifest);
  ui.same_line(16);
  ui.check("csv", "CSV", settings.manifest_csv);

  ui.gap(4);
  ui.bold("Export Audio");
  // "Filtered" is offered only while a filter or a search text is active. If the draft still names
  // it after both are cleared, the value is not in the list and no scope chip is selected.
  std::vector<std::string> scopes{"Project"};
  if (!studio.filters.empty() || !studio.query.empty()) scopes.emplace_back("Filtered");
  scopes.emplace_back("Selection");
  option_group(ui, "Scope", "scope", scopes, draft.scope);
  if (draft.folder) {
    ui.caption_cell("Destination");
    ui.text(draft.folder->string());
    ui.same_line();
    ui.pill("dest", "Change…");
  }

  // What the export would write, checked in the background before anything is.
  const auto summary = delivery::export_summary(studio);
  ui.gap(4);
  ui.text(summary.format, 13, 400, true);
  using Area = delivery::Summary::Area;
  if (summary.area == Area::Empty) {
    ui.bold("No recordings here");
    ui.caption("Choose a different scope or record a take first.");
  } else if (summary.area == Area::Failed) {
    ui.note(summary.message, false);
  } else {
    // Semibold marks a plan that lists files, and the secondary colour marks one still being
    // worked out. Any other area shows the message in plain weight and colour.
    ui.text(summary.message, 13, summary.area == Area::Files ? 600 : 400,
            summary.area == Area::Planning);
  }
  if (summary.previous) {
    ui.icon_button("preview-page:prev", "chevron-left");
    ui.same_line(4);
  }
  if (!summary.pager.empty()) {
    ui.caption(summary.pager);
    if (summary.next) ui.same_line(4);
  }
  if (summary.next) ui.icon_button("preview-page:next", "chevron-right");
  // The files come from the summary, not from the plan in the draft, so the rows follow its pager.
  // "Existing" marks a path that is already taken.
  for (const auto& file : summary.files) {
    ui.text(file.path);
    if (file.exists) {
      ui.same_line();
      ui.caption("Existing");
    }
  }
  if (!summary.manifests.empty()) ui.caption(summary.manifests);
  if (!summary.warning.empty()) ui.note(summary.warning, false);

  ui.gap(4);
  ui.bold("Audio Settings");
  ui.chip("audio-tab:File", "File Format", !draft.processing_tab);
  ui.same_line(4);
  ui.chip("audio-tab:Processing", "Processing", draft.processing_tab);
  if (draft.processing_tab) {
    // The opened form shows every input registered for the sheet, by way of input_rows. A new
    // input registered for this sheet would therefore appear here without a change to this code.
    if (draft.advanced_open) {
      ui.input_rows();
    } else {
      ui.check("trim-silence", "Trim quiet edges", settings.trim_silence);
      ui.pill("advanced", "Edit Processing…");
    }
  }
  // Existing files in the draft's plan change only the wording of the button. The command stays
  // "submit" either way, so the label is the notice that files will be replaced.
  const bool replace = delivery::has_existing_files(draft.plan);
  ui.footer({{"submit", replace ? "Replace & Export" : "Export", true}});
}

void shortcuts_sheet(Ui& ui) {
  // The keys as the Linux desktop names them.
  static const std::pair<const char*, const char*> kShortcuts[] = {
      {"Space", "Record / stop · pause / resume playback"},
      {"Esc / Backspace", "Discard recording in progress"},
      {"P / Shift+P", "Play take / review series"},
      {"X / Shift+R", "Trash / trash and record again"},
      {"Ctrl+Z / Ctrl+Shift+Z", "Undo / redo waveform edit · undo trash"},
      {"J / K / N", "Next / previous / next unrecorded"},
      {"A / T / V / E", "Approve / pickup / variant / edit"},
      {"F / Ctrl++ / Ctrl+−", "Tracks or prompter / larger / smaller"},
      {"1–9", "Select take"},
      {"Ctrl+E / Ctrl+Shift+E", "Export track / export project"},
      {"Ctrl+B / Ctrl+X / Ctrl+C / Ctrl+V", "Split / cut / copy / paste"},
      {"Return / Ctrl+Return", "Edit / add a line"},
      {"Return while live", "Save and record the next line"},
      {"Alt+↑ / Alt+↓", "Move a line up or down"},
      {"S  /  [  /  ]", "Audiobook auto-scroll · slower · faster"},
      {"Ctrl+Alt+G", "Generate a take or replace selected audio"},
      {"Ctrl+G  /  Ctrl+Shift+G", "Find next or previous match"},
      {"Click / Shift-click", "Select a word or extend to a phrase"},
      {"Ctrl+F", "Search the script, notes or recordings"},
      {"Drag grip", "Move audio · Alt to copy"},
      {"Double-click", "Select a waveform segment"},
      {"Drag edge", "Trim inward or drag outward to restore"},
  };
  constexpr float kKeyColumn = 200.0f;
  for (const auto& [keys, description] : kShortcuts) {
    ui.text(keys, 13, 400, true);
    // SameLine counts its offset from the window's left edge, so the window padding is added to
    // reach a column 200 px into the content. Each description starts there, whatever the width of
    // its keys.
    ImGui::SameLine(ImGui::GetStyle().WindowPadding.x + kKeyColumn);
    ui.text(description);
  }
}

}  // namespace quorvel_gui::view::sheet
