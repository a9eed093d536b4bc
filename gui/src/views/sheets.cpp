/*
 * Draws the modal sheet named by the studio's `sheet` string, and nothing while that string is
 * empty. The string is both title and selector: render_sheet lays a dimmed window and a card over
 * the main window, then content() compares the title with fixed strings and calls the function
 * that fills the card. Those functions take what they show from the Studio, much of it from
 * `sheet_state`, and give their buttons command strings such as "move:up" instead of acting on the
 * project here. After the content is drawn, its height is measured and stored, so the card takes
 * its fitting size one frame later.
 */
#include "quorvel/gui/views/sheets.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/settings.hpp"
#include "quorvel/gui/model/sheet_values.hpp"
#include "quorvel/gui/views/audio_check.hpp"
#include "quorvel/gui/views/connect_agent.hpp"
#include "quorvel/gui/views/elevenlabs_sheet.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/settings.hpp"
#include "quorvel/gui/views/welcome.hpp"
#include "sheet_pieces.hpp"
#include "sheet_ui.hpp"

// The card of the open sheet and the sheets that edit a line, a review, a recovery, a word, an
// import and the podcast episodes.
namespace quorvel_gui::view {

namespace sheet {

namespace {

bool audiobook(const Studio& studio) {
  return studio.prefs.mode == modes::Workspace::Audiobook;
}

// The card's width: menus are small, the tables and the export settings wide.
float card_width(std::string_view title) {
  // These are the raw titles, not the text from sheet_heading, so a sheet renamed for audiobooks
  // keeps its width. A title not listed here gets the middle width of 520.
  if (title == "File" || title == "Line" || title == "Takes") return 340.0f;
  if (title == "Shortcuts" || title == "Export" || title == "Filters") return 600.0f;
  return 520.0f;
}

// "Cancel" and the confirm button at the right of the footer.
void confirm(Ui& ui, std::string_view label) {
  sheet_footer(ui, label);
}

// Titles whose content belongs to no sheet of their own: their registered inputs as rows.
void generic_sheet(Ui& ui) {
  ui.input_rows();
}

void export_script_sheet(Ui& ui) {
  ui.note("Save an editable copy of the script with stable line IDs.", false);
  ui.gap();
  // Each format is a command of its own, so this sheet has no confirm button in a footer.
  ui.pill("script:csv", "CSV");
  ui.same_line();
  ui.pill("script:md", "Markdown");
  ui.same_line();
  ui.pill("script:json", "JSON");
}

void new_project_sheet(Ui& ui) {
  ui.input_row("Project name");
  confirm(ui, "Choose Location…");
}

// Chooses the sheet by exact comparison with the title. A title without a branch falls through to
// generic_sheet, so a new sheet with its own layout needs a line here, and renaming a title means
// changing it here, in card_width and in the functions that test it again, such as line_sheet.
void content(Ui& ui) {
  const std::string& title = ui.studio.sheet;
  if (title == "Add Line" || title == "Edit Line") return line_sheet(ui);
  if (title == "Export Script") return export_script_sheet(ui);
  if (title == "New Project") return new_project_sheet(ui);
  if (title == "Import Script") return import_sheet(ui);
  if (title == "Review") return review_sheet(ui);
  if (title == kRecoverSheet) return recovery_sheet(ui);
  if (title == "Shortcuts") return shortcuts_sheet(ui);
  if (title == "Audio Setup") return audio_setup_sheet(ui);
  if (title == "Correct Word") return correct_word_sheet(ui);
  // The three titles share one form; episode_sheet looks at the title again just to label its
  // confirm button.
  if (title == "New Episode" || title == "Edit Episode" || title == "Episode Notes") {
    return episode_sheet(ui);
  }
  if (title == "Host Inputs") return host_inputs_sheet(ui);
  if (title == "Episodes") return episodes_sheet(ui);
  if (title == "Export") return export_sheet(ui);
  if (title == "Generate Missing Lines" || title == "Generate Speech" || title == "Review Pickup") {
    return voice_sheet(ui);
  }
  if (title == "Check Recording") return check_recording_sheet(ui);
  if (title == "Connect Agent") return render_connect_agent(ui.studio, ui.fonts, ui.frame);
  if (title == check::kSheet) return render_audio_check(ui.studio, ui.fonts, ui.frame);
  if (title == "ElevenLabs") {
    // The settings tabs are drawn first, so they sit above the ElevenLabs content in the same
    // card.
    render_settings_tabs(ui.studio, ui.fonts, ui.frame);
    return render_elevenlabs(ui.studio, ui.fonts, ui.frame);
  }
  if (title == "Session") return render_settings(ui.studio, ui.fonts, ui.frame);
  if (title == "File") return file_menu(ui);
  if (title == "Line") return line_menu(ui);
  if (title == "Takes") return takes_menu(ui);
  if (title == "Filters") return filters_menu(ui);
  generic_sheet(ui);
}

}  // namespace

// Serves both "Add Line" and "Edit Line". The title decides whether the ID can be typed and
// whether the move and archive buttons appear, while the workspace mode decides the wording, the
// height of the text box and where the chapter goes.
void line_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  const auto& state = studio.sheet_state;
  const bool book = audiobook(studio);
  const bool editing = studio.sheet == "Edit Line";

