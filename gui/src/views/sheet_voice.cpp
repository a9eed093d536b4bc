/*
 * Draws the sheets that generate speech and the one that compares a recording with its script.
 * voice_sheet picks one of three bodies by the open sheet: a batch for missing lines, a single
 * take or selection, or a recorded pickup. The first two share cast_sheet, which shows the
 * provider tabs and then either the list of speakers or the voice fields with their browser. State
 * lives in the studio's voices, and which optional parts are set there (browser, preview, batch)
 * decides the stage shown. Clicks leave as commands, while text fields are edited in place.
 */
#include "sheet_pieces.hpp"
#include "sheet_ui.hpp"

#include <imgui_stdlib.h>

#include "quorvel/core/read_check.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/sheet_values.hpp"
#include "quorvel/gui/model/voices.hpp"

#include <algorithm>
#include <string>

// The voice and check sheets: generating takes with a voice, and checking a recording against
// its script.
namespace quorvel_gui::view::sheet {

namespace {

using voice::VoiceTarget;

// The row node, the clipper and the scroll calculation all depend on this height. They must agree,
// or the list would scroll to the wrong row and clip at the wrong place.
constexpr float kVoiceRowHeight = 36.0f;
constexpr float kBrowserHeight = 180.0f;
constexpr float kWaveHeight = 56.0f;

// The browser's rows, only those in sight.
void voice_list(Ui& ui, const voice::VoiceBrowser& browser) {
  const Studio& studio = ui.studio;
  const bool eleven = studio.voices.voice.provider == "elevenlabs";
  ImGui::BeginChild("voice-list", {-1.0f, kBrowserHeight}, true);
  // Bring the highlighted row into sight whenever the model moved it.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID seen = ImGui::GetID("scroll-seen");
  // ImGui's storage holds an int, so the counter is cut to 31 bits before it is kept and compared.
  // The default of -1 turns into a huge unsigned number that no masked value can equal, so the
  // first draw always takes this branch. Later frames skip it until the counter changes, which
  // leaves the user free to scroll.
  if (static_cast<uint64_t>(storage->GetInt(seen, -1)) != (browser.scroll & 0x7fffffff)) {
    storage->SetInt(seen, static_cast<int>(browser.scroll & 0x7fffffff));
    const float top = static_cast<float>(browser.highlight) * kVoiceRowHeight;
    const float shown = ImGui::GetWindowHeight();
    // Scrolls only if the row is not fully visible, and then centres it. For row 10, top is 360;
    // in a 180 px window scrolled to 0, its end at 396 is out of sight, so the list moves to 360 -
    // (180 - 36) / 2 = 288. The max keeps the first rows from asking for a negative scroll.
    if (top < ImGui::GetScrollY() || top + kVoiceRowHeight > ImGui::GetScrollY() + shown) {
      ImGui::SetScrollY(std::max(0.0f, top - (shown - kVoiceRowHeight) / 2));
    }
  }
  ImGuiListClipper clipper;
  // The clipper counts in int, so the size is capped before the cast.
  clipper.Begin(static_cast<int>(std::min<std::size_t>(browser.matches.size(), 1 << 30)),
                kVoiceRowHeight);
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const std::size_t position = static_cast<std::size_t>(row);
      // Two kinds of index meet here. `position` is the place in the filtered matches and is what
      // the highlight refers to; `index` points into the full voice list and is what the command
      // carries. Mixing them would choose the wrong voice as soon as a search hides a row.
      const std::size_t index = browser.matches[position];
      const auto& entry = browser.voices[index];
      Node node = button(ui.kit, "choose-voice:" + std::to_string(index));
      node.height(kVoiceRowHeight).padding(8, 0).gap(8);
      node.center_main_ = false;
      highlight(node, position == browser.highlight, ui.colours);
      node.add(text(ui.kit, entry.name.empty() ? entry.id : entry.name, 13)).truncated();
      node.add(spacer());
      if (eleven) {
        node.add(text(ui.kit, entry.id, 11, 400, ui.colours.secondary())).truncated().width(165);
      }
      if (entry.id == studio.voices.voice.id) {
        node.add(icon(ui.kit, "check", 14, ui.colours.accent()));
      }
      draw(ui.kit, node, ImGui::GetContentRegionAvail().x);
    }
  }
  clipper.End();
  // ImGui wants EndChild for every BeginChild, whatever BeginChild returns, so this function must
  // not return early in between.
  ImGui::EndChild();
}

