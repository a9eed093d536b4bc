/*
 * Draws the sheets headless and checks their texts, buttons, menus and inputs, mostly through one
 * table with a case per sheet. A sheet is opened either through `open_sheet`, which prepares its
 * state, or by assigning its name after the test has filled in the state by hand. The frame is
 * then drawn from the studio, and a click returns command names without running them, so the sheet
 * stays open until a test changes it. The last test draws the main window too, to check that an
 * open sheet keeps clicks from reaching it.
 */
#include "quorvel/gui/views/sheets.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/views/main_window.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

struct SheetsTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to use a null
    // studio.
    ASSERT_TRUE(studio);
    // The sheets about a line work on the selected one, so L1 is selected for all tests; the menu
    // test clears this again.
    studio->prefs.line = "L1";
  }
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_sheet(*studio, ui.fonts(), frame); };
  }
  // Opens `title` as the command runner would; the first field is not given the keyboard, so
  // that a click in the test reaches the buttons at once.
  void open_sheet(std::string_view title) {
    // The assertion leaves only this helper, not the test that called it, so the caller goes on
    // with whatever sheet was open. The table test therefore checks the sheet's name itself.
    ASSERT_TRUE(studio->open_sheet(title)) << title;
    for (auto& [name, input] : studio->sheet_state.inputs) input->focus = false;
    if (studio->sheet_state.text) studio->sheet_state.text->focus = false;
  }
  // Expects every one of `texts` to be shown and reports each that is missing; `title` only labels
  // the failure.
  void missing(const view::Frame& frame, const std::vector<std::string>& texts,
               std::string_view title) {
    for (const auto& text : texts) EXPECT_TRUE(frame.shows(text)) << title << ": " << text;
  }
};

TEST_F(SheetsTest, NothingIsDrawnWithoutAnOpenSheet) {
  // No sheet has been opened yet, so not even an empty card or a close button may be recorded.
  const auto frame = ui.frame(view());
  EXPECT_TRUE(frame.elements().empty());
  EXPECT_TRUE(frame.texts().empty());
}