  ui.text_area(state.text, "line-text", book ? 174.0f : 100.0f);
  ui.input_row("Character", book ? "Narrator" : "");
  if (book) ui.input_row("Chapter");
  ui.input_row("Notes");

  const std::string details = book ? "Passage Details" : "Line Details";
  ui.pill("line-details", details, state.line_details_open ? "chevron-down" : "chevron-right");
  if (state.line_details_open) {
    // A new line's ID is an input. When editing, the ID is shown as plain text taken from the
    // snapshot, and left out if there is no snapshot.
    if (!editing) {
      ui.input_row("ID");
    } else if (state.line_snapshot) {
      ui.caption_cell("ID");
      ui.text(state.line_snapshot->id);
    }
    for (const char* name :
         {"Direction", "Chapter", "Scene", "Tags", "File stem", "Locale", "Take notes"}) {
      // Audiobook mode has already drawn this input above the details, so a second row for the
      // same value is skipped.
      if (book && std::string_view(name) == "Chapter") continue;
      // Names that the sheet's state holds no input for are passed over, so the list may name more
      // fields than a given sheet offers.
      if (state.inputs.count(name)) ui.input_row(name);
    }
  }

  if (editing) {
    ui.gap(4);
    ui.pill("move:up", "Move Up");
    ui.same_line();
    ui.pill("move:down", "Move Down");
    // There may be no selected line; the button then falls back to "Archive".
    const auto* line = studio.selected_line();
    const std::string archive = line && line->archived ? "Unarchive" : "Archive";
    ui.same_line(0);
    // The label's width is needed before the button is drawn, so the same string must be measured
    // here and drawn on the next line.
    ui.align_right(ui.pill_width(archive));
    ui.pill("archive", archive);
  }
  confirm(ui, book ? "Save Passage" : "Save Line");
}

void review_sheet(Ui& ui) {
  const auto& prefs = ui.studio.prefs;
  static const std::vector<Choice> kScopes{{"review-scope:Filtered", "All Lines"},
                                           {"review-scope:Scene", "Scene"},
                                           {"review-scope:Chapter", "Chapter"},
                                           {"review-scope:Selection", "Selection"}};
  // Index 0, "All Lines", is the fallback, so the search starts at 1. The stored scope is compared
  // with the labels, not the commands: "Scene" gives index 1, while "Filtered" matches no label
  // and stays at 0. Changing one of the other labels would therefore break its match with the
  // stored value.
  std::size_t scope = 0;
  for (std::size_t i = 1; i < kScopes.size(); ++i) {
    if (kScopes[i].label == prefs.scope) scope = i;
  }
  ui.choice_row("Play", kScopes, scope);

  static const float kSpeeds[] = {1.0f, 1.25f, 1.5f, 2.0f};
  std::vector<Choice> speeds;
  // The vector is still empty, so this is 4, one past the last of the four speeds. It stays there
  // when the stored speed matches none of them, so no listed choice has that index. The number
  // must not fall below the count of kSpeeds.
  std::size_t speed = speeds.size() + 4;
  for (const float value : kSpeeds) {
    char number[16];
    // "%g" drops trailing zeros, so the commands read "speed:1", "speed:1.25", "speed:1.5" and
    // "speed:2".
    std::snprintf(number, sizeof number, "%g", static_cast<double>(value));
    // Runs before the push, so the current size is the index this speed is about to get: for 1.5
    // two entries are already in, giving 2. The tolerance absorbs small rounding differences in
    // the stored float.
    if (std::fabs(prefs.speed - value) < 0.001f) speed = speeds.size();
    speeds.push_back({std::string("speed:") + number, speed_label(value)});
  }
  ui.choice_row("Speed", speeds, speed);
  ui.input_row("Gap (ms)");
  ui.gap(4);
  ui.note("Click the circle beside a script line to add it to a selection.");
  confirm(ui, "Start Review");
}

void recovery_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  // back() on an empty list is undefined, so an empty list leaves the card with just its heading.
  if (studio.recoveries.empty()) return;
  const Recovery& entry = studio.recoveries.back();
  ui.bold("Unfinished take · " + entry.line, 14);
  // The recovery holds a line ID, not the text, so the text is looked up in the project. If no
  // line has that ID, the note is simply absent.
  for (const auto& line : studio.store.project.lines) {
    if (line.id == entry.line) ui.note(line.text, false);
  }
  ui.gap();
  // Returning before the footer withholds both buttons while a recovery is running, so it can't be
  // started twice or discarded from this sheet.
  if (studio.recovering) {
    ui.note("Recovering audio…");
    return;
  }
  ui.note("Save this recording as a new take, or move it to Trash.");
  ui.footer({{"discard", "Move to Trash"}, {"recover", "Recover Take", true}});
}

