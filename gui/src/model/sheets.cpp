/*
 * Opens sheets by title and gives access to the text inputs they edit. Studio::open_sheet stops
 * playback, clears the previous sheet's inputs, collects name and value pairs for the requested
 * title, and turns them into inputs before it sets the current sheet and the focus. The accessors
 * then look those inputs up by the same names, so a renamed field must be renamed wherever it is
 * read. Line snapshots record the editable state of a line at the moment its sheet opens.
 */
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/core/read_check.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// Opening a sheet: what each title checks and prepares, and the inputs it edits.
namespace quorvel_gui {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::Status;

namespace {

// The shortest decimal text that reads back as the same number.
std::string decimal(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  // to_chars writes no terminating null, so the string is built from the range it reports.
  return std::string(buffer, end);
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Builds the fields that adding and editing a line have in common; the callers add "ID" or "Take
// notes" themselves. Optional values that are unset become empty text.
Fields line_fields(const quorvel_core::Line& line) {
  const auto value = [](const std::optional<std::string>& text) { return text.value_or(""); };
  std::string notes;
  // Notes live among the line's extra values rather than in a member of their own, and a value
  // that isn't a string is treated as no notes.
  if (const auto found = line.extra.find("line_notes");
      found != line.extra.end() && found->second.is_string()) {
    notes = found->second.get<std::string>();
  }
  std::string tags;
  // Tags are joined into one text, so "calm" and "night" become "calm, night".
  for (const auto& tag : line.tags) tags += (tags.empty() ? "" : ", ") + tag;
  return {{"Direction", line.direction},        {"Notes", notes},
          {"Character", value(line.character)}, {"Chapter", value(line.chapter)},
          {"Scene", value(line.scene)},         {"File stem", value(line.file_stem)},
          {"Locale", value(line.locale)},       {"Tags", tags}};
}

}  // namespace

LineSnapshot Studio::line_snapshot(const quorvel_core::Line& line) {
  // Takes come and go without touching what the line sheet edits; only the active take's notes
  // are part of it.
  quorvel_core::Line editable = line;
  editable.takes.clear();
  std::string take_notes;
  // The active take is read from the original line, since the copy has already lost its takes.
  if (const auto* take = line.active()) take_notes = take->notes;
  return {line.id, quorvel_core::json::write_record(editable) + "\n" + take_notes};
}

// Fails when a sheet's subject can't be found, such as a missing line or word. Steps that need the
// previous sheet's name must come before `sheet` is assigned near the end.
Status Studio::open_sheet(std::string_view title, std::optional<fs::path> script) {
  stop_playback();

  if (title == "Connect Agent") run_agent_connection(*this, "check");
  if (title == "Microphone") {
    // Leaving the microphone screen goes back to the welcome it was opened from.
    welcome.microphone_from_welcome = sheet == kWelcomeSheet;
    refresh_microphone(*this);
  }
  if (title == "Audio Setup") refresh_microphone(*this);
  // Setting the path here sends the sample through the same import preparation as a script picked
  // by the user.
  if (title == "Sample Script") script = store.root / "First Light.csv";
  // Without a path the import only starts a file chooser and returns, leaving the current sheet
  // and its inputs alone. A call that brings a path continues below.
  if (title == "Import Script" && !script) {
    Chooser chooser;
    chooser.kind = Chooser::Kind::File;
    chooser.title = "Import Script";
    chooser.filters = {{"Scripts", {"*.md", "*.markdown", "*.csv", "*.json"}}};
    chooser.purpose = "import";
    start_chooser(std::move(chooser));
    return {};
  }

  // Inputs and drafts from the previous sheet must go first, or lookups by name could find a field
  // that the new sheet doesn't have.
  auto& state = sheet_state;
  state.inputs.clear();
  state.text.reset();
  state.outline.reset();
  state.notes.reset();
  state.script_import.reset();
  if (script) {
    state.script_import = ScriptImport::create(store, *script, title == "Sample Script");
  }

  Fields fields;
  if (title == "Add Line") {
    state.line_details_open = false;
    const auto* selected = selected_line();
    // Adding a line works without a selection, so the old snapshot is dropped first and replaced
    // only if a line is selected.
    state.line_snapshot.reset();
    if (selected) state.line_snapshot = line_snapshot(*selected);
    const auto draft = draft_new_line();
    state.text = new_input(draft.text);
    fields.emplace_back("ID", draft.id);
    const auto rest = line_fields(draft);
    fields.insert(fields.end(), rest.begin(), rest.end());
  } else if (title == "Edit Line") {
    state.line_details_open = false;
    auto line = store.project.line(prefs.line);
    // Reset before the lookup is checked, so a failed lookup can't leave the snapshot of another
    // line behind.
    state.line_snapshot.reset();
    if (!line) return fail(std::move(line.error()));
    state.line_snapshot = line_snapshot(**line);
    state.text = new_input((*line)->text);
    fields = line_fields(**line);
    // This field exists only when the line has an active take; otherwise reading it by name gives
    // empty text.
    if (const auto* take = (*line)->active()) fields.emplace_back("Take notes", take->notes);
  } else if (title == "New Project") {
    fields.emplace_back("Project name", "");
  } else if (title == "Import Script" || title == "Sample Script") {
    fields.emplace_back("Column map", "");
    fields.emplace_back("Auto ID pattern", "");
  } else if (title == "Review") {
    fields.emplace_back("Gap (ms)", std::to_string(prefs.gap));
  } else if (title == "Export") {
    // Runs only on arrival from another sheet. Opening Export again while it is current skips this
    // and refills the inputs from the present settings.
    if (sheet != kExportSheet) begin_export_sheet(*this);
    const auto& settings = export_settings;
    // Loudness and peak targets that are unset are shown as "-16" and "-1", since an input needs
    // some text to start from.
    fields = {{"Head cut (ms)", std::to_string(settings.cut_head_ms)},
              {"Tail cut (ms)", std::to_string(settings.cut_tail_ms)},
              {"Threshold (dB)", decimal(settings.silence_threshold)},
              {"Head pad (ms)", std::to_string(settings.pad_head_ms)},
              {"Tail pad (ms)", std::to_string(settings.pad_tail_ms)},
              {"LUFS", decimal(settings.normalize_lufs.value_or(-16.0))},
              {"Peak (dB)", decimal(settings.normalize_peak.value_or(-1.0))},
              {"Ceiling (dB)", decimal(settings.true_peak_db)}};
  } else if (title == "Audio Setup") {
    test_recording = false;
    // This must stay a reference, so that the values filled in below land in the sheet state and
    // not in a local copy.
    auto& draft = state.audio_setup;
    draft.input = prefs.input;
    draft.output = prefs.output;
    draft.channel = prefs.channel;
    draft.format = store.project.audio;
    draft.device_menu.clear();
    draft.test_playback = false;
    recorder.sound_check_result.reset();
    draft.details = false;
    if (auto listed = refresh_audio_devices(*this); !listed) return listed;
    fields.emplace_back("Editor app", prefs.editor);
  } else if (title == "Correct Word") {
    const auto word = selected_word(*this);
    if (!word) return fail("Choose one word");
    const auto* line = selected_line();
    const auto* take = line ? line->active() : nullptr;
    // The selected word is only an index, so it is checked against the active take's transcript
    // before use. With no line selected, the take is null and ends here too.
    if (!take || !take->transcript || *word >= take->transcript->words.size()) {
      return fail("Transcribe first");
    }
    std::string text = take->transcript->words[*word].text;
    // A suggestion from the read check replaces the recognised text as the starting value. If the
    // check fails or suggests nothing, the transcript's own word stays.
    if (auto check = store.project.check_read(line->id)) {
      if (auto suggested = check->suggested_text(*word, text)) text = std::move(*suggested);
    }
    fields.emplace_back("Word", std::move(text));
  }
  for (auto& [name, value] : fields) state.inputs[name] = new_input(std::move(value));

  // The sample shares the import sheet, so later code sees one name for both. Every error return
  // above happens before this assignment.
  sheet = title == "Sample Script" ? std::string("Import Script") : std::string(title);
  if (sheet == "Export" && !state.export_draft.advanced_open) plan_export_sheet(*this);

  // At most one input gets focus here: the line text first, then "Word", then "Project name".
  if (state.text) {
    state.text->focus = true;
  } else if (auto word = state.inputs.find("Word"); word != state.inputs.end()) {
    word->second->focus = true;
  } else if (auto name = state.inputs.find("Project name"); name != state.inputs.end()) {
    name->second->focus = true;
  }
  return {};
}

// Returns null when the current sheet has no input of that name.
Input Studio::sheet_input(std::string_view name) const {
  const auto found = sheet_state.inputs.find(std::string(name));
  return found == sheet_state.inputs.end() ? nullptr : found->second;
}

// Trims the text, so a missing input and a blank one both come back as an empty string.
std::string Studio::input_value(std::string_view name) const {
  const Input input = sheet_input(name);
  return input ? std::string(quorvel_core::unicode::trim(input->text)) : std::string();
}

// Unlike input_value, this keeps leading and trailing whitespace.
std::string Studio::sheet_text_value() const {
  return sheet_state.text ? sheet_state.text->text : std::string();
}

// Closes the sheet once no recovery is left, including when the list was empty to begin with.
void Studio::pop_recovery() {
  if (!recoveries.empty()) recoveries.pop_back();
  if (recoveries.empty()) sheet.clear();
}

void Studio::clear_search_field() {
  search_text.clear();
}

void Studio::reveal_selected_line() {
  if (selected_line()) window.scroll_to = selected_visible_index();
}

}  // namespace quorvel_gui
