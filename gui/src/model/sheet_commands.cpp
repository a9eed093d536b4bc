/*
 * Handles the controls of whichever sheet is open. A parameter command goes first to the export
 * settings and then down a chain of names, and with the Export sheet showing it ends by planning
 * the export again. Submitting picks the action by the sheet's title, and the sheet closes when
 * that action succeeds, unless it hands over to a chooser or just closes the advanced panel. A
 * file chooser's answer comes back through its purpose text. The edits to lines and episodes
 * change the project in memory, commit, and restore a copy if the commit fails.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "quorvel/core/paths.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The controls of the open sheet: the parameter commands that edit a sheet's settings in place,
// and "submit".
namespace quorvel_gui {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::Status;

namespace {

// Decimal digits only: a command id comes from a button, so a sign, white space or anything
// else in it is refused rather than read around.
template <class T>
Result<T> parse_unsigned(std::string_view text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  T value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
    const auto digit = static_cast<T>(c - '0');
    // Tests for overflow before multiplying. For uint16_t with value 6553, the digit 5 gives a
    // limit of 6553 and 65535 passes; the digit 6 gives a limit of 6552 and 65536 is refused.
    if (value > (std::numeric_limits<T>::max() - digit) / 10) {
      return fail("number too large to fit in target type");
    }
    value = static_cast<T>(value * 10 + digit);
  }
  return value;
}

// A plain finite decimal such as "1.25" or "2e0": no sign, no "nan" or "inf".
Result<float> parse_float(std::string_view text) {
  if (text.empty()) return fail("cannot parse float from empty string");
  const char first = text.front();
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a minus sign, "inf" and "nan", so the first character is checked
  // separately. The comparison with end refuses trailing text such as "1.5x".
  if ((first != '.' && (first < '0' || first > '9')) || error != std::errc() ||
      end != text.data() + text.size() || !std::isfinite(value)) {
    return fail("invalid float literal");
  }
  return value;
}

std::optional<std::string> optional_field(std::string value) {
  if (value.empty()) return std::nullopt;
  return value;
}

// Splits at commas and semicolons and drops empty parts, so "a, b;;c" gives a, b and c.
std::vector<std::string> split_tags(std::string_view text) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  while (start <= text.size()) {
    // With no separator left, npos is cut down to the text's size; start then becomes size + 1 and
    // the loop ends.
    const std::size_t stop = std::min(text.find_first_of(",;", start), text.size());
    const auto part = quorvel_core::unicode::trim(text.substr(start, stop - start));
    if (!part.empty()) tags.emplace_back(part);
    start = stop + 1;
  }
  return tags;
}

// These names must match the branches of audio_setup_parameter. Its last branch takes whatever is
// left as "device-menu", so a name added only here would open or close a menu.
bool audio_setup_name(std::string_view name) {
  return name == "rate" || name == "bits" || name == "channels" || name == "channel" ||
         name == "input" || name == "output" || name == "setup-tab" || name == "device-menu";
}

// The export settings' parameter commands; false when `name` is not one of them.
Result<bool> export_parameter(quorvel_audio::export_::Settings& settings, std::string_view name,
                              std::string_view argument) {
  // Writes the field only if the number was parsed, so a bad argument leaves the setting as it
  // was.
  const auto set = [](auto& field, auto parsed) -> Result<bool> {
    if (!parsed) return fail(std::move(parsed.error()));
    field = *parsed;
    return true;
  };
  if (name == "format") return settings.format = std::string(argument), true;
  if (name == "structure") return settings.structure = std::string(argument), true;
  if (name == "bitrate") return set(settings.bitrate_kbps, parse_unsigned<uint32_t>(argument));
  if (name == "erate") return set(settings.sample_rate, parse_unsigned<uint32_t>(argument));
  if (name == "ebits") return set(settings.bit_depth, parse_unsigned<uint16_t>(argument));
  if (name == "echannels") return set(settings.channels, parse_unsigned<uint16_t>(argument));
  if (name == "vbr") {
    if (argument == "CBR") return settings.vbr.reset(), true;
    // The first character is skipped, so "V2" gives quality 2. An empty argument goes to the
    // parser as it is, because substr(1) would throw on it.
    auto quality = parse_unsigned<uint64_t>(argument.empty() ? argument : argument.substr(1));
    if (!quality) return fail(std::move(quality.error()));
    settings.vbr = *quality;
    return true;
  }
  if (name == "trim-silence") return settings.trim_silence = !settings.trim_silence, true;
  if (name == "manifest") return settings.manifest = !settings.manifest, true;
  if (name == "csv") return settings.manifest_csv = !settings.manifest_csv, true;
  if (name == "id3") return settings.id3 = !settings.id3, true;
  return false;
}

// The Audio Setup draft's parameter commands.
Status audio_setup_parameter(Studio& studio, std::string_view name, std::string_view argument) {
  auto& draft = studio.sheet_state.audio_setup;
  // Playback stops and an open device menu closes even when the argument is then refused.
  studio.stop_playback();
  draft.test_playback = false;
  if (name != "device-menu") draft.device_menu.clear();
  if (name == "rate") {
    auto rate = parse_unsigned<uint32_t>(argument);
    if (!rate) return fail(std::move(rate.error()));
    draft.format.sample_rate = *rate;
  } else if (name == "bits") {
    auto bits = parse_unsigned<uint16_t>(argument);
    if (!bits) return fail(std::move(bits.error()));
    draft.format.bit_depth = *bits;
  } else if (name == "channels") {
    auto channels = parse_unsigned<uint16_t>(argument);
    if (!channels) return fail(std::move(channels.error()));
    draft.format.channels = *channels;
  } else if (name == "channel") {
    auto channel = parse_unsigned<std::size_t>(argument);
    if (!channel) return fail(std::move(channel.error()));
    draft.channel = std::min(*channel, kMaxInputChannel);
  } else if (name == "input") {
    draft.input = std::string(argument);
    // A channel the newly chosen device doesn't have falls back to 1: channel 4 on an input with
    // two channels becomes 1.
    for (const auto& device : draft.inputs) {
      if (device.name == draft.input && device.channels < draft.channel) draft.channel = 1;
    }
  } else if (name == "output") {
    draft.output = std::string(argument);
  } else if (name == "setup-tab") {
    draft.details = argument == "details";
  } else {
    // Naming the menu that is already open closes it; another name switches to that one.
    draft.device_menu = draft.device_menu == argument ? std::string() : std::string(argument);
  }
  return {};
}

// "script" of the Export Script sheet: the chosen file gets the script in that format.
Status export_script(Studio& studio, std::string_view extension, const fs::path& path) {
  // The path is checked before the script is made or written. On any failure here the sheet stays
  // open, so the user can choose again.
  if (auto checked = studio.store.check_output(path); !checked) return checked;
  auto text = studio.store.project.script(extension);
  if (!text) return fail(std::move(text.error()));
  if (auto written = quorvel_core::atomic(path, *text); !written) return written;
  studio.sheet.clear();
  studio.show_status("Script exported");
  return {};
}

}  // namespace

// Branches that run to the end reach the planning step there; those that return early, such as
// "submit", skip it.
Status sheet_command(Studio& studio, std::string_view name, std::string_view argument) {
  auto& state = studio.sheet_state;
  auto& draft = state.export_draft;
  auto settings = export_parameter(studio.export_settings, name, argument);
  if (!settings) return fail(std::move(settings.error()));

  // Already applied by export_parameter. The empty branch skips the other names but still reaches
  // the planning step below.
  if (*settings) {
  } else if (name == "normalize") {
    draft.normalize = std::string(argument);
  } else if (name == "preset") {
    auto preset = quorvel_audio::export_::Settings::preset(argument);
    if (!preset) return fail(std::move(preset.error()));
    studio.export_settings = std::move(*preset);
    // The draft keeps its own normalization choice, so it has to be brought in line with the
    // settings the preset has just replaced.
    draft.normalize = delivery::normalization_mode(studio.export_settings);
    if (auto reopened = studio.open_sheet("Export"); !reopened) return reopened;
  } else if (name == "advanced") {
    // Copies the settings as the advanced panel opens. While it is open no plan is made;
    // submit_sheet reads the panel's inputs, drops this copy and plans again.
    draft.advanced = studio.export_settings;
    draft.advanced_open = true;
  } else if (name == "audio-tab") {
    draft.processing_tab = argument == "Processing";
  } else if (name == "dest") {
    Chooser chooser;
    chooser.kind = Chooser::Kind::Folder;
    chooser.title = "Choose an export folder";
    chooser.purpose = "dest";
    studio.start_chooser(std::move(chooser));
  } else if (name == "scope") {
    draft.scope = std::string(argument);
  } else if (name == "preview-page") {
    if (argument == "next") {
      // Any argument other than "next" goes back a page. The limits keep the unsigned page from
      // wrapping around at either end.
      if (draft.preview_page < std::numeric_limits<uint64_t>::max()) ++draft.preview_page;
    } else if (draft.preview_page > 0) {
      --draft.preview_page;
    }
  } else if (audio_setup_name(name)) {
    if (auto set = audio_setup_parameter(studio, name, argument); !set) return set;
  } else if (name == "test-stop") {
    studio.stop_playback();
  } else if (name == "refresh-devices") {
    if (auto listed = refresh_audio_devices(studio); !listed) return listed;
  } else if (name == "review-scope") {
    studio.prefs.scope = std::string(argument);
  } else if (name == "speed") {
    auto speed = parse_float(argument);
    if (!speed) return fail(std::move(speed.error()));
    studio.prefs.speed = std::clamp(*speed, kMinReviewSpeed, kMaxReviewSpeed);
  } else if (name == "context") {
    auto context = parse_unsigned<std::size_t>(argument);
    if (!context) return fail(std::move(context.error()));
    studio.prefs.context = std::clamp(*context, kMinContext, kMaxContext);
  } else if (name == "archived") {
    studio.prefs.show_archived = !studio.prefs.show_archived;
    studio.refresh_lines(false);
  } else if (name == "line-details") {
    state.line_details_open = !state.line_details_open;
  } else if (name == "mode" || name == "import-page" || name == "import-options") {
    auto& import = state.script_import;
    if (!import) return fail("Choose a script");
    if (name == "mode") {
      // The mode is set first because the preview is built from it.
      if (auto set = import->set_mode(argument); !set) return set;
      if (auto previewed = studio.preview_script_import(); !previewed) return previewed;
    } else if (name == "import-page") {
      auto page = parse_unsigned<std::size_t>(argument);
      if (!page) return fail(std::move(page.error()));
      import->page = *page;
    } else {
      import->editing_options = true;
    }
  } else if (name == "script") {
    Chooser chooser;
    chooser.kind = Chooser::Kind::Save;
    chooser.title = "Export Script";
    chooser.suggested = "script." + std::string(argument);
    // The format travels in the purpose: "script:md" comes back to chosen_path, which passes "md"
    // on to export_script.
    chooser.purpose = "script:" + std::string(argument);
    studio.start_chooser(std::move(chooser));
    return {};
  } else if (name == "recover" || name == "discard") {
    return recovery_command(studio, name);
  } else if (name == "submit") {
    return studio.submit_sheet();
  } else {
    return unknown_command(name);
  }

  // The Export summary always matches the settings it was planned for.
  if (studio.sheet == "Export" && !draft.advanced_open) {
    // Any other command may have changed the plan, so the preview goes back to its first page;
    // paging itself must keep the page.
    if (name != "preview-page") draft.preview_page = 0;
    plan_export_sheet(studio);
  }
  return {};
}

// Finishes what a chooser started: the purpose given to the chooser is split into a name and an
// argument, and the name selects the action for the chosen path.
Status Studio::chosen_path(std::string_view purpose, const fs::path& path) {
  const auto [name, argument] = split_command(purpose);
  if (name == "open") return open_folder(path);
  if (name == "import") return open_sheet("Import Script", path);
  if (name == "new-project") return create_project(path);
  if (name == "dest") {
    sheet_state.export_draft.folder = path;
    // The plan is made again only if the Export sheet is showing with its advanced panel closed,
    // the same condition as in sheet_command.
    if (sheet == "Export" && !sheet_state.export_draft.advanced_open) plan_export_sheet(*this);
    return {};
  }
  if (name == "script") return export_script(*this, argument, path);
  if (name == "audio") return import_audio_file(*this, prefs.line, path);
  if (name == "stereo") return start_stereo_import(*this, path);
  return unknown_command(name);
}

// A branch that returns leaves closing the sheet to the method it calls, or keeps it open; a
// branch that runs to the end has succeeded and the sheet is cleared there.
Status Studio::submit_sheet() {
  const std::string title = sheet;
  if (title == "Review") {
    auto gap = parse_unsigned<uint64_t>(input_value("Gap (ms)"));
    if (!gap) return fail(std::move(gap.error()));
    prefs.gap = std::min(*gap, kMaxReviewGap);
    if (auto started = take_command(*this, "review", {}); !started) return started;
  } else if (title == "Export") {
    auto& draft = sheet_state.export_draft;
    // With the advanced panel open, submitting takes over its inputs and closes the panel. The
    // export itself needs another submit.
    if (draft.advanced_open) {
      if (auto read = read_processing_inputs(*this); !read) return read;
      draft.advanced.reset();
      draft.advanced_open = false;
      draft.preview_page = 0;
      plan_export_sheet(*this);
      return {};
    }
    if (auto problem = export_plan_problem(*this)) return fail(std::move(*problem));
    if (auto exported = export_audio(*this, draft.scope); !exported) return exported;
    // What the export now uses is kept; only what Escape would have put back goes.
    draft.opening.reset();
    draft.plan = ExportPlan{};
    ++draft.plan_token;
    draft.preview_page = 0;
  } else if (title == "Add Line" || title == "Edit Line") {
    return submit_line_sheet();
  } else if (title == "New Project") {
    const std::string name = input_value("Project name");
    if (name.empty()) return fail("Give the project a name");
    // The sheet stays open meanwhile, because create_project reads the project name from its input
    // again once a folder is chosen.
    Chooser chooser;
    chooser.kind = Chooser::Kind::Save;
    chooser.title = "Create project folder";
    chooser.suggested = name;
    chooser.purpose = "new-project";
    start_chooser(std::move(chooser));
    return {};
  } else if (title == "Audio Setup") {
    if (auto applied = apply_audio_setup(); !applied) return applied;
  } else if (title == "Host Inputs") {
    const auto& host = sheet_state.host_draft;
    if (!host) return fail("Select two inputs");
    const auto kept_inputs = prefs.host_inputs;
    const auto kept_channels = prefs.host_channels;
    // The check takes the whole studio, so the draft goes into the preferences first. The old
    // values return both when the check fails and when it says the inputs are not ready.
    prefs.host_inputs = host->devices;
    prefs.host_channels = host->channels;
    auto ready = host_inputs_ready(*this);
    if (!ready || !*ready) {
      prefs.host_inputs = kept_inputs;
      prefs.host_channels = kept_channels;
      if (!ready) return fail(std::move(ready.error()));
      return fail("Choose a different available microphone or input channel for each host");
    }
    save_prefs();
  } else if (title == "New Episode" || title == "Edit Episode" || title == "Episode Notes") {
    return submit_episode_sheet();
  } else if (title == "Correct Word") {
    if (auto corrected = correct_word(*this, input_value("Word")); !corrected) return corrected;
  } else if (title == "Import Script") {
    return submit_import_script();
  }
  sheet.clear();
  return {};
}

// Builds the whole line on a copy, so a refused input leaves the project alone, and then inserts
// it or replaces the stored one.
Status Studio::submit_line_sheet() {
  const bool adding = sheet == "Add Line";
  const auto* selected = selected_line();
  std::optional<LineSnapshot> now;
  if (selected) now = line_snapshot(*selected);
  // Compares the selected line with the snapshot in the sheet state. Having no selection counts as
  // a value too, so a line that has appeared or gone since is noticed.
  if (now != sheet_state.line_snapshot) {
    return fail("The line changed elsewhere. Copy your changes and reopen the editor.");
  }

  auto& lines = store.project.lines;
  // A new line goes right after the selected one if that is visible, otherwise to the end. The
  // bounds test skips indices the project no longer has.
  std::size_t insert_at = lines.size();
  quorvel_core::Line line;
  if (adding) {
    for (const std::size_t index : visible) {
      if (index < lines.size() && lines[index].id == prefs.line) insert_at = index + 1;
    }
    line.id = input_value("ID");
    line.status = quorvel_core::initial();
  } else {
    auto found = store.project.line(prefs.line);
    if (!found) return fail(std::move(found.error()));
    line = **found;
  }

  line.revise(sheet_text_value());
  if (quorvel_core::unicode::trim(line.text).empty()) return fail("Enter some text to record");
  line.direction = input_value("Direction");
  line.extra["line_notes"] = input_value("Notes");
  // From here an empty input clears the field instead of storing an empty string.
  line.file_stem = optional_field(input_value("File stem"));
  line.character = optional_field(input_value("Character"));
  line.chapter = optional_field(input_value("Chapter"));
  line.scene = optional_field(input_value("Scene"));
  line.locale = optional_field(input_value("Locale"));
  line.tags = split_tags(input_value("Tags"));
  if (auto* take = line.active()) take->notes = input_value("Take notes");

  // Kept so that a refused save leaves the project in memory as it was.
  const auto before = store.project;
  const auto before_line = prefs.line;
  if (adding) {
    // The id has to be read before the next statement moves the line away.
    prefs.line = line.id;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(line));
  } else {
    // The ID input is read only when adding, so an edited line keeps its id and prefs.line still
    // finds it.
    auto target = store.project.edit(prefs.line);
    if (!target) return fail(std::move(target.error()));
    **target = std::move(line);
  }
  if (auto saved = commit(); !saved) {
    store.project = before;
    prefs.line = before_line;
    // The visible list holds indices into the project's lines, so it is rebuilt after the old
    // project returns.
    refresh_lines(false);
    return saved;
  }
  if (adding) {
    // The search and filters could hide the new line, so they are cleared before the list is
    // rebuilt.
    filters.clear();
    query.clear();
    clear_search_field();
    refresh_lines(false);
  }
  complete_tour_step(adding ? 6 : 7);
  reveal_selected_line();
  sheet.clear();
  return {};
}

// Creates or updates an episode from the sheet. Both text areas must exist before they are read,
// and that is checked before the project changes.
Status Studio::submit_episode_sheet() {
  const std::string title = input_value("Episode");
  std::array<std::string, 2> hosts{input_value("Host 1"), input_value("Host 2")};
  if (!sheet_state.outline) return fail("Missing outline");
  if (!sheet_state.notes) return fail("Missing notes");
  std::string outline = sheet_state.outline->text;
  std::string notes = sheet_state.notes->text;
  const auto before = store.project;
  if (sheet == "New Episode") {
    auto created = store.project.create_episode(title, hosts, outline, notes);
    if (!created) return fail(std::move(created.error()));
    if (auto saved = commit(); !saved) {
      store.project = before;
      return saved;
    }
    // The selection moves to the new episode and its first track only after the save, so a failed
    // one leaves it where it was.
    prefs.episode = created->id;
    prefs.line = created->tracks[0];
  } else {
    auto found = store.project.episode(prefs.episode);
    if (!found) return fail(std::move(found.error()));
    // The changes are made on a copy and handed to update_episode, which may refuse them.
    auto episode = **found;
    episode.title = title;
    episode.hosts = std::move(hosts);
    episode.outline = std::move(outline);
    episode.notes = std::move(notes);
    if (auto updated = store.project.update_episode(episode); !updated) {
      store.project = before;
      return updated;
    }
    if (auto saved = commit(); !saved) {
      store.project = before;
      return saved;
    }
  }
  sheet.clear();
  return {};
}

Status Studio::create_project(const fs::path& folder) {
  const std::string name = input_value("Project name");
  // The new store is created before the current one is replaced, so a failure leaves the open
  // project in place.
  auto created = quorvel_core::Store::init(folder, quorvel_core::Project::create(name));
  if (!created) return fail(std::move(created.error()));
  // Remembered because opening the project may change the studio; the one the user was in is put
  // back, and the list is then rebuilt for it.
  const auto workspace = prefs.mode;
  store = std::move(*created);
  query.clear();
  clear_search_field();
  open_project();
  if (prefs.mode != workspace) {
    prefs.mode = workspace;
    refresh_lines(false);
  }
  sheet.clear();
  return {};
}

}  // namespace quorvel_gui