void correct_word_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  ui.caption("Original reading");
  const auto word = selected_word(studio);
  const auto* line = studio.selected_line();
  const auto* take = line ? line->active() : nullptr;
  // The word, line, take and transcript can each be absent, and the index may lie beyond the words
  // of the active take's transcript. In those cases the original reading is left out but the input
  // is still drawn.
  if (word && take && take->transcript && *word < take->transcript->words.size()) {
    ui.text(take->transcript->words[*word].text, 14, 600);
  }
  ui.input_row("Word");
  ui.gap(4);
  ui.note("Only the transcript changes. Your audio and word timing stay the same.");
  confirm(ui, "Save Correction");
}

namespace {

// A file name as UTF-8, each invalid byte shown as U+FFFD.
std::string lossy(std::string_view name) {
  std::string shown;
  for (std::size_t at = 0; at < name.size();) {
    // The loop moves on by the decoded length, so it relies on decode giving at least 1 for an
    // invalid byte too. A name of "a", one stray byte and "b" comes out as "a", U+FFFD and "b".
    const auto point = quorvel_core::unicode::decode(name, at);
    if (point.valid) {
      shown.append(name.substr(at, point.length));
    } else {
      shown += "\uFFFD";
    }
    at += point.length;
  }
  return shown;
}

// A name as one line: line feeds and tabs shown as marks, an empty value as "Missing".
std::string shown_name(std::string_view value) {
  if (value.empty()) return "Missing";
  std::string shown;
  // Going byte by byte is fine for UTF-8, because line feed and tab never occur inside a
  // multi-byte character. Other bytes are copied unchanged.
  for (const char c : value) {
    if (c == '\n') {
      shown += "↵";
    } else if (c == '\t') {
      shown += "⇥";
    } else {
      shown += c;
    }
  }
  return shown;
}

void import_options(Ui& ui) {
  const uint32_t help = ui.colours.tertiary();
  // Each name is both the bold heading and the name of the input below it, so changing the wording
  // here also changes which input is drawn.
  for (const auto& [name, text] :
       {std::pair{"Column map", "Match custom headers with id=LineID,text=Dialogue."},
        std::pair{"Auto ID pattern",
                  "For rows without IDs, line_{04} produces line_0001, line_0002 and so on."}}) {
    ui.bold(name);
    ui.input(name);
    Node note = view::text(ui.kit, text, 13, 400, help);
    note.wrapped(18);
    draw(ui.kit, note, ImGui::GetContentRegionAvail().x);
  }
}

// Draws the merge, append and replace switch with a sentence on what the chosen mode does. The
// enum's numeric value indexes both arrays, so Merge, Append and Replace must stay 0, 1 and 2 in
// the order used here.
void import_mode(Ui& ui, script_import::ImportMode mode) {
  using script_import::ImportMode;
  const auto& colours = ui.colours;
  Node line = row(8);
  line.add(view::text(ui.kit, "Existing script"));
  line.add(spacer());
  Node segments = row(0);
  segments.padding(2, 2).fill(colours.pick(0x45454A, 0xE9EAEE)).rounded(8);
  const std::pair<const char*, const char*> chips[] = {
      {"mode:merge", "Merge"}, {"mode:append", "Append"}, {"mode:replace", "Replace"}};
  for (std::size_t i = 0; i < 3; ++i) {
    segments.add(
        view::chip(ui.kit, chips[i].first, chips[i].second, static_cast<std::size_t>(mode) == i));
  }
  line.add(std::move(segments));
  draw(ui.kit, line, ImGui::GetContentRegionAvail().x);
  static const char* const kConsequences[] = {
      "Update matching line IDs, keep their takes and add new lines.",
      "Add every line at the end. Existing lines stay as they are.",
      "Keep takes for matching IDs. Archive omitted lines with takes and remove those without "
      "takes."};
  // Replace takes the warning colour because it is the one mode whose sentence speaks of archiving
  // and removing existing lines.
  Node consequence =
      view::text(ui.kit, kConsequences[static_cast<std::size_t>(mode)], 13, 400,
                 mode == ImportMode::Replace ? colours.warning() : colours.secondary());
  consequence.wrapped(18);
  draw(ui.kit, consequence, ImGui::GetContentRegionAvail().x);
}

// Shows one page of the names the import would alter, old value to new. It needs at least one
// change, which import_sheet checks before calling.
void import_changes(Ui& ui, const script_import::Preview& preview, std::size_t wanted) {
  const auto& colours = ui.colours;
  const auto& changes = preview.changes;
  const std::size_t per = script_import::kChangesPerPage;
  // Division rounded up, so a partly filled last page counts: with 10 per page, 21 changes make
  // (21 + 9) / 10 = 3 pages.
  const std::size_t pages = (changes.size() + per - 1) / per;
  // The wanted page may lie past the end, for instance after the list got shorter, and is pulled
  // back to the last one. With no changes, `pages - 1` would wrap around to a huge unsigned
  // number.
  const std::size_t page = std::min(wanted, pages - 1);

  Node box = column(8);
  box.padding(12, 12).rounded(10).fill(colours.surface());
  Node head = row(8);
  head.add(view::icon(ui.kit, "triangle-alert", 16, colours.warning()));
  head.add(bold_text(ui.kit, "Suggested name changes"));
  head.add(spacer());
  if (pages > 1) {
    // Each arrow carries its target page, counted from 0, in its command, while the text between
    // them counts from 1. The first page has no left arrow and the last no right one.
    if (page > 0) {
      head.add(view::icon_button(ui.kit, "import-page:" + std::to_string(page - 1), "chevron-left",
                                 22, 14, colours.accent()));
    }
    head.add(view::text(ui.kit, std::to_string(page + 1) + " of " + std::to_string(pages), 13, 400,
                        colours.tertiary()));
    if (page + 1 < pages) {
      head.add(view::icon_button(ui.kit, "import-page:" + std::to_string(page + 1), "chevron-right",
                                 22, 14, colours.accent()));
    }
  }
  box.add(std::move(head));
  box.add(view::text(ui.kit,
                     "Line IDs and export filenames must be unique and safe to use as files. "
                     "Your source file stays unchanged.",
                     13, 400, colours.secondary()))
      .wrapped(18);
  const std::size_t end = std::min(changes.size(), (page + 1) * per);
  for (std::size_t i = page * per; i < end; ++i) {
    const auto& change = changes[i];
    Node line = row(8);
    // The fixed width of this first cell makes the old names start at the same place in each row;
    // old and new then grow into the space that is left.
    line.add(view::text(ui.kit,
                        "Row " + std::to_string(change.row) + " · " +
                            (change.field == "id" ? "Line ID" : "Export filename"),
                        12, 400, colours.tertiary()))
        .width(155);
    line.add(view::text(ui.kit, shown_name(change.from), 12, 400, colours.pick(0xC0C0C6, 0x585A61)))
        .truncated()
        .grow();
    line.add(view::icon(ui.kit, "arrow-right", 14, colours.tertiary()));
    line.add(view::text(ui.kit, shown_name(change.to), 12, 400, colours.pick(0x62DCAA, 0x137C56)))
        .truncated()
        .grow();
    box.add(std::move(line));
  }
  draw(ui.kit, box, ImGui::GetContentRegionAvail().x);
}

// Previews up to three of the imported lines, starting at `first_row`, and sums up the rest in one
// sentence.
void imported_lines(Ui& ui, const script_import::Preview& preview) {
  const auto& colours = ui.colours;
  const auto& lines = preview.project.lines;
  // Clamping the start keeps the unsigned subtraction on the next line from wrapping. With 15
  // lines, a first row of 10 and 5 rows, three entries are shown and the closing text counts the
  // other two.
  const std::size_t first = std::min(preview.first_row, lines.size());
  const std::size_t shown = std::min({preview.rows, std::size_t{3}, lines.size() - first});
  for (std::size_t i = first; i < first + shown; ++i) {
    const auto& line = lines[i];
    ImVec2 at = ImGui::GetCursorScreenPos();
    // The separator is painted straight into the draw list and takes no room in the layout, so the
    // entry's top margin provides the space beneath it.
    ImGui::GetWindowDrawList()->AddLine(at, {at.x + ImGui::GetContentRegionAvail().x, at.y},
                                        rgb(colours.border()), 1.0f);
    Node entry = column(4);
    entry.margin_top(8);
    Node head = row(8);
    head.add(view::text(ui.kit, speaker_name(preview.project, line), 13, 600,
                        character_color(preview.project, line, colours)))
        .truncated();
    head.add(spacer());
    head.add(view::text(ui.kit, line.id, 11, 400, colours.tertiary())).truncated();
    entry.add(std::move(head));
    entry.add(view::text(ui.kit, line.text)).wrapped().lines(2);
    draw(ui.kit, entry, ImGui::GetContentRegionAvail().x);
  }
  if (preview.rows > 3) {
    ui.text("And " + line_count_text(preview.rows - 3) + " more", 13, 400, true);
  }
}

}  // namespace