// Every sheet: its texts as the frame recorded them, its close button, and a click on its main
// button giving exactly that button's command.
TEST_F(SheetsTest, EverySheetShowsItsTextsAndItsMainButtonRunsItsCommand) {
  // One sheet: how to open it, texts it must show, and the id of its main button, which is also
  // the one command that a click on it must give.
  struct Case {
    std::string title;
    std::function<void(SheetsTest&)> open;  // null: `open_sheet(title)`
    std::vector<std::string> texts;
    std::string main;
  };
  // Opens a sheet by name alone, so it is drawn from whatever state is already there. The title is
  // captured by value because the parameter is gone by the time the function runs.
  const auto plain = [](std::string title) {
    return [title](SheetsTest& test) { test.studio->sheet = title; };
  };
  // The titles double as the expected value of `studio->sheet` after opening, so they have to
  // match the sheet's name exactly, and not merely its heading.
  const std::vector<Case> cases{
      {"Add Line",
       nullptr,
       {"Add Line", "Character", "Notes", "Line Details", "Save Line"},
       "submit"},
      {"Edit Line",
       nullptr,
       {"Edit Line", "Move Up", "Move Down", "Archive", "Save Line"},
       "submit"},
      {"Export Script",
       nullptr,
       {"Save an editable copy of the script with stable line IDs.", "CSV", "Markdown", "JSON"},
       "script:md"},
      {"New Project", nullptr, {"Project name", "Choose Location…"}, "submit"},
      {"Import Script",
       [](SheetsTest& test) {
         // The case writes no such file, so it expects the failed preview with its advice, while
         // the import choices and the main button stay available.
         test.studio->sheet_state.script_import = ScriptImport::create(
             test.studio->store, test.script.root() / "First Light.csv", false);
         test.studio->sheet = "Import Script";
       },
       {"First Light.csv", "Merge", "Append", "Replace", "Couldn’t preview the script",
        "Check the file or use Options to match its columns.", "Options…", "Try Again"},
       "submit"},
      {"Review",
       nullptr,
       {"Play", "Scene", "Speed", "1×", "Gap (ms)",
        "Click the circle beside a script line to add it to a selection.", "Start Review"},
       "submit"},
      {kRecoverSheet,
       [](SheetsTest& test) {
         // A recovery pairs a line's id with the path of the unfinished file; the id is what
         // appears in "Unfinished take · L2".
         test.studio->recoveries = {{"L2", "takes/L2/.1.wav.tmp"}};
         test.studio->sheet = kRecoverSheet;
       },
       {"Unfinished take · L2", "Good morning.",
        "Save this recording as a new take, or move it to Trash.", "Move to Trash", "Recover Take"},
       "recover"},
      {"Shortcuts",
       nullptr,
       {"Space", "Ctrl+Z / Ctrl+Shift+Z", "Undo / redo waveform edit · undo trash", "Alt+↑ / Alt+↓",
        "Ctrl+Alt+G", "Move audio · Alt to copy"},
       "close"},
      {"Audio Setup",
       [](SheetsTest& test) {
         // The machine's devices are not asked for: a stereo default input stands in.
         test.studio->sheet_state.audio_setup.devices =
             quorvel_core::json::Value::array({{{"name", "USB Mic"},
                                                {"direction", "input"},
                                                {"channels", 2},
                                                {"default_input", true}}});
         // This sheet is opened by name, so its input is created here, as `open_sheet` is not
         // called to prepare it.
         test.studio->sheet_state.inputs["Editor app"] = new_input("");
         test.studio->sheet = "Audio Setup";
       },
       {"Devices", "Recording Format", "Input", "Channel", "Output", "Done"},
       "submit"},
      {"Correct Word",
       plain("Correct Word"),
       {"Original reading", "Word",
        "Only the transcript changes. Your audio and word timing stay the same.",
        "Save Correction"},
       "submit"},
      {"New Episode",
       plain("New Episode"),
       {"Episode title", "Host 1", "Host 2", "Agenda & outline", "Show notes", "Create Episode"},
       "submit"},
      {"Episode Notes", plain("Episode Notes"), {"Episode title", "Save"}, "submit"},
      {"Host Inputs",
       [](SheetsTest& test) {
         test.studio->podcast.input_devices = {
             {{"name", "USB Mic"}, {"direction", "input"}, {"channels", 2}}};
         // The first host's device is in the list above and the second's is not, so one case
         // covers both the normal row and the advice to connect or choose another input.
         test.studio->sheet_state.host_draft = HostDraft{{"USB Mic", "Gone"}, {1, 2}};
         test.studio->sheet = "Host Inputs";
       },
       {"Set up the two inputs before recording, or import a stereo file.", "USB Mic", "Channel",
        "Choose one channel for each host. For the tightest sync, use two channels on the same "
        "interface.",
        "Connect an input or choose another device.", "Use Inputs"},
       "submit"},
      {"Episodes",
       [](SheetsTest& test) {
         quorvel_core::episode::Episode pilot;
         pilot.id = "ep1";
         pilot.title = "Pilot";
         pilot.hosts = {"Mara", "Jon"};
         // Replaces all episodes with this one. Its id becomes the end of the command,
         // `pod-episode:ep1`, and its two hosts are joined as "Mara & Jon".
         test.studio->store.project.episodes = {pilot};
         test.studio->sheet = "Episodes";
       },
       {"Pilot", "Mara & Jon", "New Episode…", "Switch Studio"},
       "pod-episode:ep1"},
      {"Export",
       nullptr,
       {"Preset", "WAV Master", "Game MP3", "Format", "Sample rate", "Channels", "Include", "JSON",
        "CSV", "Export Audio", "Project", "Selection", "Audio Settings", "File Format",
        "Processing", "Export"},
       "submit"},
      {"Generate Missing Lines",
       plain("Generate Missing Lines"),
       {"Each completed take is saved immediately. You can stop after any line.",
        "Use saved voices for this provider when available", "Cancel", "Review Lines",
        "Generate Takes"},
       "batch-start"},
      {"Generate Speech",
       plain("Generate Speech"),
       {"New take", "Trim quiet edges", "Match level", "Listen", "Cancel", "Generate Preview"},
       "generate-preview"},
      {"Review Pickup", plain("Review Pickup"), {"Listen"}, "listen-preview:Pickup"},
      {"Check Recording",
       plain("Check Recording"),
       {"Script", "Hello world, hello.", "Heard", "hello world hello", "Listen Again", "Done"},
       "close:check"},
      {"File",
       nullptr,
       {"New Project", "Open Project", "Import Script", "Export Script", "Export",
        "Show Project Folder", "Audio Setup", "Shortcuts"},
       "open"},
      {"Line",
       plain("Line"),
       {"L1", "Edit Line", "Create Variant", "Import Audio", "Manage Takes", "Mark for Pickup",
        "Approve", "Trash and Record Again", "Move Take to Trash"},
       "Takes"},
      {"Takes",
       plain("Takes"),
       {"00:04.000", "Add Audio…", "Edit a Copy…", "Add Variant"},
       "external"},
      {"Filters",
       plain("Filters"),
       {"Status", "All", "Unrecorded", "Character", "Ava", "Cleo", "Tag",
        "Try speaker:Mara, heard:light, note:quiet or is:missing. Use quotes for phrases and a "
        "minus sign to exclude a term.",
        "Include archived lines", "Clear filters", "Done"},
       "submit"},
  };

  // Each case goes through the same steps: open, confirm the name, draw once for the texts and the
  // close button, click the main button, then reset.
  for (const auto& sheet : cases) {
    if (sheet.open) {
      sheet.open(*this);
    } else {
      open_sheet(sheet.title);
    }
    // Stops the whole test if the sheet did not open, since the checks below would otherwise run
    // against nothing or the wrong sheet.
    ASSERT_EQ(studio->sheet, sheet.title);
    const auto frame = ui.frame(view());
    missing(frame, sheet.texts, sheet.title);
    EXPECT_NE(frame.find("close"), nullptr) << sheet.title;
    // The comparison is with the full list, so a second command from the same click would fail as
    // well.
    EXPECT_EQ(ui.click(view(), sheet.main), std::vector<std::string>{sheet.main}) << sheet.title;
    // One studio serves all the cases, so the sheet and its state are cleared after each. The
    // recoveries, input devices and episodes set by some cases are not, so a new case must not
    // count on finding them untouched.
    studio->sheet.clear();
    studio->sheet_state = SheetState{};
  }
}