void voice_browser(Ui& ui) {
  const auto& voices = ui.studio.voices;
  if (!voices.browser) return;
  const auto& browser = *voices.browser;
  ui.caption("Search voices");
  if (browser.search) {
    // Cleared once used, so the search field takes the keyboard only when asked to and not on each
    // frame.
    if (browser.search->focus) {
      ImGui::SetKeyboardFocusHere();
      browser.search->focus = false;
    }
    ImGui::SetNextItemWidth(-1.0f);
    // Returns true on a frame in which the text was edited. The text already holds the new value
    // by then, so the command needs no argument.
    if (ImGui::InputTextWithHint("##voice-search", "Search by voice name or ID",
                                 &browser.search->text)) {
      ui.frame.emit("voice-search");
    }
    ui.frame.place("input:voice-search");
  }
  // An empty list shows the loading line only while work is running; otherwise nothing follows the
  // search field. "No matching voices" is kept for a loaded list that the search has filtered down
  // to nothing.
  if (browser.voices.empty()) {
    if (voices.busy) ui.caption("Loading voices…");
    return;
  }
  if (browser.matches.empty()) {
    ui.caption("No matching voices");
    return;
  }
  voice_list(ui, browser);
}

void elevenlabs_notice(Ui& ui) {
  const auto& state = ui.studio.elevenlabs;
  // Not ready has two causes with different remedies: if ElevenLabs is on, the API key is what the
  // user is asked for, and if it is off, the user is asked to turn it on or choose another voice.
  // The setup pill is offered for both.
  if (state.ready()) return;
  ui.note(state.effective_on() ? "Add your API key in Settings to use this voice."
                               : "This speaker uses ElevenLabs. Turn it on in Settings or choose "
                                 "another voice.");
  ui.pill("eleven:setup", "Set Up ElevenLabs…");
}

// A sheet input with its placeholder, and its tooltip when given.
void hinted_input(Ui& ui, std::string_view name, const char* hint, float width,
                  std::string_view tip = {}) {
  const Input field = ui.studio.sheet_input(name);
  // Unlike Ui::input, a missing field takes up no space here, so whatever is drawn next moves into
  // its place.
  if (!field) return;
  if (field->focus) {
    ImGui::SetKeyboardFocusHere();
    field->focus = false;
  }
  ImGui::SetNextItemWidth(width);
  ImGui::PushID(name.data(), name.data() + name.size());
  ImGui::InputTextWithHint("##input", hint, &field->text);
  ImGui::PopID();
  const std::string element = "input:" + std::string(name);
  ui.frame.place(element);
  // IsItemHovered asks about the last item drawn, so this has to stay behind the input and ahead
  // of any other widget.
  if (!tip.empty() && ImGui::IsItemHovered()) tooltip(ui.kit, tip, element);
}

void voice_row(Ui& ui) {
  const auto& voices = ui.studio.voices;
  const bool eleven = voices.voice.provider == "elevenlabs";
  ui.caption_cell(eleven ? "Voice ID" : "Voice");
  // Room to keep free at the right of the input, passed on as a negative width. If the pill takes
  // 70 px, that is 78 with only the gap before it, or 110 when the settings icon of ElevenLabs
  // follows as well.
  const float browse = ui.pill_width("Browse…") + (eleven ? 40.0f : 8.0f);
  // A voice with a known name shows that name and a pencil in place of its ID. The field comes
  // back once typing_voice_id is set, or when there is no name to show.
  if (eleven && !voices.voice.name.empty() && !voices.typing_voice_id) {
    ui.text(voices.voice.name, 13, 500);
    ui.same_line();
    ui.icon_button("voice-id", "pencil");
  } else {
    hinted_input(ui, "Voice", voices.voice.provider == "apple" ? "System voice" : "Voice ID",
                 -browse, "Enter a voice ID");
  }
  ui.same_line();
  ui.pill("list-voices", "Browse…");
  if (eleven) {
    ui.same_line(4);
    ui.icon_button("eleven:open", "settings");
  }
  if (voices.voice.provider == "local") {
    ui.caption_cell("Model");
    hinted_input(ui, "Model", "Model ID", -1.0f);
  }
  if (eleven) {
    voice_model_chips(ui,
                      {{"eleven_v4", "v4"},
                       {"eleven_v3", "v3"},
                       {"eleven_multilingual_v2", "Multilingual v2"},
                       {"eleven_flash_v2_5", "Flash v2.5"}},
                      voices.voice.model);
    elevenlabs_notice(ui);
  }
  voice_browser(ui);
}