// Walks through the states of an import. Without one there is just a hint and no footer; with the
// options open, their fields replace the preview; otherwise the mode switch is followed by either
// the error or the preview.
void import_sheet(Ui& ui) {
  const auto& import = ui.studio.sheet_state.script_import;
  if (!import) {
    ui.note("Choose a script");
    return;
  }
  // Null when there is no preview to show, so each use below checks it first.
  const auto* preview = import->built();
  Node header = row(8);
  header.add(view::icon(ui.kit, "file-input", 16, ui.colours.secondary()));
  header.add(bold_text(ui.kit, lossy(import->file.filename().string()))).truncated();
  if (!import->editing_options && preview) {
    header.add(view::text(ui.kit, line_count_text(preview->rows), 13, 400, ui.colours.tertiary()));
  }
  draw(ui.kit, header, ImGui::GetContentRegionAvail().x);
  ui.gap(12);

  if (import->editing_options) {
    import_options(ui);
  } else {
    // The mode is optional, and without one the switch is left out.
    if (import->mode) {
      import_mode(ui, *import->mode);
      ui.gap(12);
    }
    // A failure takes precedence over a preview. If there is neither, the body stays empty between
    // header and footer.
    if (const std::string* error = import->failure()) {
      ui.bold("Couldn’t preview the script");
      Node shown = view::text(ui.kit, *error, 13, 400, ui.colours.pick(0xFFBE66, 0xAF5900));
      shown.wrapped(18);
      draw(ui.kit, shown, ImGui::GetContentRegionAvail().x);
      ui.note("Check the file or use Options to match its columns.");
    } else if (preview) {
      if (!preview->changes.empty()) {
        import_changes(ui, *preview, import->page);
        ui.gap(12);
      }
      imported_lines(ui, *preview);
    }
  }
  sheet_footer(ui, import->button_label(), !import->editing_options);
}

