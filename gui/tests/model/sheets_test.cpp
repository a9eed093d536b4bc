/*
 * Drives the Studio's sheets as a user would: a title opens a sheet and builds its inputs, the
 * inputs are filled, and submit acts on whatever sheet is current. One table runs through many
 * sheets and another through commands that mostly take a parameter, both with a fresh Studio for
 * each entry; the remaining tests follow single flows. File choosers and recoveries are queued on
 * a test executor, so their results show up after run_all(), not when the command returns. Refused
 * submits in the sheet table are checked against the bytes of project.json.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pulse_server.hpp"
#include "quorvel/core/json.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
using testing::StudioFixture;

struct SheetTest : StudioFixture {
  void SetUp() override {
    // Audio Setup lists the machine's devices as it opens: a private sound server has some.
    ASSERT_TRUE(sound.running());
    script.save();
    bytes = script.bytes();
    studio = open();
  }
  // Fills an input the sheet has already built. The check comes first because operator[] would add
  // an empty entry for a wrong name, which the next line would then dereference.
  void fill(const std::string& name, const std::string& value) {
    auto& inputs = studio->sheet_state.inputs;
    ASSERT_TRUE(inputs.contains(name)) << name;
    inputs[name]->text = value;
  }
  // The project as saved on disk.
  quorvel_core::Project saved() const {
    // Reads the files again instead of asking the Studio, so a change that was never committed
    // does not show. The result is a copy: keep it in a variable while using a pointer from
    // line().
    auto store = quorvel_core::Store::open(script.root());
    EXPECT_TRUE(store) << store.error().joined();
    return store ? store->project : quorvel_core::Project{};
  }
  // Answers a chooser that an earlier command has queued. The answer must be set before run_all(),
  // which runs the queued request.
  void choose(const fs::path& path) {
    machine.dialogs.next_choice = std::optional<fs::path>(path);
    machine.executor.run_all();
  }

  // Declared before studio, so the sound server is destroyed after this reference to the Studio is
  // released.
  quorvel_audio::testing::PulseServer sound;
  std::string bytes;
  std::shared_ptr<Studio> studio;
};

// One sheet: how it is opened and filled, the error of its submit ("" for none), then what it
// left. A refused submit leaves project.json as it was.
struct Row {
  const char* name;
  std::function<void(SheetTest&)> open_and_fill;
  std::string error;
  std::function<void(SheetTest&)> check;
};

// The line must be selected before the sheet opens, since the sheet's inputs are filled from it at
// that moment. It returns nothing because the ASSERT macros need a void function.
void open_title(SheetTest& t, const std::string& title, const std::string& line = "") {
  if (!line.empty()) t.studio->prefs.line = line;
  auto opened = t.studio->open_sheet(title);
  ASSERT_TRUE(opened) << opened.error().joined();
  EXPECT_EQ(t.studio->sheet, title);
}

std::vector<Row> rows() {
  return {
      {"Review stores a gap of at most 2000 ms, then starts the review",
       [](SheetTest& t) {
         // From a line without a take, so the review only says so and opens no device.
         t.studio->prefs.line = "L2";
         t.studio->prefs.scope = "Scene";
         open_title(t, "Review");
         EXPECT_EQ(t.studio->input_value("Gap (ms)"), "350");
         // Trimmed, parsed as 5000 and then cut to 2000; too large a gap is not an error.
         t.fill("Gap (ms)", " 5000 ");
       },
       "",
       [](SheetTest& t) {
         EXPECT_EQ(t.studio->prefs.gap, 2000u);
         EXPECT_EQ(t.studio->status, kNoRecordingHere);
       }},
      {"Review refuses letters in the gap",
       [](SheetTest& t) {
         open_title(t, "Review");
         t.fill("Gap (ms)", "12a");
       },
       "invalid digit found in string",
       [](SheetTest& t) {
         // 350 is the value from before the submit, so a refusal stores nothing and keeps the
         // sheet for another try.
         EXPECT_EQ(t.studio->prefs.gap, 350u);
         EXPECT_EQ(t.studio->sheet, "Review");
       }},

      {"Add Line inserts after the selected line and shows it",
       [](SheetTest& t) {
         t.studio->filters["character"] = "Ben";
         t.studio->refresh_lines(false);
         open_title(t, "Add Line", "L2");
         // Five lines are in the project, the archived one included, so the id proposed is number
         // 6.
         EXPECT_EQ(t.studio->input_value("ID"), "line_0006");
         EXPECT_EQ(t.studio->input_value("Chapter"), "One");
         EXPECT_TRUE(t.studio->sheet_state.text->focus);
         t.studio->sheet_state.text->text = "A new line.";
         // Commas and semicolons both separate tags, and blank parts are dropped, which leaves a,
         // b and c.
         t.fill("Tags", " a, ;b;; c ;");
         t.fill("Scene", "");
       },
       "",
       [](SheetTest& t) {
         const auto project = t.saved();
         ASSERT_EQ(project.lines.size(), 6u);
         const auto& line = project.lines[2];
         EXPECT_EQ(line.id, "line_0006");
         EXPECT_EQ(line.text, "A new line.");
         EXPECT_EQ(line.status, "unrecorded");
         EXPECT_EQ(line.tags, (std::vector<std::string>{"a", "b", "c"}));
         EXPECT_EQ(line.chapter, "One");
         // An emptied scene is stored as no value, while empty notes stay an empty string.
         EXPECT_FALSE(line.scene);
         EXPECT_EQ(line.extra.at("line_notes"), "");
         EXPECT_EQ(t.studio->prefs.line, "line_0006");
         // The filter set for Ben is gone, so it cannot hide the new line.
         EXPECT_TRUE(t.studio->filters.empty());
         EXPECT_EQ(t.studio->sheet, "");
       }},
      {"Add Line refuses blank text",
       [](SheetTest& t) {
         open_title(t, "Add Line", "L2");
         t.studio->sheet_state.text->text = " \n ";
       },
       "Enter some text to record", [](SheetTest& t) { EXPECT_EQ(t.studio->sheet, "Add Line"); }},
      {"Add Line with no selected line has no snapshot and adds at the end",
       [](SheetTest& t) {
         open_title(t, "Add Line", "gone");
         EXPECT_FALSE(t.studio->sheet_state.line_snapshot);
         t.studio->sheet_state.text->text = "Last words.";
       },
       "", [](SheetTest& t) { EXPECT_EQ(t.saved().lines.back().text, "Last words."); }},

      {"Edit Line saves the fields and the take notes",
       [](SheetTest& t) {
         open_title(t, "Edit Line", "L1");
         EXPECT_EQ(t.studio->input_value("Character"), "Ava");
         t.studio->sheet_state.text->text = "Hello, world.";
         t.fill("Direction", "  softly ");
         t.fill("Notes", "check the breath");
         // These go to the active take and not to the line's own notes.
         t.fill("Take notes", "best one");
         t.fill("Character", "");
       },
       "",
       [](SheetTest& t) {
         const auto project = t.saved();
         const auto* line = *project.line("L1");
         EXPECT_EQ(line->text, "Hello, world.");
         EXPECT_EQ(line->direction, "softly");
         EXPECT_EQ(line->extra.at("line_notes"), "check the breath");
         EXPECT_FALSE(line->character);
         EXPECT_EQ(line->active()->notes, "best one");
       }},
      {"Edit Line without a take has no take notes",
       [](SheetTest& t) {
         open_title(t, "Edit Line", "L2");
         // The input is left out because L2 has no take that could hold the notes.
         EXPECT_FALSE(t.studio->sheet_state.inputs.contains("Take notes"));
         t.studio->sheet_state.text->text = "Good evening.";
       },
       "", [](SheetTest& t) { EXPECT_EQ((*t.saved().line("L2"))->text, "Good evening."); }},
      {"Edit Line refuses a line changed elsewhere",
       [](SheetTest& t) {
         // The store is edited while the sheet is open, so the line no longer matches the snapshot
         // taken at opening, and the submit refuses to overwrite it.
         open_title(t, "Edit Line", "L1");
         (*t.studio->store.project.edit("L1"))->text = "Changed by the tool.";
         t.studio->sheet_state.text->text = "Mine.";
       },
       "The line changed elsewhere. Copy your changes and reopen the editor.",
       [](SheetTest& t) { EXPECT_EQ(t.studio->sheet_state.text->text, "Mine."); }},

      {"New Project refuses an empty name before any chooser",
       [](SheetTest& t) {
         // The name is left empty. It is checked before a chooser is queued, so no folder is asked
         // for in vain.
         open_title(t, "New Project");
         EXPECT_TRUE(t.studio->sheet_state.inputs.at("Project name")->focus);
       },
       "Give the project a name",
       [](SheetTest& t) { EXPECT_FALSE(t.studio->sheet_state.chooser); }},
      {"New Project creates the folder the chooser gives",
       [](SheetTest& t) {
         // Set to something other than the usual dialogue studio, to show that the new project
         // takes over the current one.
         t.studio->prefs.mode = modes::Workspace::Audiobook;
         open_title(t, "New Project");
         t.fill("Project name", "Fresh");
       },
       "",
       [](SheetTest& t) {
         // The submit before this has just queued the chooser, which is why it gave no error. The
         // project is created when choose() answers.
         const fs::path folder = t.support_folder.path() / "Fresh";
         t.choose(folder);
         EXPECT_EQ(t.studio->store.project.name, "Fresh");
         // The store keeps the resolved path, so the expected one is resolved as well in case the
         // temporary folder lies behind a link.
         EXPECT_EQ(t.studio->store.root, fs::canonical(folder));
         EXPECT_TRUE(fs::exists(folder / "project.json"));
         EXPECT_EQ(t.studio->prefs.mode, modes::Workspace::Audiobook);
         EXPECT_EQ(t.studio->sheet, "");
       }},
      {"New Project refuses a folder that holds a project",
       [](SheetTest& t) {
         open_title(t, "New Project");
         t.fill("Project name", "Again");
       },
       "",
       [](SheetTest& t) {
         t.choose(t.script.root());
         // The error comes after the submit has returned, so it reaches the user through status,
         // and the sheet stays open.
         EXPECT_EQ(t.studio->status, "Project already exists");
         EXPECT_EQ(t.studio->sheet, "New Project");
       }},

      {"Audio Setup saves a changed format",
       [](SheetTest& t) {
         open_title(t, "Audio Setup");
         t.fill("Editor app", "audacity");
         ASSERT_TRUE(t.studio->handle_command("rate:44100"));
       },
       "",
       [](SheetTest& t) {
         EXPECT_EQ(t.saved().audio.sample_rate, 44100u);
         EXPECT_EQ(t.studio->prefs.editor, "audacity");
       }},
      {"Audio Setup refuses a format it cannot record",
       [](SheetTest& t) {
         open_title(t, "Audio Setup");
         // 12 is a valid number, so the command takes it; the refusal comes when the submit checks
         // the whole format.
         ASSERT_TRUE(t.studio->handle_command("bits:12"));
       },
       "Unsupported audio settings", nullptr},

      {"Host Inputs needs its draft", [](SheetTest& t) { t.studio->sheet = "Host Inputs"; },
       "Select two inputs", nullptr},

      {"New Episode needs its outline", [](SheetTest& t) { t.studio->sheet = "New Episode"; },
       "Missing outline", nullptr},
      {"New Episode creates the episode and selects its first track",
       [](SheetTest& t) {
         // The sheet is put together by hand instead of opened; submit works from the title and
         // the state.
         t.studio->sheet = "New Episode";
         auto& state = t.studio->sheet_state;
         state.inputs["Episode"] = new_input("Pilot");
         state.inputs["Host 1"] = new_input("Ava");
         state.inputs["Host 2"] = new_input("Ben");
         state.outline = new_input("Intro");
         state.notes = new_input("");
       },
       "",
       [](SheetTest& t) {
         const auto project = t.saved();
         ASSERT_EQ(project.episodes.size(), 1u);
         EXPECT_EQ(project.episodes[0].title, "Pilot");
         EXPECT_EQ(t.studio->prefs.episode, project.episodes[0].id);
         // A track is a line id, so the episode's first track becomes the selected line.
         EXPECT_EQ(t.studio->prefs.line, project.episodes[0].tracks[0]);
       }},
      {"Episode Notes needs a current episode",
       [](SheetTest& t) {
         t.studio->sheet = "Episode Notes";
         t.studio->sheet_state.outline = new_input("");
         t.studio->sheet_state.notes = new_input("");
       },
       "Choose an episode", nullptr},

      {"Correct Word needs one word",
       [](SheetTest& t) {
         // There are two checks: one stops the sheet from opening, the other is reached by setting
         // the title directly and submitting.
         EXPECT_EQ(t.studio->open_sheet("Correct Word").error().text(), "Choose one word");
         EXPECT_EQ(t.studio->sheet, "");
         t.studio->sheet = "Correct Word";
       },
       "Select one word to correct", nullptr},

      {"Import Script previews first, then imports",
       [](SheetTest& t) {
         testing::write_file(t.support_folder.path() / "more.csv",
                             "id,text\nN1,One more.\nN2,And another.\n");
         ASSERT_TRUE(t.studio->open_sheet("Import Script", t.support_folder.path() / "more.csv"));
         EXPECT_EQ(t.studio->sheet, "Import Script");
         EXPECT_TRUE(t.studio->sheet_state.inputs.contains("Column map"));
         ASSERT_TRUE(t.studio->sheet_state.script_import->built());
         EXPECT_EQ(t.studio->sheet_state.script_import->built()->rows, 2u);
         EXPECT_EQ(t.script.bytes(), t.bytes);
       },
       "",
       [](SheetTest& t) {
         EXPECT_TRUE(t.saved().line("N2"));
         EXPECT_EQ(t.studio->status, "Imported 2 lines");
         EXPECT_EQ(t.studio->sheet, "");
         EXPECT_FALSE(t.studio->sheet_state.script_import);
       }},
      {"Sample Script opens as Import Script",
       [](SheetTest& t) {
         ASSERT_TRUE(t.studio->open_sheet("Sample Script"));
         EXPECT_EQ(t.studio->sheet, "Import Script");
         EXPECT_TRUE(t.studio->sheet_state.script_import->sample);
         // Switches to a sheet with nothing to confirm, so the submit that follows closes it and
         // does not import the sample.
         t.studio->sheet = "Shortcuts";
       },
       "", [](SheetTest& t) { EXPECT_EQ(t.studio->sheet, ""); }},

      {"Export shows the default targets and hands the export on",
       [](SheetTest& t) {
         open_title(t, "Export");
         EXPECT_EQ(t.studio->input_value("LUFS"), "-16");
         EXPECT_EQ(t.studio->input_value("Peak (dB)"), "-1");
         EXPECT_EQ(t.studio->input_value("Threshold (dB)"), "-45");
       },
       "Checking export filenames…", nullptr},
      {"Export Script writes the chosen file", [](SheetTest& t) { open_title(t, "Export Script"); },
       "",
       [](SheetTest& t) {
         // The submit from the loop is already over, so the sheet is named again before a format
         // is picked.
         t.studio->sheet = "Export Script";
         ASSERT_TRUE(t.studio->handle_command("script:csv"));
         const fs::path out = t.support_folder.path() / "script.csv";
         t.choose(out);
         EXPECT_TRUE(testing::read_file(out).starts_with("id,"));
         EXPECT_EQ(t.studio->status, "Script exported");
         EXPECT_EQ(t.studio->sheet, "");
       }},
      {"Shortcuts has nothing to confirm and closes",
       [](SheetTest& t) { open_title(t, "Shortcuts"); }, "",
       [](SheetTest& t) { EXPECT_EQ(t.studio->sheet, ""); }},
  };
}

TEST_F(SheetTest, EachSheetOpenFillAndSubmit) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    // Each row starts from the saved script, whatever the row before changed.
    fs::remove_all(script.root());
    fs::create_directories(script.root());
    script.save();
    bytes = script.bytes();
    studio = open();
    // An ASSERT that fails inside this function returns from it alone, and the loop goes on to the
    // submit.
    row.open_and_fill(*this);
    auto done = studio->handle_command("submit");
    if (row.error.empty()) {
      EXPECT_TRUE(done) << done.error().joined();
    } else {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().text(), row.error);
      // bytes was taken after the save above, so this shows that the refusal wrote nothing.
      EXPECT_EQ(script.bytes(), bytes);
    }
    if (row.check) row.check(*this);
  }
}

// Parameter commands: the argument, the error ("" for none), then what they left.
TEST_F(SheetTest, ParameterCommandsParseStrictlyAndClamp) {
  struct Case {
    std::string command;
    std::string error;
    std::function<void(Studio&)> check;
  };
  // Integers allow digits alone, so a sign or a space is refused. 4294967296 is 2^32 and 65536 is
  // 2^16, one past the largest value of a 32-bit and a 16-bit field. Speed has to be a finite
  // number without a minus sign. Values that parse but are out of range are clamped: speed 5
  // becomes 2, context 0 and 9 become 1 and 7, channel 999 becomes 256.
  const std::vector<Case> cases{
      {"bitrate:320", "", [](Studio& s) { EXPECT_EQ(s.export_settings.bitrate_kbps, 320u); }},
      {"bitrate:", "cannot parse integer from empty string", nullptr},
      {"bitrate:+5", "invalid digit found in string", nullptr},
      {"bitrate: 5", "invalid digit found in string", nullptr},
      {"bitrate:4294967296", "number too large to fit in target type", nullptr},
      {"ebits:65536", "number too large to fit in target type", nullptr},
      {"vbr:V0", "", [](Studio& s) { EXPECT_EQ(s.export_settings.vbr, 0u); }},
      {"vbr:CBR", "", [](Studio& s) { EXPECT_FALSE(s.export_settings.vbr); }},
      {"id3", "", [](Studio& s) { EXPECT_FALSE(s.export_settings.id3); }},
      {"preview-page:back", "",
       [](Studio& s) { EXPECT_EQ(s.sheet_state.export_draft.preview_page, 0u); }},
      {"preset:wav-master", "", [](Studio& s) { EXPECT_EQ(s.sheet, "Export"); }},
      {"preset:nope", "Unknown preset", nullptr},
      {"speed:1.5", "", [](Studio& s) { EXPECT_EQ(s.prefs.speed, 1.5f); }},
      {"speed:5", "", [](Studio& s) { EXPECT_EQ(s.prefs.speed, 2.0f); }},
      {"speed:", "cannot parse float from empty string", nullptr},
      {"speed:nan", "invalid float literal", nullptr},
      {"speed:inf", "invalid float literal", nullptr},
      {"speed:-1", "invalid float literal", nullptr},
      {"speed:1e999", "invalid float literal", nullptr},
      {"speed:1.5 ", "invalid float literal", nullptr},
      {"context:0", "", [](Studio& s) { EXPECT_EQ(s.prefs.context, 1u); }},
      {"context:9", "", [](Studio& s) { EXPECT_EQ(s.prefs.context, 7u); }},
      {"channel:999", "", [](Studio& s) { EXPECT_EQ(s.sheet_state.audio_setup.channel, 256u); }},
      {"channel:-1", "invalid digit found in string", nullptr},
      {"device-menu:input", "",
       [](Studio& s) { EXPECT_EQ(s.sheet_state.audio_setup.device_menu, "input"); }},
      {"setup-tab:details", "", [](Studio& s) { EXPECT_TRUE(s.sheet_state.audio_setup.details); }},
      {"archived", "",
       [](Studio& s) {
         EXPECT_TRUE(s.prefs.show_archived);
         EXPECT_EQ(StudioFixture::shown(s).size(), 5u);
       }},
      {"line-details", "", [](Studio& s) { EXPECT_TRUE(s.sheet_state.line_details_open); }},
      {"mode:merge", "Choose a script", nullptr},
      {"import-page:2", "Choose a script", nullptr},
      {"frobnicate", "Unknown command frobnicate", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    studio = open();
    ASSERT_TRUE(studio->open_sheet("Export"));
    auto done = studio->handle_command(c.command);
    if (c.error.empty()) {
      EXPECT_TRUE(done) << done.error().joined();
    } else {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().text(), c.error);
    }
    if (c.check) c.check(*studio);
  }
}

TEST_F(SheetTest, ChoosingAMonoInputResetsTheChannel) {
  ASSERT_TRUE(studio->open_sheet("Audio Setup"));
  auto& draft = studio->sheet_state.audio_setup;
  // Replaces the machine's devices by two with known channel counts of 1 and 2.
  draft.inputs = {{"Mono", 1}, {"Stereo", 2}};
  draft.device_menu = "input";
  ASSERT_TRUE(studio->handle_command("channel:2"));
  ASSERT_TRUE(studio->handle_command("input:Stereo"));
  EXPECT_EQ(draft.channel, 2u);
  // Channel 2 was within the stereo input but is beyond the mono one, so it goes back to 1.
  ASSERT_TRUE(studio->handle_command("input:Mono"));
  EXPECT_EQ(draft.channel, 1u);
  EXPECT_EQ(draft.device_menu, "");
}

TEST_F(SheetTest, InputsAreTrimmedAndMissingOnesEmpty) {
  ASSERT_TRUE(studio->open_sheet("New Project"));
  studio->sheet_state.inputs.at("Project name")->text = "  Spaced out \t";
  EXPECT_EQ(studio->input_value("Project name"), "Spaced out");
  EXPECT_EQ(studio->input_value("No such field"), "");
  // sheet_input tells a missing input from an empty one, which input_value does not.
  EXPECT_EQ(studio->sheet_input("No such field"), nullptr);
  // Every opening starts from fresh inputs.
  ASSERT_TRUE(studio->open_sheet("New Project"));
  EXPECT_EQ(studio->input_value("Project name"), "");
}

TEST_F(SheetTest, RecoveriesAreRepairedOrDiscardedAndTheLastClosesTheSheet) {
  for (const char* name : {".1.wav.tmp", ".2.wav.tmp"}) {
    // Files with such names under takes are picked up as recoveries when the project is opened,
    // hence the reopening below.
    testing::write_file(script.root() / "takes" / "L2" / name, testing::silent_wav(4800));
  }
  studio = open();
  ASSERT_EQ(studio->sheet, kRecoverSheet);
  ASSERT_EQ(studio->recoveries.size(), 2u);
  // Noted before the repair: recover takes the other entry, so this one is left for the discard.
  const std::string discarded = fs::path(studio->recoveries.front().path).filename().string();

  // The newest entry is repaired into a take in the background; commands wait meanwhile.
  ASSERT_TRUE(studio->handle_command("recover"));
  EXPECT_TRUE(studio->recovering);
  // Reports success but does nothing while the repair is running, so both entries are still
  // listed.
  ASSERT_TRUE(studio->handle_command("discard"));
  EXPECT_EQ(studio->recoveries.size(), 2u);
  machine.executor.run_all();
  EXPECT_FALSE(studio->recovering);
  EXPECT_EQ(studio->recoveries.size(), 1u);
  EXPECT_EQ(studio->sheet, kRecoverSheet);
  EXPECT_EQ((*saved().line("L2"))->takes.size(), 1u);

  // Taken after the repair, which itself writes the new take to the project. The discard moves a
  // file and leaves the project alone.
  const std::string after_recovery = script.bytes();
  ASSERT_TRUE(studio->handle_command("discard"));
  EXPECT_EQ(studio->sheet, "");
  EXPECT_TRUE(fs::exists(script.root() / "trash" / "L2" / discarded));
  EXPECT_EQ(script.bytes(), after_recovery);
}

TEST(ImportButtonLabel, FollowsTheOptionsThePreviewAndItsWarnings) {
  using script_import::ImportMode;
  struct Case {
    bool options;
    bool preview;
    ImportMode mode;
    bool warnings;
    std::string label;
  };
  // Open options come first, then a missing preview, and after that the mode and the warnings
  // decide together.
  const std::vector<Case> cases{
      {true, true, ImportMode::Merge, false, "Preview"},
      {false, false, ImportMode::Merge, false, "Try Again"},
      {false, true, ImportMode::Merge, false, "Import"},
      {false, true, ImportMode::Append, true, "Fix & Import"},
      {false, true, ImportMode::Replace, false, "Replace Script"},
      {false, true, ImportMode::Replace, true, "Fix & Replace"},
  };
  for (const auto& row : cases) {
    ScriptImport import;
    import.editing_options = row.options;
    import.mode = row.mode;
    if (row.preview) import.preview = script_import::Preview{};
    if (row.warnings) {
      // std::get throws unless a preview is held, so a case with warnings must set preview too.
      std::get<script_import::Preview>(import.preview).warnings.push_back({1, "id", "a", "a_2"});
    }
    EXPECT_EQ(import.button_label(), row.label) << row.label;
  }
}

TEST_F(SheetTest, ImportScriptWithoutAFileAsksForOne) {
  testing::write_file(support_folder.path() / "s.csv", "id,text\nN1,One.\n");
  // No file is given, so a chooser is queued and the sheet stays closed until it answers.
  ASSERT_TRUE(studio->handle_command("Import Script"));
  EXPECT_EQ(studio->sheet, "");
  choose(support_folder.path() / "s.csv");
  EXPECT_EQ(studio->sheet, "Import Script");
  EXPECT_EQ(studio->sheet_state.script_import->file, support_folder.path() / "s.csv");

  // A cancelled chooser opens nothing.
  studio->sheet.clear();
  ASSERT_TRUE(studio->handle_command("Import Script"));
  // An empty optional is a cancelled chooser. An error in its place means that no chooser could be
  // run, as in the next test.
  machine.dialogs.next_choice = std::optional<fs::path>();
  machine.executor.run_all();
  EXPECT_EQ(studio->sheet, "");
  EXPECT_FALSE(studio->sheet_state.chooser);
}

TEST_F(SheetTest, WithoutAChooserProgramThePathIsTyped) {
  ASSERT_TRUE(studio->open_sheet("New Project"));
  studio->sheet_state.inputs.at("Project name")->text = "Typed";
  ASSERT_TRUE(studio->handle_command("submit"));
  machine.dialogs.next_choice = quorvel_core::fail("No file chooser is available");
  machine.executor.run_all();
  ASSERT_TRUE(studio->sheet_state.chooser);
  ASSERT_TRUE(studio->sheet_state.chooser->typing);
  EXPECT_EQ(studio->sheet_state.chooser->path->text, "Typed");
  // Other commands wait while the path is asked for.
  ASSERT_TRUE(studio->handle_command("sidebar"));
  // The command succeeds without effect, as the navigator is still hidden.
  EXPECT_TRUE(studio->prefs.navigator_hidden);
  studio->sheet_state.chooser->path->text = (support_folder.path() / "Typed").string();
  // While a path is being typed, submit confirms the path and not the sheet's form again.
  ASSERT_TRUE(studio->handle_command("submit"));
  EXPECT_EQ(studio->store.project.name, "Typed");
  EXPECT_FALSE(studio->sheet_state.chooser);
}

TEST_F(SheetTest, EscapeClosesAudioSetupEvenWhenTheProjectCannotBeRead) {
  ASSERT_TRUE(studio->open_sheet("Audio Setup"));
  // Closing the sheet meets a project it cannot read. The error goes to status, and the sheet
  // closes all the same.
  testing::write_file(script.root() / "project.json", "{ not json");
  studio->run_command("escape");
  EXPECT_EQ(studio->sheet, "");
  EXPECT_FALSE(studio->status.empty());
}

TEST_F(SheetTest, AudioSetupThatLostItsInputsIsBuiltAgainAfterAnError) {
  ASSERT_TRUE(studio->open_sheet("Audio Setup"));
  // The refused command leaves its error in status and the sheet's inputs are built again, so the
  // sheet does not stay without fields.
  studio->sheet_state.inputs.clear();
  studio->run_command("bits:x");
  EXPECT_EQ(studio->status, "invalid digit found in string");
  EXPECT_TRUE(studio->sheet_state.inputs.contains("Editor app"));
  EXPECT_EQ(studio->sheet, "Audio Setup");
}

TEST_F(SheetTest, MicrophoneFromWelcomeRemembersIt) {
  // The flag depends on which sheet was open before, so Welcome has to be the current one when
  // Microphone opens.
  studio->sheet = kWelcomeSheet;
  machine.microphone.state = 2;
  ASSERT_TRUE(studio->open_sheet("Microphone"));
  EXPECT_TRUE(studio->welcome.microphone_from_welcome);
  EXPECT_EQ(studio->microphone, 3);
}

}  // namespace
}  // namespace quorvel_gui