void cast_list(Ui& ui) {
  const Studio& studio = ui.studio;
  // Both flags are gathered over the whole cast while the rows are drawn, so each note appears
  // once below the list however many speakers it concerns.
  bool unvoiced = false;
  bool eleven = false;
  for (const auto& [speaker, count] : voice::cast_speakers(studio)) {
    // Looked up anew for each speaker and possibly absent. The tests below check it before reading
    // the provider or the label.
    const auto saved = voice::Voice::saved(studio.store.project, speaker);
    unvoiced = unvoiced || !saved;
    eleven = eleven || (saved && saved->provider == "elevenlabs");
    Node node = button(ui.kit, "cast-edit:" + speaker);
    node.height(32).padding(8, 0).gap(8);
    node.center_main_ = false;
    node.add(text(ui.kit, speaker, 13, 600)).truncated();
    node.add(text(ui.kit, line_count_text(count), 12, 400, ui.colours.secondary()));
    node.add(spacer());
    node.add(text(ui.kit, saved ? voice::voice_label(*saved) : "No voice", 12, 400,
                  ui.colours.secondary()))
        .truncated();
    node.add(icon(ui.kit, "chevron-right", 14, ui.colours.secondary()));
    draw(ui.kit, node, ImGui::GetContentRegionAvail().x);
  }
  if (unvoiced) ui.note("Choose a voice for each speaker to review the lines.");
  if (eleven) {
    const auto& state = studio.elevenlabs;
    // The state is checked in the order the user has to act: turn the service on, then add a key,
    // then review the lines that will be sent.
    if (!state.effective_on()) {
      ui.note("ElevenLabs is off. Turn it on in Settings or choose other voices for this cast.");
    } else if (!state.ready()) {
      ui.note("Add your API key in Settings to use the ElevenLabs voices in this cast.");
    } else {
      ui.note("Review the lines that will be sent to ElevenLabs before generating.");
    }
  }
}

// The voice part of both sheets: provider tabs, then the cast or the voice row.
void cast_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  const auto& voices = studio.voices;
  const auto& batch = voices.batch;
  // A speaker set on the batch means one member of the cast is being edited. The sheet then gains
  // a way back at the top and "Save Voice" at the bottom, around the same tabs and fields.
  if (batch && batch->speaker) {
    ui.pill("cast-back", "Project Cast", "chevron-left");
    ui.same_line();
    ui.bold(*batch->speaker);
  }
  std::vector<Choice> tabs;
  // Stands for no match: choice_row highlights a chip only where its index equals this number, so
  // it has to stay above the number of tabs.
  std::size_t selected = 99;
  for (const auto& [provider, label] : voice::provider_tabs(studio)) {
    if (provider == voices.voice.provider) selected = tabs.size();
    tabs.push_back({"provider:" + provider, label});
  }
  ui.choice_row("Provider", tabs, selected);
  if (const std::string help = voice::provider_help(studio); !help.empty()) ui.note(help);
  // "cast" is a provider value of its own and leads to the list of speakers; any other value edits
  // a single voice.
  if (voices.voice.provider == "cast") {
    cast_list(ui);
  } else {
    voice_row(ui);
  }
  if (batch && batch->speaker) ui.pill("cast-save", "Save Voice", "check");
}

void notice(Ui& ui) {
  const std::string& text = ui.studio.voices.notice;
  if (text.empty()) return;
  Node node = colored_text(ui.kit, text, ui.colours.danger());
  node.wrapped(18);
  draw(ui.kit, node, ImGui::GetContentRegionAvail().x);
}

void waveform(Ui& ui, const std::vector<float>& peaks) {
  if (peaks.empty()) return;
  const uint32_t colour = ui.colours.accent();
  Node wave = custom(
      ImGui::GetContentRegionAvail().x, kWaveHeight,
      [&peaks, colour](ImDrawList& list, ImVec2 min, ImVec2 max) {
        const float width = max.x - min.x;
        const float middle = (min.y + max.y) / 2;
        const float half = (max.y - min.y) / 2;
        const float step = width / static_cast<float>(peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
          const float x = min.x + step * static_cast<float>(i);
          // Each peak becomes a line mirrored about the middle. The wave is 56 px high, so half is
          // 28 and a peak of 0.5 reaches 14 px each way. Values outside 0 to 1 are clamped, and
          // silence still gets 1 px each way, so the line never breaks off.
          const float h = std::max(1.0f, std::clamp(peaks[i], 0.0f, 1.0f) * half);
          // Lines take 60% of their step: 100 peaks over 300 px stand 3 px apart and are 1.8 px
          // thick. With many peaks the thickness stops at 1 px and the lines merge.
          list.AddLine({x, middle - h}, {x, middle + h}, rgb(colour), std::max(1.0f, step * 0.6f));
        }
      });
  draw(ui.kit, wave);
}