TEST_F(SheetsTest, TheCloseButtonRunsClose) {
  // The shortcuts sheet needs no prepared state, which makes it a simple one for checking the
  // close button.
  open_sheet("Shortcuts");
  EXPECT_EQ(ui.click(view(), "close"), std::vector<std::string>{"close"});
}

TEST_F(SheetsTest, AudiobookLineSheetsSpeakOfPassagesAndShowTheirDetails) {
  studio->prefs.mode = modes::Workspace::Audiobook;
  open_sheet("Edit Line");
  // The details are folded away by default in this test's sheets, so they are opened to bring out
  // the id, direction and notes.
  studio->sheet_state.line_details_open = true;
  auto frame = ui.frame(view());
  missing(frame,
          {"Edit Passage", "Narrator", "Chapter", "Passage Details", "Save Passage", "ID", "L1",
           "Direction", "Scene", "Take notes"},
          "Edit Passage");
  // The Dialogue wording has to be gone, not just joined by the Audiobook wording.
  EXPECT_FALSE(frame.shows("Edit Line"));
  EXPECT_FALSE(frame.shows("Line Details"));
  EXPECT_EQ(ui.click(view(), "line-details"), std::vector<std::string>{"line-details"});

  studio->prefs.mode = modes::Workspace::Dialogue;
  // L1 is archived before both sheets are opened. Adding a line must offer no archive button for
  // it, while editing it further down must offer "Unarchive".
  studio->store.project.lines[0].archived = true;
  open_sheet("Add Line");
  studio->sheet_state.line_details_open = true;
  frame = ui.frame(view());
  // A new line's id can still be typed; the editing rows are not there.
  EXPECT_NE(frame.find("input:ID"), nullptr);
  EXPECT_EQ(frame.find("archive"), nullptr);
  EXPECT_EQ(frame.find("move:up"), nullptr);
  open_sheet("Edit Line");
  EXPECT_TRUE(ui.frame(view()).shows("Unarchive"));
}

TEST_F(SheetsTest, KeysReadAsTheLinuxDesktopNamesThem) {
  open_sheet("Shortcuts");
  const auto frame = ui.frame(view());
  std::size_t plain = 0;
  for (const auto& drawn : frame.texts()) {
    // Texts that belong to a button or another element carry its id, so an empty id leaves the
    // heading and the plain rows.
    if (drawn.element.empty()) ++plain;
    for (const char* mac : {"⌘", "⌥", "⇧", "⌫", "Option"}) {
      EXPECT_EQ(drawn.text.find(mac), std::string::npos) << drawn.text;
    }
  }
  // That is 1 + 44 = 45 texts. A new shortcut row adds two, one for the keys and one for the
  // description, so the 22 has to be raised with it.
  EXPECT_EQ(plain, 1 + 2 * 22);  // the title and 22 rows of keys and what they do
}