void episode_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  const auto& state = studio.sheet_state;
  ui.caption("Episode title");
  ui.input("Episode");
  // Two equal columns with an 8-pixel gap. The card is 520 wide with 20 of padding on each side,
  // so without a scrollbar 480 remain and each input gets 236.
  const float half = (ImGui::GetContentRegionAvail().x - 8) / 2;
  // Grouping makes the caption and its input one item, so same_line puts the second host beside
  // the whole column instead of beside the input alone.
  ImGui::BeginGroup();
  ui.caption("Host 1");
  ui.input("Host 1", half);
  ImGui::EndGroup();
  ui.same_line();
  ImGui::BeginGroup();
  ui.caption("Host 2");
  ui.input("Host 2", half);
  ImGui::EndGroup();
  ui.caption("Agenda & outline");
  ui.text_area(state.outline, "episode-outline", 120.0f);
  ui.caption("Show notes");
  ui.text_area(state.notes, "episode-notes", 90.0f);
  confirm(ui, studio.sheet == "New Episode" ? "Create Episode" : "Save");
}

// Lists the input devices once for each of the two hosts, with channel choices under the marked
// device. The marks come from the draft; without one, no device name and channel 0 are assumed.
void host_inputs_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  const auto& draft = studio.sheet_state.host_draft;
  const auto& devices = studio.podcast.input_devices;
  ui.note("Set up the two inputs before recording, or import a stereo file.", false);
  bool missing = false;
  for (std::size_t host = 0; host < 2; ++host) {
    const std::string index = std::to_string(host);
    ui.gap(4);
    ui.bold("Host " + std::to_string(host + 1));
    const std::string chosen = draft ? draft->devices[host] : "";
    // Channel buttons count from 1, so 0 marks none of them.
    const std::size_t channel = draft ? draft->channels[host] : 0;
    bool present = false;
    for (std::size_t device = 0; device < devices.size(); ++device) {
      const auto* name = podcast::member(devices[device], "name");
      // Entries without a text name are skipped, but the index in the commands still counts them,
      // so it remains the position in the full device list.
      if (!name || !name->is_string()) continue;
      // As long as no device is chosen for the host, the one flagged as default input is shown as
      // selected. Once a name is chosen, the flag no longer matters.
      const auto* is_default = podcast::member(devices[device], "default_input");
      const bool on =
          chosen.empty() ? is_default && *is_default == true : name->get<std::string>() == chosen;
      present = present || on;
      ui.pill("pod-input:" + index + ":" + std::to_string(device), name->get<std::string>(),
              on ? "circle-check" : "circle");
      if (!on) continue;
      // A device that gives no usable channel count is treated as having one channel.
      const uint64_t channels =
          podcast::whole_number_of(podcast::member(devices[device], "channels")).value_or(1);
      ui.caption_cell("Channel");
      // At most eight buttons are offered, so a 32-channel interface shows 1 to 8.
      for (uint64_t c = 1; c <= std::min<uint64_t>(channels, 8); ++c) {
        ui.same_line(4);
        ui.pill("pod-channel:" + index + ":" + std::to_string(c), std::to_string(c),
                c == channel ? "circle-check" : "circle");
      }
    }
    // One host without a matching device is enough to bring up the hint below, for example when
    // the chosen interface is unplugged.
    missing = missing || !present;
  }
  ui.gap(4);
  ui.note(
      "Choose one channel for each host. For the tightest sync, use two channels on the same "
      "interface.");
  if (missing) ui.note("Connect an input or choose another device.");
  confirm(ui, "Use Inputs");
}