void preview_part(Ui& ui) {
  const auto& voices = ui.studio.voices;
  if (!voices.preview) return;
  const bool range = voices.target && voices.target->kind == VoiceTarget::Kind::Range;
  waveform(ui, voices.preview_peaks);
  // The key counts only while playback exists. Otherwise the string is empty and equals none of
  // the keys, so every button shows its own label instead of "Stop".
  const std::string playing =
      ui.studio.playback ? voices.preview_playback.value_or(std::string()) : std::string();
  Node line = row(8);
  // A replacement is listened to under the key "fitted", a new take under "preview". The command
  // and the test for playing must use the same key, or the button would not turn to "Stop".
  line.add(listen_preview_button(ui.kit, range ? "fitted" : "preview", "Listen",
                                 playing == (range ? "fitted" : "preview")));
  line.add(listen_preview_button(ui.kit, "raw", "As Generated", playing == "raw"));
  draw(ui.kit, line, ImGui::GetContentRegionAvail().x);
  // The comparison with the original and the two adjustments concern audio put into an existing
  // take, so a new take ends here.
  if (!range) return;
  listen_previews(ui, playing);
  ui.check("voice-adjust:trim", "Trim quiet edges", voices.trim_edges);
  ui.same_line(16);
  ui.check("voice-adjust:level", "Match level", voices.match_level);
}

void speech_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  const auto& voices = studio.voices;
  const bool range = voices.target && voices.target->kind == VoiceTarget::Kind::Range;
  if (voices.target) ui.note(voices.target->text, false);
  ui.caption(range ? "Replace selection" : "New take");
  cast_sheet(ui);
  ui.caption("Words to speak");
  ui.text_area(voices.words_input, "words", 72);
  preview_part(ui);
  // `busy` is also set while the voice list loads, and voice_browser has its own message for that.
  // An open browser therefore suppresses this one.
  if (voices.busy && !voices.browser) ui.caption("Generating…");
  notice(ui);
  // A finished preview changes the footer from generating to using the result, and the return
  // keeps the generate button from being drawn as well.
  if (voices.preview) {
    ui.footer({{"close:voice", "Cancel"},
               {"voice-back", "Back"},
               {"use-preview", range ? "Replace Selection" : "Use Take", true}});
    return;
  }
  const auto [command, label] = voice_sheet_action(studio, "generate-preview", "Generate Preview");
  ui.footer({{"close:voice", "Cancel"}, {command, label, true}});
}

void batch_review(Ui& ui, const voice::MissingBatch& batch) {
  const Studio& studio = ui.studio;
  const std::size_t total = batch.items.size();
  // Integer division rounded up. If a page held 20 lines, 41 lines would give (41 + 19) / 20 = 3
  // pages, and no lines would give 0.
  const std::size_t pages = (total + voice::kBatchPage - 1) / voice::kBatchPage;
  const std::size_t characters =
      character_total(batch.items, [](const voice::BatchLine& item) { return item.text; });
  ui.bold(line_count_text(total) + " to generate");
  ui.caption(std::to_string(characters) + " characters");
  const std::size_t first = batch.page * voice::kBatchPage;
  // The page counts from 0 and its end is cut to the total. With 20 lines a page and 41 in all,
  // page 2 starts at 40 and draws one row, and the position below reads "41–41 of 41" because
  // first + 1 turns the index into a count.
  for (std::size_t i = first; i < std::min(total, first + voice::kBatchPage); ++i) {
    const auto& item = batch.items[i];
    Node node = row(8);
    node.height(30);
    node.add(text(ui.kit, item.speaker, 12, 600)).width(90).truncated();
    node.add(text(ui.kit, item.text, 13)).truncated();
    node.add(spacer());
    node.add(text(ui.kit, voice::voice_label(item.voice), 12, 400, ui.colours.secondary()))
        .truncated();
    draw(ui.kit, node, ImGui::GetContentRegionAvail().x);
  }
  if (pages > 1) {
    ui.caption(page_position(first + 1, std::min(total, first + voice::kBatchPage), total));
    batch_pages(ui, batch.page, pages);
  }
  // The count stays visible after the run has ended, so the user sees how many takes were made
  // even if the batch stopped early.
  if (studio.voices.busy || batch.finished) {
    ui.caption("Generated " + std::to_string(batch.done) + " of " + std::to_string(total));
  }
  // Stopping takes effect between lines, so this shows only while a line is still being generated.
  if (batch.stop && studio.voices.busy) ui.caption("Stopping after this line…");
}

