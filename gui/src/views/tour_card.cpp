/*
 * Turns the state of the guided tour into a card and lays that card out as a row. tour_card
 * decides what to show: nothing without a tour, one fixed card while a take records, and otherwise
 * the card step_card chooses from the step, the selection, the transcript and the project's mode.
 * tour_card_row works from that card alone, with the words first and the buttons after them, so
 * the tour's rules stay apart from its layout. The buttons carry command strings; nothing here
 * advances the step or changes the studio.
 */
#include "quorvel/gui/views/tour_card.hpp"

#include <cstdio>

#include "quorvel/gui/views/main_window.hpp"
#include "quorvel/gui/views/palette.hpp"

namespace quorvel_gui::view {

namespace {

// Lets one braced pair in a set call supply both texts. The pointers refer to string literals,
// which live as long as the program.
struct Words {
  const char* title;
  const char* text;
};

// The step's card while no take records. `selection` and `words` choose between the two cards
// a step has (before and after the user selected audio, or before words are heard).
TourCard step_card(const Studio& studio, const Tour& tour) {
  const bool book = studio.prefs.mode == modes::Workspace::Audiobook;
  const bool selection = studio.wave.selection.has_value();
  auto take = studio.active_take();
  // False both without an active take and with a take that has no transcript yet; the first test
  // keeps the second from dereferencing an empty value.
  const bool heard = take && (*take)->transcript.has_value();
  TourCard card;
  // Fills the card above through a reference, so a case needs one call and a break. Steps with a
  // single button leave out the last argument and get an empty list.
  const auto set = [&card](Words words, TourAction primary, std::vector<TourAction> others = {}) {
    card.title = words.title;
    card.text = words.text;
    card.primary = std::move(primary);
    card.actions = std::move(others);
  };
  // The step is used as stored, without the clamp tour_card applies for its counter, so a number
  // past the last case lands in default.
  switch (tour.step) {
    case 0:
      set({"Bring in your script",
           "Choose the sample CSV or your own CSV, Markdown or JSON file. Review the lines and "
           "click Import."},
          {"sample", "Try Sample CSV"}, {{"Import Script:tour", "Import Script…"}});
      break;
    case 1:
      set({"Make a test recording",
           "Press Space, allow microphone access and read the first line. Press Space again to "
           "save. You can also try a system voice."},
          {"record", "Record"}, {{"Generate:guide", "Use a Voice…"}});
      break;
    case 2:
      set({"Listen to your take",
           "Press P to listen. Press P again to stop. A new recording keeps this take available "
           "in the Takes menu."},
          {"play", "Play"});
      break;
    case 3:
      // The transcript is tested before the selection: a selected range on a take without a
      // transcript still gets the Transcribe card. With a transcript the user is led to pick a
      // word, then to listen, and that last button reads "Stop" during playback.
      if (!heard) {
        set({"Match words to audio",
             "On-device speech can time the words on this computer. Use the transcript controls "
             "below, or skip to edit the waveform directly."},
            {"transcribe", "Transcribe"});
      } else if (!selection) {
        set({"Edit by word",
             "Click a word below the waveform to select its audio. Shift-click another word to "
             "extend the selection."},
            {"guide-word", "Select a Word"});
      } else {
        set({"Listen to the selection",
             "Click Listen to hear just those words. Use Record Over or Replace with Voice to try "
             "a pickup in context."},
            {"listen-selection:guide", studio.playback ? "Stop" : "Listen"});
      }
      break;
    case 4:
      // Without a selection the suggestion is the main button. Once something is selected, Trim
      // takes that place and the suggestion moves to the secondary actions.
      if (!selection) {
        set({"Trim the edges",
             "Drag across the waveform to select what to keep, or let the studio find the quiet "
             "edges first."},
            {"guide-trim", "Suggest Trim"});
      } else {
        set({"Keep the selection",
             "Listen to the highlighted part or drag to adjust it. Trim removes the audio outside "
             "it. Press Ctrl+Z to undo."},
            {"trim", "Trim"}, {{"guide-trim", "Suggest Trim"}});
      }
      break;
    case 5:
      // Follows the same pattern as the trim step, with Cut as the main button once a range is
      // selected.
      if (!selection) {
        set({"Try a cut",
             "Select a pause or a word, or preview a suggestion. This time you’ll remove the "
             "highlighted audio."},
            {"guide-pause", "Suggest Cut"});
      } else {
        set({"Remove the selection",
             "Click Cut to remove just the highlighted sound. Drag the clipboard handle to another "
             "line to reuse it. Press Ctrl+Z to undo."},
            {"cut", "Cut"}, {{"guide-pause", "Suggest Cut"}});
      }
      break;
    case 6:
      // The mode changes just the wording here; both cards send the same command. The next step
      // works the same way.
      if (book) {
        set({"Add a passage",
             "Type a new paragraph. Save Passage inserts it after this one in the same chapter."},
            {"new-row:guide", "New Passage"});
      } else {
        set({"Add a line",
             "Click Add Line, type a short sentence and press Return. The new line goes below "
             "your selection."},
            {"new-row:guide", "Add Line"});
      }
      break;
    case 7:
      if (book) {
        set({"Edit your passage",
             "Use the pencil to revise the paragraph and add a note about delivery."},
            {"edit-row", "Edit Passage"});
      } else {
        set({"Change the script",
             "Click the pencil. Revise the text and add a performance note, then save."},
            {"edit-row", "Edit Line"});
      }
      break;
    case 8:
      set({"Remove a line",
           "Click the trash icon on your new line. Its takes stay in the archive. Press Ctrl+Z to "
           "restore it."},
          {"archive", "Archive Line"});
      break;
    case 9:
      set({"Export your session",
           "Use the download arrow for a single take or export all recorded lines to the "
           "project’s exports folder. Filenames use the file stem or line ID."},
          {"export-all", "Export All"});
      break;
    // Copying the prompt is a secondary action until the skill is installed and the main one
    // afterwards.
    case 10:
      // The optional agent step: install the skill, then copy the example prompt.
      if (!tour.skill_installed) {
        set({"Write a scene with Codex",
             "Install the Quorvel skill in ~/.agents/skills. Ask Codex to use $quorvel to write "
             "an importable CSV."},
            {"install-skill", "Install Skill"}, {{"copy-example", "Copy Prompt"}});
      } else {
        set({"Write a scene with Codex",
             "Copy this example into a new Codex chat to generate pier.csv. Import the resulting "
             "file from the project menu."},
            {"copy-example", "Copy Prompt"});
      }
      break;
    // Catches any step without a case of its own, so 11 and anything above it show the closing
    // card.
    default:
      set({"Your studio is ready",
           "Practice files stay separate. Return to your project and choose Help → Connect Agent "
           "to give an agent access."},
          {"practice-folder", "Show Files"});
      break;
  }
  return card;
}

}  // namespace

std::optional<TourCard> tour_card(const Studio& studio) {
  if (!studio.tour) return std::nullopt;
  const Tour& tour = *studio.tour;
  // Holds the step at the finished value, so the counter stops rising and the last flag stays set
  // if the stored step goes further.
  const int step = std::min<int>(tour.step, kTourFinished);
  char counter[16];
  // The step counts from zero and the counter from one: step 0 prints "01" and step 9 prints "10"
  // before the slash. The braces make the total an int, as %d requires.
  std::snprintf(counter, sizeof counter, "%02d / %d", step + 1, int{kTourSteps});
  // Checked before the step, so a recording shows this card whatever the step is. No primary
  // action, skip or last flag is set on it here.
  if (studio.recording) {
    TourCard card;
    card.counter = counter;
    card.title = "Read the highlighted line";
    card.text =
        "Read aloud. Press Return to start the next line without stopping, or Space to save this "
        "take.";
    card.recording = true;
    return card;
  }
  TourCard card = step_card(studio, tour);
  // Step 10 is optional and shows that in place of a number. Both arms are std::string so that the
  // conditional has one type.
  card.counter = step == 10 ? std::string("Optional · Write with Codex") : std::string(counter);
  // The first card and the closing card offer no Skip; steps 1 up to the one before the finish do.
  card.skip = step > 0 && step < kTourFinished;
  card.last = step == kTourFinished;
  return card;
}

std::optional<Node> tour_card_row(const Kit& kit, const Studio& studio, float width) {
  auto card = tour_card(studio);
  // No card means no row, and the empty result is passed on so that the caller can leave the space
  // out.
  if (!card) return std::nullopt;
  const bool dark = kit.palette.dark();
  Node bar = row(step(4));
  bar.width(width).padding(step(5), step(3)).fill(dark ? 0x2C3E5A : 0xE4F1FF);

  Node& words = bar.add(column(step(1)));
  // Growing from a minimum of 0 gives the words the width the buttons leave, and the text wraps
  // inside it.
  words.grow().min_width(0);
  words.add(text(kit, card->counter, 12, 500, kit.palette.accent()));
  words.add(text(kit, card->title, 15, 700));
  words.add(text(kit, card->text, 13, 400, dark ? 0xC0C1C6 : 0x585961)).wrapped(18);

  Node& actions = bar.add(row(step(2)));
  // Returning here keeps Skip and Exit Tour away during a recording, which leaves saving the take
  // as the one choice in the row.
  if (card->recording) {
    actions.add(primary_button(kit, "record", "Stop & Save"));
    return bar;
  }
  for (const auto& action : card->actions) {
    actions.add(pill_button(kit, action.command, action.label));
  }
  if (card->primary) {
    // The suffix marks the press as coming from the tour's main button: "trim" is sent as
    // "trim:tour-action" and "new-row:guide" as "new-row:guide:tour-action". Secondary actions
    // above send their command unchanged.
    actions.add(primary_button(kit, card->primary->command + ":tour-action", card->primary->label));
  }
  if (card->skip) {
    Node skip = button(kit, "skip-step");
    skip.height(30).padding(step(2), 0);
    skip.add(text(kit, "Skip", 13, 500, kit.palette.secondary()));
    actions.add(std::move(skip));
  }
  // Finish and Exit Tour are one button with one command; just the caption depends on the step.
  Node end = button(kit, "end-guide");
  end.height(30).padding(step(2), 0);
  end.add(text(kit, card->last ? "Finish" : "Exit Tour", 13, 500, kit.palette.secondary()));
  actions.add(std::move(end));
  return bar;
}

}  // namespace quorvel_gui::view