void episodes_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  for (const auto& episode : studio.store.project.episodes) {
    const std::string command = "pod-episode:" + episode.id;
    ImGui::BeginGroup();
    ui.menu_item(command, "radio", episode.title, episode.id == studio.prefs.episode);
    ImGui::EndGroup();
    // Sets the hosts' names 32 pixels in, beneath the episode's own row.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 32);
    ui.caption(episode.hosts[0] + " & " + episode.hosts[1]);
  }
  // Opened without buttons of its own, so that one can be placed at the left and the main one at
  // the right. Their commands, "Session" and "New Episode", equal titles that content() knows.
  ui.footer();
  ui.pill("Session", "Switch Studio");
  ui.same_line();
  ui.align_right(ui.pill_width("New Episode…"));
  ui.primary("New Episode", "New Episode…");
}

}  // namespace sheet

std::string sheet_heading(const Studio& studio) {
  // Changes the displayed heading alone; `studio.sheet` keeps its value, so the comparisons
  // elsewhere still match. "Edit Line" reads "Edit Passage" in the audiobook workspace, and other
  // titles are shown as they are.
  if (studio.prefs.mode == modes::Workspace::Audiobook) {
    if (studio.sheet == "Add Line") return "New Passage";
    if (studio.sheet == "Edit Line") return "Edit Passage";
  }
  return studio.sheet;
}