TEST_F(SheetsTest, MenusFollowTheSelectedLineAndItsTakes) {
  // With no line selected the menu still opens and can be closed, but it offers nothing to do with
  // a line.
  studio->prefs.line.clear();
  open_sheet("Line");
  auto frame = ui.frame(view());
  EXPECT_EQ(frame.find("Edit Line"), nullptr);
  EXPECT_NE(frame.find("close"), nullptr);

  studio->prefs.line = "L1";
  auto& line = studio->store.project.lines[0];
  // This has to be a copy: `push_back` below may move the vector's storage, which would leave a
  // reference into it dangling.
  auto second = line.takes[0];
  second.id = "t900";
  line.takes.push_back(second);
  auto trashed = second;
  trashed.id = "t901";
  // The trashed take stays in the line's list, so the menu itself has to leave it out.
  trashed.trashed = true;
  line.takes.push_back(trashed);
  open_sheet("Takes");
  frame = ui.frame(view());
  // The id is read through an optional, so L1 must have an active take in the fixture's script.
  const std::string active = *line.active_take_id;
  for (const auto& id : {active, std::string("t900")}) {
    // Each take has the same three actions, with the take's id after the prefix. Two takes give
    // six buttons to find.
    for (const auto& command : {"select:", "audition:", "remove:"}) {
      EXPECT_NE(frame.find(command + id), nullptr) << command << id;
    }
  }
  EXPECT_EQ(frame.find("select:t901"), nullptr);  // a trashed take is not offered
  EXPECT_EQ(ui.click(view(), "remove:t900"), std::vector<std::string>{"remove:t900"});
}

TEST_F(SheetsTest, ChoiceChipsCarryTheirValue) {
  open_sheet("Review");
  // The part before the colon names the choice and the part after it is the value, so the command
  // needs no other state to be understood.
  EXPECT_EQ(ui.click(view(), "review-scope:Chapter"),
            std::vector<std::string>{"review-scope:Chapter"});
  EXPECT_EQ(ui.click(view(), "speed:1.5"), std::vector<std::string>{"speed:1.5"});
  // The format tab needs no devices, so none are asked for.
  studio->sheet_state.inputs["Editor app"] = new_input("");
  studio->sheet = "Audio Setup";
  // Switches the sheet from the devices tab to the recording format tab, whose heading labels the
  // failures below.
  studio->sheet_state.audio_setup.details = true;
  const auto frame = ui.frame(view());
  missing(frame,
          {"Sample rate", "Bit depth", "Channels", "Editor app",
           "Applies to new recordings in this project. Previous takes keep their original format.",
           "Enter an app name or leave blank for the default audio editor."},
          "Recording Format");
  EXPECT_EQ(ui.click(view(), "rate:96000"), std::vector<std::string>{"rate:96000"});
  open_sheet("Filters");
  ui.frame(view());
  EXPECT_EQ(ui.click(view(), "filter:character:Cleo"),
            std::vector<std::string>{"filter:character:Cleo"});
}

TEST_F(SheetsTest, InputsEditTheSheetModelInPlace) {
  open_sheet("New Project");
  const auto drawn = ui.frame(view());
  const auto* field = drawn.find("input:Project name");
  ASSERT_NE(field, nullptr);
  // Aims at the middle of the field, where a click gives it the keyboard.
  const ImVec2 at{(field->min.x + field->max.x) / 2, (field->min.y + field->max.y) / 2};
  // Pressed in one frame and released in the next, as ImGui sees a click through the change of the
  // button between frames.
  ui.frame(view(), at, true);
  ui.frame(view(), at, false);
  // ImGui queues the characters for the next frame, so they reach the field in the draw that
  // follows. The "##1" has to come back unchanged, although ImGui would hide it in a label.
  ImGui::GetIO().AddInputCharactersUTF8("Rain ##1");
  ui.frame(view(), at, false);
  EXPECT_EQ(studio->input_value("Project name"), "Rain ##1");
}

// The card is no modal popup, yet nothing behind it takes a click while it is open.
TEST_F(SheetsTest, TheMainWindowBehindTheCardTakesNoClicks) {
  const Headless::View window = [this](view::Frame& frame) {
    view::render_main_window(*studio, ui.fonts(), frame);
  };
  const auto drawn = ui.frame(window);
  // The row's position is taken before the sheet opens, while the list is certain to be in reach;
  // the same point is then clicked with the card open.
  const auto* row = drawn.find("track:3:select-row");
  ASSERT_NE(row, nullptr);
  const ImVec2 at{row->min.x + 150, row->max.y - 6};
  open_sheet("Export Script");
  std::vector<std::string> chosen;
  // Hover, press and release, with the commands of all three frames collected, so that one given
  // in any of them would be noticed.
  for (const bool pressed : {false, true, false}) {
    const auto frame = ui.frame(window, at, pressed);
    chosen.insert(chosen.end(), frame.commands().begin(), frame.commands().end());
  }
  EXPECT_TRUE(chosen.empty());
  // With this flag ImGui ignores the name and reports whether any popup is open.
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  // The card still takes clicks of its own, so the empty result above does not come from clicks
  // being lost everywhere.
  EXPECT_EQ(ui.click(window, "script:json"), std::vector<std::string>{"script:json"});
}

}  // namespace
}  // namespace quorvel_gui::testing