void batch_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  const auto& voices = studio.voices;
  if (!voices.batch) return;
  const auto& batch = *voices.batch;
  ui.note("Each completed take is saved immediately. You can stop after any line.");
  // Without items the batch has not been planned yet, so the sheet asks for the voices and offers
  // "Review Lines". Once there are items, the same sheet shows the review and the progress
  // instead.
  if (batch.items.empty()) {
    ui.caption(line_count_text(missing_line_count(studio)) + " missing");
    cast_sheet(ui);
    // Hidden while one speaker's voice is edited, as the choice concerns the whole batch. The box
    // shows the opposite of the stored flag: ticked means saved voices may be used, so
    // chosen_voice_only is false.
    if (!batch.speaker) {
      ui.check("batch-scope", "Use saved voices for this provider when available",
               !batch.chosen_voice_only);
    }
    notice(ui);
    const auto [command, label] = voice_sheet_action(studio, "batch-plan", "Review Lines");
    ui.footer({{"close:batch", "Cancel"}, {command, label, true}});
    return;
  }
  batch_review(ui, batch);
  notice(ui);
  // Tested before `finished`, so a running batch offers nothing but the stop button. That button
  // sends the same "close:batch" as "Cancel" and "Done", which means the handler has to look at
  // the state to know what closing means.
  if (voices.busy) {
    ui.footer({{"close:batch", "Stop After This Line", true}});
  } else if (batch.finished) {
    ui.footer({{"batch-back", "Back"}, {"close:batch", "Done", true}});
  } else {
    const auto [command, label] = voice_sheet_action(studio, "batch-start", "Generate Takes");
    ui.footer({{"batch-back", "Back"}, {command, label, true}});
  }
}

// A recorded pickup waiting for review.
void pickup_sheet(Ui& ui) {
  const Studio& studio = ui.studio;
  if (const auto* line = studio.selected_line()) ui.note(line->text, false);
  ui.caption("Replace selection");
  ui.check("voice-adjust:trim", "Trim quiet edges", studio.voices.trim_edges);
  ui.same_line(16);
  ui.check("voice-adjust:level", "Match level", studio.voices.match_level);
  ui.pill("listen-preview:Pickup", "Listen", "play");
  ui.footer({{"close:voice", "Cancel"}, {"use-preview", "Replace Selection", true}});
}

}  // namespace

void voice_sheet(Ui& ui) {
  // The two generating sheets are matched by name and anything else falls through to the pickup
  // sheet. A new kind of voice sheet needs its own test above that last call.
  if (ui.studio.sheet == kGenerateMissingSheet) return batch_sheet(ui);
  if (ui.studio.sheet == kGenerateSpeechSheet) return speech_sheet(ui);
  pickup_sheet(ui);
}

void check_recording_sheet(Ui& ui) {
  const auto* line = ui.studio.selected_line();
  // Both steps may yield nothing: no line may be selected, and a line may have no active take. The
  // sheet then leaves out those parts but still draws its footer.
  const auto* take = line ? line->active() : nullptr;
  if (line) {
    ui.caption("Script");
    ui.note(line->text, false);
  }
  if (take && take->transcript) {
    std::string heard;
    for (const auto& word : take->transcript->words)
      heard += (heard.empty() ? "" : " ") + word.text;
    ui.caption("Heard");
    ui.note(heard, false);
    // The result may be absent, so each block tests it before looking inside. It is only asked for
    // when there is a transcript, which also means `line` is not null here.
    const auto check = line->read_check();
    if (check && !check->missing.empty()) {
      std::string expected;
      for (const auto& word : check->missing) expected += (expected.empty() ? "" : " ") + word;
      ui.caption("Expected words");
      ui.note(expected, false);
    }
    if (check && !check->substitutions.empty()) {
      ui.gap(4);
      ui.bold("Review words");
      for (const auto& [position, expected] : check->substitutions) {
        // The position indexes the words of the transcript, so one past its end is skipped rather
        // than read out of bounds.
        if (position >= take->transcript->words.size()) continue;
        // All three commands of the row carry the same position, so listening, correcting and
        // selecting refer to the same heard word. It counts from 0, so the third word gives
        // "review-listen:2".
        const std::string at = std::to_string(position);
        ui.icon_button("review-listen:" + at, "play");
        ui.same_line(4);
        ui.text(take->transcript->words[position].text, 13, 600);
        ui.same_line();
        ui.text("Script · " + expected, 13, 400, true);
        ui.same_line();
        ui.pill("review-correct:" + at, "Correct Text…");
        ui.same_line(4);
        ui.pill("review-edit:" + at, "Select Audio");
      }
    }
  }
  ui.footer({{"play-check", "Listen Again"}, {"close:check", "Done", true}});
}

}  // namespace quorvel_gui::view::sheet