void render_sheet(const Studio& studio, const Fonts& fonts, Frame& frame) {
  if (studio.sheet.empty()) return;
  // "Welcome" and "Microphone" take the whole window instead of a card.
  if (whole_window_sheet(studio)) return render_whole_window_sheet(studio, fonts, frame);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();

  // One window over the whole main window: dimmed, it takes the clicks meant for what lies
  // behind, and the card inside it is a child, so it can never fall behind the dimming. It comes
  // to the front when it appears but not when clicked, so a banner that appears later stays
  // above it.
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  // Black at an alpha of 110 out of 255, so the main window still shows through at a little over
  // half its brightness.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 110));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::Begin("##sheet", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse);
  if (ImGui::IsWindowAppearing()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // Begin has already used the border, padding and background values, so they are popped at once
  // and don't carry over to the card.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  // The card is as high as its content was last frame, up to the window's height; a longer
  // sheet scrolls inside it.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  // The storage and this ID belong to the outer window, so both are taken before BeginChild makes
  // the card current. Keying by title lets each sheet keep a height of its own.
  const ImGuiID height_key = ImGui::GetID(studio.sheet.c_str());
  // The card starts 56 below the top, so subtracting 88 leaves 32 free at the bottom: a work area
  // 800 high allows 712. The floor of 120 keeps this limit above the lower bound of 60, as
  // std::clamp requires.
  const float most = std::max(120.0f, viewport->WorkSize.y - 88);
  // A sheet not yet measured starts at the full limit. With a limit of 712, a stored 300 gives a
  // card 300 high, and a stored 2000 gives 712 and scrolling.
  const float height = std::clamp(storage.GetFloat(height_key, most), 60.0f, most);
  const float width = sheet::card_width(studio.sheet);
  ImGui::SetCursorScreenPos(
      {viewport->WorkPos.x + (viewport->WorkSize.x - width) / 2, viewport->WorkPos.y + 56});

  const Palette& colours = palette(dark_theme(studio));
  // The two colours and three style variables pushed from here stay in force for the card's
  // content and are popped after EndChild; the counts there must match.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, rgb(colours.surface()));
  ImGui::PushStyleColor(ImGuiCol_Border, rgb(colours.border()));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 12.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {20.0f, 16.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8.0f, 8.0f});
  ImGui::BeginChild("##card", {width, height}, true, ImGuiWindowFlags_AlwaysUseWindowPadding);

  sheet::Ui ui(studio, fonts, frame);
  ui.text(sheet_heading(studio), 16, 600);
  ui.same_line(0);
  ui.align_right(29);
  ui.icon_button("close", "x");
  ui.gap(2);
  sheet::content(ui);
  // The cursor stands one item spacing below the last item, so that gap is taken off and the
  // bottom padding added: a cursor at 300 gives 300 - 8 + 16 = 308. ImGui counts the scroll offset
  // in this position, so it covers the whole content. It must be read before EndChild and before
  // the styles are popped.
  const float used =
      ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + ImGui::GetStyle().WindowPadding.y;
  ImGui::EndChild();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // Stored without a limit; the clamp is applied on reading, so the card adapts when the window is
  // resized.
  storage.SetFloat(height_key, used);
  ImGui::End();
}

}  // namespace quorvel_gui::view
