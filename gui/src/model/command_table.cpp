/*
 * Carries out a command, or hands it to the screen that owns it, once the gates in
 * dispatch_command have let it through. table_command is one chain of name tests in which the
 * first match wins; names found in the lists go to the matching screen function, and whatever is
 * left falls to sheet_command. Branches that change the filters rebuild the line list before they
 * scroll to the selection. Preferences are changed in memory here, and handle_command saves them
 * after a command succeeds. Errors travel back as a Status for run_command to report.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "quorvel/core/paths.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/startup.hpp"
#include "quorvel/gui/model/studio.hpp"

// The general command table: the commands the shell carries out itself, and the screen each
// other command belongs to.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::Status;

namespace {

// N is deduced from the list passed in, so lists of different lengths share this one search. The
// match is exact, including case and spaces.
template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A row, page or line number: decimal digits only.
Result<std::size_t> whole_number(std::string_view text) {
  // The failure text quotes the input as given, so callers can pass the error on unchanged.
  if (const auto value = decimal_argument(text)) return *value;
  return fail("Not a whole number: " + std::string(text));
}

constexpr std::array<std::string_view, 10> kRecording{"record", "pickup", "retry", "space", "test",
                                                      "enable", "abort",  "pause", "reset", "next"};

// Case separates commands here: "review" and "file" go to take_command, while "Review" and "File"
// are found in kSheets and open sheets.
constexpr std::array<std::string_view, 19> kTakes{
    "play",    "review",         "conversation", "play-check", "select", "remove",  "audition",
    "trash",   "previous-trash", "approve",      "flag",       "ack",    "variant", "archive",
    "copy-id", "Line",           "undo",         "external",   "file"};

// In the podcast workspace "delete" does not arrive here as such, because dispatch_command has
// already turned it into "mute".
constexpr std::array<std::string_view, 13> kWaveform{"redo", "cut",   "copy",   "paste", "split",
                                                     "mute", "trim",  "revert", "zoom",  "unzoom",
                                                     "left", "right", "delete"};

constexpr std::array<std::string_view, 12> kWords{
    "review-listen", "review-edit",   "review-correct", "word-alternate",
    "words-page",    "select-match",  "move-matched",   "listen-selection",
    "transcribe",    "install-model", "word",           "word-extend"};

constexpr std::array<std::string_view, 5> kCheck{"check-line", "check-page", "check-tab",
                                                 "check-transcribe", "Audio Check"};

constexpr std::array<std::string_view, 4> kEpisodeSheets{"New Episode", "Edit Episode",
                                                         "Episode Notes", "Host Inputs"};

constexpr std::array<std::string_view, 23> kVoices{"Generate",         "Generate Missing Lines",
                                                   "punch-in",         "cast-edit",
                                                   "cast-save",        "cast-back",
                                                   "batch-page",       "batch-plan",
                                                   "batch-start",      "batch-back",
                                                   "batch-scope",      "voice-model",
                                                   "list-voices",      "provider",
                                                   "voice-id",         "choose-voice",
                                                   "generate-preview", "voice-back",
                                                   "use-preview",      "voice-adjust",
                                                   "listen-preview",   "voice-search",
                                                   "browser-key"};

// Each name doubles as the sheet's own name and is passed to open_sheet unchanged, so a spelling
// changed here must also change wherever that sheet is compared by name.
constexpr std::array<std::string_view, 16> kSheets{
    "Connect Agent", "Export",        "Edit Line",  "New Project", "Audio Setup", "Add Line",
    "Import Script", "Export Script", "Filters",    "Takes",       "Review",      "File",
    "Shortcuts",     "Welcome",       "Microphone", "Session"};

constexpr const char* kAuditPrompt =
    "Use $quorvel to audit this connected project. List missing lines, possible wrong rows and "
    "audio issues by speaker. Leave the project unchanged.";
constexpr const char* kReviewPrompt =
    "Use $quorvel to review missing dialogue in this connected project. Plan the missing takes "
    "with installed system voices, grouped by speaker. Show me the proposed cast before "
    "generating anything.";

}  // namespace

// The order of the tests matters: a name handled by an early branch does not reach a list or
// prefix test further down. Besides dispatch_command, some branches call this function again
// directly, which skips the gates; track instead sends most nested commands back through
// dispatch_command.
Status Studio::table_command(std::string_view name, std::string_view argument) {
  const auto& lines = store.project.lines;
  // This position is read once, before any branch moves the selection. It indexes visible, not
  // lines, so reaching a line takes lines[visible[idx]]. bring_into_view asks for the position
  // again because a refresh may have changed it.
  const std::size_t idx = selected_visible_index();
  const auto bring_into_view = [this] { window.scroll_to = selected_visible_index(); };
  // Playback stops before the selection moves. The position is passed on without a bounds check:
  // "next" on the last of 5 rows hands over 5, so the limits are left to select_visible_line.
  const auto select_row = [this](std::size_t position) {
    stop_playback();
    select_visible_line(position);
  };

  if (name == "edit-row") {
    return prefs.prompter ? open_sheet("Edit Line") : row_editor_command(*this, name);
  }
  if (name == "new-row") {
    return prefs.prompter ? open_sheet("Add Line") : row_editor_command(*this, name);
  }
  // Reached only with the editor closed; the editor's gate takes them while it is open.
  if (name == "save-row" || name == "cancel-row") return row_editor_command(*this, name);
  if (name == "mode-tracks") {
    prefs.prompter = !prefs.prompter;
    bring_into_view();
    return {};
  }
  if (name == "open-wave") {
    wave.open = true;
    bring_into_view();
    return {};
  }

  // Moving through the visible lines.
  if (name == "go") {
    auto row = whole_number(argument);
    if (!row) return fail(std::move(row.error()));
    select_row(*row);
    return {};
  }
  if (name == "home" || name == "end") {
    // With no visible rows, size() - 1 would wrap round to a huge unsigned number, so the empty
    // list returns before it is computed.
    if (visible.empty()) {
      stop_playback();
      return {};
    }
    select_row(name == "home" ? 0 : visible.size() - 1);
    return {};
  }
  if (name == "prev") {
    select_row(idx == 0 ? 0 : idx - 1);
    return {};
  }
  if (name == "next") {
    select_row(idx + 1);
    return {};
  }
  if (name == "missing") {
    stop_playback();
    const std::size_t count = visible.size();
    // The search starts after the current row, wraps, and tests the current row last. With 5 rows
    // and idx 3 it visits 4, 0, 1, 2, 3. An empty list skips the loop, so the remainder by zero is
    // not evaluated.
    for (std::size_t step = 1; step <= count; ++step) {
      const std::size_t position = (idx + step) % count;
      if (!lines[visible[position]].active()) {
        select_visible_line(position);
        return {};
      }
    }
    return fail(kNoUnrecorded);
  }

  if (name == "auto" || name == "manual") {
    stop_playback();
    prefs.auto_advance = name == "auto";
    return {};
  }
  // Unlike "auto" and "manual", the toggle leaves playback running.
  if (name == "auto-toggle") {
    prefs.auto_advance = !prefs.auto_advance;
    return {};
  }

  if (one_of(name, kRecording)) return recording_command(*this, name, argument);
  if (one_of(name, kTakes)) return take_command(*this, name, argument);
  if (one_of(name, kWaveform)) return waveform_command(*this, name);
  // Tested by prefix, so a new command whose name begins with "wave-" goes to waveform_pointer
  // unless an earlier branch claims it.
  if (name.starts_with("wave-")) return waveform_pointer(*this, name, argument);

  if (name == "select-all") {
    // With the wave open on an active take, the selection spans sample 0 to the take's total.
    // Otherwise the visible lines are added to chosen, and lines marked earlier but now filtered
    // out stay marked.
    if (wave.open && active_take()) {
      wave.selection = std::pair<uint64_t, uint64_t>{0, take_view.total_samples};
    } else {
      for (const std::size_t index : visible) chosen.insert(lines[index].id);
    }
    return {};
  }
  if (name == "clear-range") {
    wave.selection.reset();
    return {};
  }
  if (name == "move") {
    const bool up = argument == "up";
    if (!up && argument != "down") return unknown_command(name);
    // Moving up from the first row or down from the last does nothing and is not an error.
    if (up ? idx == 0 : idx + 1 >= visible.size()) return {};
    const std::string& neighbour = lines[visible[up ? idx - 1 : idx + 1]].id;
    return move_line(*this, prefs.line, neighbour, !up);
  }

  if (name == "track") {
    const auto [row_text, command] = split_command(argument);
    if (command.empty()) return fail(kMissingTrackAction);
    const auto number = whole_number(row_text);
    if (!number) return fail(kUnknownLine);
    // Row numbers count the new-line editor's row; the rows draw through the same mapping.
    const auto row = tracks::row_line(tracks.editor, *number);
    if (!row) return {};
    if (*row >= visible.size()) return fail(kLineGone);
    // While a recording runs, dispatch_command lets track through only for "record". It goes to
    // recording_command with the row still in the argument, before anything below can change the
    // selection.
    if (recording && command == "record") return recording_command(*this, name, argument);
    const std::string line = lines[visible[*row]].id;
    // Marking a row leaves the selection and playback alone, which is why it comes before the
    // selection is moved.
    if (command == "choose") return table_command("choose", line);
    if (line != prefs.line) {
      stop_playback();
      select_visible_line(*row);
    }
    if (command == "select-row") return {};
    // The row is now selected, so the nested command acts on it. Going through dispatch_command
    // puts it under the same gates as a command given directly.
    return dispatch_command(command);
  }
  if (name == "choose") {
    const std::string id(argument);
    // erase returns how many entries it removed, so zero means the line was not marked and gets
    // marked now.
    if (!chosen.erase(id)) chosen.insert(id);
    return {};
  }

  // Search and the navigator.
  if (name == "search") {
    prefs.navigator_hidden = false;
    window.focus_search = true;
    return {};
  }
  if (name == "search-next" || name == "search-prev") {
    // With a blank query there is nothing to step through, so the search field is focused instead.
    if (quorvel_core::unicode::trim(query).empty()) return table_command("search", {});
    if (prefs.mode == modes::Workspace::Podcast) return podcast_command(*this, "pod-step", name);
    step_match(name == "search-next");
    return {};
  }
  if (name == "search-finish") {
    if (prefs.mode == modes::Workspace::Podcast) {
      return podcast_command(*this, "pod-step", "search-finish");
    }
    bring_into_view();
    return {};
  }
  if (name == "filter" || name == "narrow") {
    const auto [key, value] = split_command(argument);
    if (key.empty()) {
      filters.clear();
      query.clear();
      search_text.clear();
    } else {
      const std::string filter(key);
      const auto current = filters.find(filter);
      // Only "narrow" toggles: giving it the same key and value twice sets the filter and then
      // removes it, while "filter" keeps it. An empty value removes the key under either name, and
      // an empty key clears all filters and the search.
      const bool again = name == "narrow" && current != filters.end() && current->second == value;
      if (value.empty() || again) {
        filters.erase(filter);
      } else {
        filters[filter] = std::string(value);
      }
      // A scene filter was chosen within a chapter, so it is dropped whenever the chapter filter
      // is set or removed.
      if (filter == "chapter") filters.erase("scene");
    }
    stop_playback();
    refresh_lines(false);
    bring_into_view();
    return {};
  }
  if (name == "scene") {
    auto index = whole_number(argument);
    if (!index) return fail(std::move(index.error()));
    // This index counts all project lines, not the visible ones, so it stays meaningful while a
    // filter is on.
    if (*index >= lines.size()) return {};
    const auto& line = lines[*index];
    const std::string chapter = line.chapter.value_or("");
    const std::string scene = line.scene.value_or("");
    // A line without a chapter or scene matches only when that filter is absent. For chapter "2"
    // and no scene, the filters match if chapter is "2" and no scene filter is set.
    const auto has = [this](const char* key, const std::string& value) {
      const auto found = filters.find(key);
      return value.empty() ? found == filters.end()
                           : found != filters.end() && found->second == value;
    };
    const bool already = has("chapter", chapter) && has("scene", scene);
    // Both keys are cleared first, so asking again for the scene already shown leaves neither
    // filter set, and a new scene cannot keep half of the old pair.
    filters.erase("chapter");
    filters.erase("scene");
    if (!already) {
      if (!chapter.empty()) filters["chapter"] = chapter;
      if (!scene.empty()) filters["scene"] = scene;
    }
    stop_playback();
    refresh_lines(false);
    bring_into_view();
    return {};
  }

  // View switches.
  if (name == "sidebar") {
    prefs.navigator_hidden = !prefs.navigator_hidden;
    return {};
  }
  if (name == "expand") {
    prefs.focus_line = !prefs.focus_line;
    // The context is raised to at least 3 whichever way the toggle goes; a larger value is kept.
    prefs.context = std::max<uint64_t>(prefs.context, 3);
    return {};
  }
  if (name == "larger" || name == "smaller") {
    const float step = name == "larger" ? 2.0f : -2.0f;
    if (prefs.prompter) {
      // The clamp applies after the step, so 47 goes to 48 rather than 49. The prompter and the
      // script keep separate sizes and ranges.
      prefs.font = std::clamp(prefs.font + step, 16.0f, 48.0f);
    } else {
      prefs.script_size = std::clamp(prefs.script_size + step, 12.0f, 32.0f);
    }
    return {};
  }
  if (name == "toggle-speech") {
    prefs.transcribe = !prefs.transcribe;
    return {};
  }
  if (name == "book-transcript") {
    prefs.book_transcript = !prefs.book_transcript;
    return {};
  }
  if (name == "difference-page") {
    if (argument == "next") {
      ++difference_page;
    } else if (difference_page > 0) {
      --difference_page;
    }
    return {};
  }
  if (name == "workspace") {
    if (argument != "dialogue" && argument != "audiobook" && argument != "podcast") {
      return fail(kChooseStudio);
    }
    return settings_command(*this, name, argument);
  }
  if (name == "appearance") return settings_command(*this, name, argument);

  // Other screens' commands.
  if (one_of(name, kWords)) {
    if (name == "words-page") {
      // The page is checked here only to report a bad number; word_command still receives the
      // original text.
      if (auto page = whole_number(argument); !page) return fail(std::move(page.error()));
    }
    return word_command(*this, name, argument);
  }
  if (one_of(name, kCheck)) return check_command(*this, name, argument);
  if (name == "Correct Word" || name == "Check Recording") {
    // Both sheets start from the first page of differences, whatever page was left open before.
    difference_page = 0;
    return open_sheet(name);
  }
  if (one_of(name, kEpisodeSheets)) return episode_sheet(*this, name);
  if (one_of(name, kVoices)) return voice_command(*this, name, argument);
  if (name == "copy-connection" || name == "codex") return agent_command(*this, name, argument);
  if (name == "agent-access") {
    agent.access = argument == "review" ? 1 : 0;
    return {};
  }
  if (name == "copy-agent-example") {
    // Access 1, set by the "review" argument, copies the prompt that leaves the project unchanged;
    // any other access copies the one that plans new takes.
    if (auto copied = services.clipboard.set_text(agent.access == 1 ? kAuditPrompt : kReviewPrompt);
        !copied) {
      return copied;
    }
    show_status(kPromptCopied);
    return {};
  }
  if (name == "export-all" || name == "export-program") {
    return export_command(*this, name, argument);
  }
  if (name == "single") {
    // Without an active take the take's own error is returned and no export is started.
    if (auto take = active_take(); !take) return fail(std::move(take.error()));
    return export_command(*this, name, argument);
  }

  // Other programs.
  if (name == "folder") return services.launcher.open(store.root);
  if (name == "show-exports") return services.launcher.open(last_export_dir.value_or(exports_dir));
  if (name == "permission") {
    // Linux grants the microphone itself; the desktop's privacy settings are the nearest page.
    return services.launcher.start({"gnome-control-center", "privacy"});
  }

  // Other projects.
  if (name == "open") {
    Chooser chooser;
    chooser.kind = Chooser::Kind::Folder;
    chooser.title = "Open a Quorvel folder";
    chooser.purpose = "open";
    // Returns before the user has picked anything. The answer comes back later as "chooser-done",
    // and finish_chooser passes the purpose "open" on to chosen_path.
    start_chooser(std::move(chooser));
    return {};
  }
  if (name == "open-example") {
    // The sample is created before any state changes, so a failure leaves the current project and
    // search as they were.
    auto sample = create_sample_project(app_support);
    if (!sample) return fail(std::move(sample.error()));
    query.clear();
    search_text.clear();
    store = std::move(*sample);
    open_project();
    return {};
  }

  if (name == "escape" || name == "close") return escape_command();
  if (name == "eleven") return elevenlabs_command(*this, argument);
  if (one_of(name, kSheets)) return open_sheet(name);
  // Names that nothing above claimed end here, including "submit" when no gate has taken it.
  return sheet_command(*this, name, argument);
}

// The store is replaced only after the folder has opened, so a failed open keeps the current
// project. The search is cleared before open_project so that the old query does not carry over to
// the new lines.
Status Studio::open_folder(const std::filesystem::path& folder) {
  auto opened = quorvel_core::Store::open(folder);
  if (!opened) return fail(std::move(opened.error()));
  // This is the same marker dispatch_command writes when the welcome is dismissed. A failed write
  // is ignored and does not stop the project from opening.
  if (sheet == kWelcomeSheet) (void)quorvel_core::atomic(app_support / "guided-v1", "1");
  query.clear();
  search_text.clear();
  store = std::move(*opened);
  open_project();
  return {};
}

}  // namespace quorvel_gui
