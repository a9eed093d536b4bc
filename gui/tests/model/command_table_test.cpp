/*
 * Drives a studio through its text commands from prepared states and checks the returned error,
 * the state left behind and the saved project. The table test opens a new studio for each row,
 * applies the setup, passes the command to handle_command and then runs the check. The fake
 * machine outlives those studios, so its launcher and clipboard are emptied between rows. Two
 * longer tests follow one studio each: one shows what run_command does with an error, the other
 * opens a second project, which finishes only once the fake executor has run.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/commands.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using testing::FakeMachine;
using testing::StudioFixture;

struct CommandTest : StudioFixture {};

// One command in one state of the window: the error it gives ("" for none), then what it left.
struct Row {
  // Goes into SCOPED_TRACE, so a failure inside a shared helper such as selected() still tells
  // which row it came from.
  const char* name;
  // Must hold a function, because the loop calls it without a test; a row that needs no
  // preparation passes none.
  std::function<void(Studio&)> setup;
  std::string command;
  // Compared with the whole text of the error. A command that is refused with a status message
  // still succeeds, so such a row has "" here and looks at the status in its check.
  std::string error;
  // May be null when the result of the command is all there is to test.
  std::function<void(Studio&, FakeMachine&)> check;
};

void none(Studio&) {}
// Lets the captureless lambdas in the table, which are not members of the fixture, use its helper
// by a short name.
std::vector<std::string> shown(const Studio& s) {
  return StudioFixture::shown(s);
}
void selected(Studio& s, const std::string& line) {
  EXPECT_EQ(s.prefs.line, line);
}
void sheet_is(Studio& s, const std::string& sheet) {
  EXPECT_EQ(s.sheet, sheet);
}
void status_is(Studio& s, const std::string& status) {
  EXPECT_EQ(s.status, status);
}

// Builds the table by value. The lambdas take the studio and the machine as arguments and capture
// only copies of strings and flags, so no row is tied to one studio. The rows assume the project
// of the fixture: L1 to L4 are shown and L1 is selected at the start.
std::vector<Row> rows() {
  // Selects a line by writing the preference directly, then refreshes the list. The title is
  // captured by value because the returned function runs long after the argument is gone.
  const auto on = [](const std::string& line) {
    return [line](Studio& s) {
      s.prefs.line = line;
      s.refresh_lines(false);
    };
  };
  // Puts the title in place directly, without the command that would open the sheet, so whatever
  // that command does besides is not part of the starting state.
  const auto in_sheet = [](const std::string& title) {
    return [title](Studio& s) { s.sheet = title; };
  };
  // Makes a recording of L1 without going through the record command. With test set it counts as a
  // sound check, which escape may stop; without it, next is refused with kRecordFirst and home
  // does nothing.
  const auto recording = [](bool test) {
    return [test](Studio& s) {
      s.recording = Recording{"L1", std::nullopt, {}};
      s.test_recording = test;
    };
  };
  // Switches the studio by its preference, as workspace:podcast would be a command under test
  // itself. No episode is chosen, which is why search ends at New Episode.
  const auto podcast = [](Studio& s) {
    s.prefs.mode = modes::Workspace::Podcast;
    s.refresh_lines(false);
  };
  return {
      // Gate: cancelling an export is heard in every state.
      {"cancel-export while editing a row",
       [](Studio& s) {
         // Both states are set at once to show which gate comes first: the cancel reaches the
         // export although the open row editor holds back other commands, such as record in a
         // later row.
         s.export_run = ExportRun{};
         s.row_editor_open = true;
       },
       "cancel-export", "",
       [](Studio& s, FakeMachine&) { EXPECT_TRUE(s.export_run->progress->cancelled); }},
      {"cancel-export without an export", none, "cancel-export", "", nullptr},

      // Gate: the row editor keeps the keyboard.
      {"a command while editing a row", [](Studio& s) { s.row_editor_open = true; }, "record", "",
       [](Studio& s, FakeMachine&) {
         // The refusal is a status message and not an error, so handle_command succeeds here. The
         // editor has to stay open, or the text being typed would be lost.
         status_is(s, kSaveRowFirst);
         EXPECT_TRUE(s.row_editor_open);
       }},
      {"dismiss-message while editing a row",
       [](Studio& s) {
         s.row_editor_open = true;
         s.show_status("Old news");
       },
       "dismiss-message", "", [](Studio& s, FakeMachine&) { status_is(s, ""); }},
      {"escape leaves the row editor",
       [](Studio& s) {
         // The message is the one the editor's own gate leaves behind. Escape has to clear it
         // together with the editor, since it asks for a row to be saved that is no longer being
         // edited.
         s.row_editor_open = true;
         s.show_status(kSaveRowFirst);
       },
       "escape", "",
       [](Studio& s, FakeMachine&) {
         EXPECT_FALSE(s.row_editor_open);
         status_is(s, "");
       }},
      {"save-row goes to the row editor", [](Studio& s) { s.row_editor_open = true; }, "save-row",
       "No line being edited", nullptr},

      // Gates: dismiss-message, a waiting permission dialog, a recovery.
      {"dismiss-message", [](Studio& s) { s.show_status("Old news"); }, "dismiss-message", "",
       [](Studio& s, FakeMachine&) { status_is(s, ""); }},
      {"ignored while the permission dialog waits", [](Studio& s) { s.microphone = 1; }, "next", "",
       [](Studio& s, FakeMachine&) { selected(s, "L1"); }},
      {"dismiss-message while the permission dialog waits",
       [](Studio& s) {
         // Dismissing a message passes the gate that swallows next in the row before. There the
         // selection stays on L1, while next in a fresh studio goes to L2.
         s.microphone = 1;
         s.show_status("Old news");
       },
       "dismiss-message", "", [](Studio& s, FakeMachine&) { status_is(s, ""); }},
      {"ignored while a recovery runs", [](Studio& s) { s.recovering = true; }, "New Project", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, ""); }},

      // Gate: the ElevenLabs sheet.
      {"ElevenLabs sheet ignores the rest", in_sheet("ElevenLabs"), "next", "",
       [](Studio& s, FakeMachine&) { selected(s, "L1"); }},
      {"ElevenLabs sheet takes eleven", in_sheet("ElevenLabs"), "eleven:toggle", "",
       [](Studio& s, FakeMachine&) {
         // The switch is kept in a file in the support folder, outside the project, so the project
         // bytes compared after the row stay the same.
         EXPECT_EQ(testing::read_file(s.app_support / "elevenlabs"), "on");
         EXPECT_TRUE(s.elevenlabs.key_input);
       }},
      {"escape leaves the ElevenLabs sheet", in_sheet("ElevenLabs"), "escape", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, ""); }},
      {"eleven opens from Settings", in_sheet("Session"), "eleven:open", "",
       [](Studio& s, FakeMachine&) {
         // return_to stays empty although Session was open when the command came.
         sheet_is(s, "ElevenLabs");
         EXPECT_FALSE(s.elevenlabs.return_to);
       }},

      // Gates: the reader, podcast markers, episode notes.
      {"reader action outside the reader", none, "reader:faster", "",
       [](Studio& s, FakeMachine&) { EXPECT_EQ(s.prefs.wpm, 150); }},
      {"reader-slower in the reader, even while recording",
       [](Studio& s) {
         // The reader needs both the audiobook studio and the prompter; outside it a reader action
         // succeeds and leaves the speed at 150. One step is 10, so slower gives 140, and the
         // recording set here does not block it.
         s.prefs.mode = modes::Workspace::Audiobook;
         s.prefs.prompter = true;
         s.recording = Recording{"L1"};
       },
       "reader-slower", "",
       [](Studio& s, FakeMachine&) {
         EXPECT_EQ(s.prefs.wpm, 140);
         s.recording.reset();
       }},
      {"pod-marker without a two-host recording", none, "pod-marker", "", nullptr},
      {"pod-marker while both hosts record", [](Studio& s) { s.pod_capture = PodCapture{}; },
       "pod-marker", "Choose an episode", nullptr},
      {"Episode Notes closes", in_sheet("Episode Notes"), "escape", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, ""); }},
      {"Episode Notes submits", in_sheet("Episode Notes"), "submit", "Missing outline", nullptr},

      // Gate: a running capture lets only its own commands through.
      {"next while recording", recording(false), "next", kRecordFirst, nullptr},
      {"other commands ignored while recording", recording(false), "home", "",
       [](Studio& s, FakeMachine&) { selected(s, "L1"); }},
      {"track with record while recording", recording(false), "track:1:record", kRecordFirst,
       nullptr},
      {"a sound check stops before escape", recording(true), "escape", "",
       [](Studio& s, FakeMachine&) { EXPECT_FALSE(s.recording); }},

      // Gates: the guided session and the tour.
      {"guided session names", none, "sample", "Open the guided session first", nullptr},
      {"no other project during the tour", [](Studio& s) { s.tour = Tour{}; }, "open-example",
       kExitTour, nullptr},
      {"no studio switch during the tour", [](Studio& s) { s.tour = Tour{}; }, "workspace:podcast",
       kFinishGuide, nullptr},

      // Gate: leaving the Welcome and Microphone screens.
      {"done with Welcome", in_sheet("Welcome"), "done", "",
       [](Studio& s, FakeMachine&) {
         // Leaving Welcome also writes the marker file, whereas escape from the Microphone sheet
         // in the next row goes back to Welcome.
         sheet_is(s, "");
         EXPECT_EQ(testing::read_file(s.app_support / "guided-v1"), "1");
       }},
      {"Microphone opened from Welcome returns to it",
       [](Studio& s) {
         s.sheet = "Microphone";
         s.welcome.microphone_from_welcome = true;
       },
       "escape", "", [](Studio& s, FakeMachine&) { sheet_is(s, "Welcome"); }},
      {"Microphone from Welcome", in_sheet("Welcome"), "Microphone", "",
       [](Studio& s, FakeMachine&) {
         // Opening the sheet from Welcome sets the flag that the row before prepares by hand, so
         // the two rows together cover the way there and back.
         sheet_is(s, "Microphone");
         EXPECT_TRUE(s.welcome.microphone_from_welcome);
       }},
      {"setup-episode opens New Episode", in_sheet("Welcome"), "setup-episode", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, "New Episode"); }},

      // Gate: podcast redirections.
      {"archive in the podcast studio", podcast, "archive", kHostTakeOnly, nullptr},
      {"sidebar in the podcast studio", podcast, "sidebar", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, "Episodes"); }},
      {"search without an episode", podcast, "search", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, "New Episode"); }},
      {"pod commands in every studio", none, "pod-input:0:mic", "Open host inputs", nullptr},

      // Gate: the Line popover gives way.
      {"a table command closes the Line popover", in_sheet("Line"), "home", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, ""); }},

      // Selection.
      {"go to a row", none, "go:2", "", [](Studio& s, FakeMachine&) { selected(s, "L3"); }},
      {"go with no number", none, "go:two", "Not a whole number: two", nullptr},
      {"go past the end", on("L2"), "go:9", "", [](Studio& s, FakeMachine&) { selected(s, "L2"); }},
      {"end", none, "end", "", [](Studio& s, FakeMachine&) { selected(s, "L4"); }},
      {"home", on("L3"), "home", "", [](Studio& s, FakeMachine&) { selected(s, "L1"); }},
      {"prev on the first row", none, "prev", "",
       [](Studio& s, FakeMachine&) { selected(s, "L1"); }},
      {"next", none, "next", "", [](Studio& s, FakeMachine&) { selected(s, "L2"); }},
      {"missing searches on from the row after", on("L2"), "missing", "",
       [](Studio& s, FakeMachine&) { selected(s, "L4"); }},
      {"missing wraps round to the selection itself",
       [](Studio& s) {
         // Only L2 belongs to Ben, so the search for an unrecorded line has one candidate. It has
         // to come round to the selected row instead of stopping before it and reporting that
         // nothing is left.
         s.filters["character"] = "Ben";
         s.refresh_lines(false);
       },
       "missing", "", [](Studio& s, FakeMachine&) { selected(s, "L2"); }},
      {"missing with every line recorded",
       [](Studio& s) {
         // The search covers the shown lines only. L2 and L4 have no take, but this filter hides
         // them, so the command fails with kNoUnrecorded.
         s.filters["character"] = "Ava";
         s.refresh_lines(false);
       },
       "missing", kNoUnrecorded, nullptr},
      {"auto", none, "auto", "",
       [](Studio& s, FakeMachine&) { EXPECT_TRUE(s.prefs.auto_advance); }},
      {"auto-toggle", [](Studio& s) { s.prefs.auto_advance = true; }, "auto-toggle", "",
       [](Studio& s, FakeMachine&) { EXPECT_FALSE(s.prefs.auto_advance); }},

      // Row commands.
      {"track without an action", none, "track:1", kMissingTrackAction, nullptr},
      {"track with a bad row", none, "track:x:next", kUnknownLine, nullptr},
      {"track with a row that is gone", none, "track:7:next", kLineGone, nullptr},
      {"track selects the row", none, "track:2:select-row", "",
       [](Studio& s, FakeMachine&) { selected(s, "L3"); }},
      {"track runs the command on its row", none, "track:1:next", "",
       [](Studio& s, FakeMachine&) { selected(s, "L3"); }},
      {"track chooses without selecting", none, "track:1:choose", "",
       [](Studio& s, FakeMachine&) {
         // Row numbers count from 0, so track:1 means L2. Choosing leaves the selection on L1,
         // while track:1:next selects L2 first and then moves on to L3.
         selected(s, "L1");
         EXPECT_EQ(s.chosen, (std::set<std::string>{"L2"}));
       }},
      {"choose twice", [](Studio& s) { s.chosen = {"L2"}; }, "choose:L2", "",
       [](Studio& s, FakeMachine&) { EXPECT_TRUE(s.chosen.empty()); }},
      {"select-all without the waveform", none, "select-all", "",
       [](Studio& s, FakeMachine&) { EXPECT_EQ(s.chosen.size(), 4u); }},
      {"select-all in the waveform", [](Studio& s) { s.wave.open = true; }, "select-all", "",
       [](Studio& s, FakeMachine&) {
         // With the waveform open the same command marks a range of the wave, here 0 to 192000,
         // where the row before chose the 4 shown lines.
         EXPECT_EQ(s.wave.selection, (std::pair<uint64_t, uint64_t>{0, 4 * 48000}));
       }},
      {"move up from the first row", none, "move:up", "", nullptr},

      // Search and the navigator.
      {"search-next with a blank query", [](Studio& s) { s.query = "   "; }, "search-next", "",
       [](Studio& s, FakeMachine&) {
         // A query of spaces counts as no query: instead of searching, the command asks for the
         // focus in the search field and makes sure the navigator that holds it is visible.
         EXPECT_TRUE(s.window.focus_search);
         EXPECT_FALSE(s.prefs.navigator_hidden);
       }},
      {"search-next steps through heard matches",
       [](Studio& s) {
         // The text alone is just a field; search_changed() is what makes the studio act on it, as
         // it would after typing.
         s.search_text = "hello";
         s.search_changed();
       },
       "search-next", "",
       [](Studio& s, FakeMachine&) {
         // Stepping goes through the matches in what was heard before it leaves the line: match
         // becomes 1 and the selection stays on L1.
         selected(s, "L1");
         EXPECT_EQ(s.take_view.match, 1u);
       }},
      {"filter", none, "filter:character:Ben", "",
       [](Studio& s, FakeMachine&) {
         // The filter hides L1, so the selection has to move to a line that is still shown.
         EXPECT_EQ(shown(s), (std::vector<std::string>{"L2"}));
         selected(s, "L2");
       }},
      {"filter on chapter drops the scene",
       [](Studio& s) {
         // Scenes belong to a chapter. If scene a were kept when the chapter changes to Two, the
         // list could be narrowed to a scene that chapter does not have.
         s.filters = {{"chapter", "One"}, {"scene", "a"}};
       },
       "filter:chapter:Two", "",
       [](Studio& s, FakeMachine&) {
         EXPECT_EQ(s.filters, (std::map<std::string, std::string>{{"chapter", "Two"}}));
       }},
      {"filter without a key clears filters and search",
       [](Studio& s) {
         s.filters = {{"chapter", "One"}};
         s.query = s.search_text = "hello";
       },
       "filter", "",
       [](Studio& s, FakeMachine&) {
         // Without a key there is nothing to set, so the command resets: the filters and the query
         // go, and the 4 lines are shown again.
         EXPECT_TRUE(s.filters.empty());
         EXPECT_EQ(s.query, "");
         EXPECT_EQ(shown(s).size(), 4u);
       }},
      {"narrow removes the same value",
       [](Studio& s) {
         // narrow works as a switch: the value is already set, so naming it again takes the key
         // out of the filters.
         s.filters = {{"status", "recorded"}};
       },
       "narrow:status:recorded", "",
       [](Studio& s, FakeMachine&) { EXPECT_TRUE(s.filters.empty()); }},
      {"scene filters to a line's chapter and scene", none, "scene:1", "",
       [](Studio& s, FakeMachine&) { EXPECT_EQ(shown(s), (std::vector<std::string>{"L2"})); }},
      {"scene again removes both",
       [](Studio& s) {
         // These are the chapter and the scene of row 1, which is L2. As both already match,
         // scene:1 removes them; from an empty filter the same command sets them and leaves only
         // L2 shown.
         s.filters = {{"chapter", "One"}, {"scene", "b"}};
       },
       "scene:1", "", [](Studio& s, FakeMachine&) { EXPECT_TRUE(s.filters.empty()); }},
      {"scene past the end", none, "scene:40", "",
       [](Studio& s, FakeMachine&) { EXPECT_TRUE(s.filters.empty()); }},

      // View switches.
      {"larger at the largest script size", [](Studio& s) { s.prefs.script_size = 32; }, "larger",
       "", [](Studio& s, FakeMachine&) { EXPECT_EQ(s.prefs.script_size, 32.0f); }},
      {"smaller in the reading view", [](Studio& s) { s.prefs.prompter = true; }, "smaller", "",
       [](Studio& s, FakeMachine&) { EXPECT_EQ(s.prefs.font, 34.0f); }},
      {"expand raises the context", [](Studio& s) { s.prefs.context = 1; }, "expand", "",
       [](Studio& s, FakeMachine&) {
         // The context goes from 1 to 3, and focus_line has to be off as well.
         EXPECT_FALSE(s.prefs.focus_line);
         EXPECT_EQ(s.prefs.context, 3u);
       }},
      {"difference pages stay at 0 or above", none, "difference-page:prev", "",
       [](Studio& s, FakeMachine&) { EXPECT_EQ(s.difference_page, 0u); }},
      {"workspace of no studio", none, "workspace:radio", kChooseStudio, nullptr},
      {"workspace", none, "workspace:audiobook", "",
       [](Studio& s, FakeMachine&) { EXPECT_EQ(s.prefs.mode, modes::Workspace::Audiobook); }},

      // Sheets.
      {"a sheet title opens it", none, "Edit Line", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, "Edit Line"); }},
      {"edit-row in the reading view", [](Studio& s) { s.prefs.prompter = true; }, "edit-row", "",
       [](Studio& s, FakeMachine&) { sheet_is(s, "Edit Line"); }},
      {"edit-row in the script list", none, "edit-row", "",
       [](Studio& s, FakeMachine&) { EXPECT_TRUE(s.row_editor_open && s.row_form); }},
      {"Check Recording from page 0", [](Studio& s) { s.difference_page = 3; }, "Check Recording",
       "",
       [](Studio& s, FakeMachine&) {
         // Page 3 is left over from an earlier look; opening the sheet starts again at 0.
         sheet_is(s, "Check Recording");
         EXPECT_EQ(s.difference_page, 0u);
       }},
      {"escape closes the sheet and the waveform",
       [](Studio& s) {
         // One command has to undo three things. A wave selection left behind would still be there
         // when the waveform is opened again.
         s.sheet = "Shortcuts";
         s.wave.open = true;
         s.wave.selection = std::pair<uint64_t, uint64_t>{1, 2};
       },
       "close", "",
       [](Studio& s, FakeMachine&) {
         sheet_is(s, "");
         EXPECT_FALSE(s.wave.open);
         EXPECT_FALSE(s.wave.selection);
       }},
      {"an unknown command", none, "frobnicate:now", "Unknown command frobnicate", nullptr},

      // Other screens and programs.
      {"single without a take", on("L2"), "single", kRecordFirst, nullptr},
      {"the agent check", none, "codex:check", "",
       [](Studio& s, FakeMachine&) { EXPECT_EQ(s.agent.status, agents::AgentStatus::Checking); }},
      {"the table's take commands", on("L2"), "approve", "Record a take before approving", nullptr},
      {"read-only agent access", none, "agent-access:review", "",
       [](Studio& s, FakeMachine&) { EXPECT_EQ(s.agent.access, 1); }},
      {"copy the audit prompt", [](Studio& s) { s.agent.access = 1; }, "copy-agent-example", "",
       [](Studio& s, FakeMachine& m) {
         // Access 1 is what agent-access:review sets in the row before, and it selects the audit
         // wording of the prompt. Only the start of the text is compared.
         status_is(s, kPromptCopied);
         EXPECT_TRUE(m.clipboard.contents.starts_with("Use $quorvel to audit"));
       }},
      {"show the project folder", none, "folder", "",
       [](Studio& s, FakeMachine& m) {
         // The whole list is compared, so this row also fails if a second folder is opened or if a
         // path from an earlier row is still there.
         EXPECT_EQ(m.launcher.opened, (std::vector<std::filesystem::path>{s.store.root}));
       }},
      {"show the exports", none, "show-exports", "",
       [](Studio& s, FakeMachine& m) {
         EXPECT_EQ(m.launcher.opened, (std::vector<std::filesystem::path>{s.exports_dir}));
       }},
      {"open cancelled", none, "open", "", [](Studio& s, FakeMachine&) { selected(s, "L1"); }},
  };
}

TEST_F(CommandTest, EachStateAndCommand) {
  script.save();
  // Taken once, before the first studio is opened. The comparison after each row shows that no
  // command in the table, nor opening the studio, rewrites the saved project.
  const std::string bytes = script.bytes();
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    // Each row starts from a project seen for the first time, not from the state the row
    // before saved.
    std::filesystem::remove_all(script.root() / ".quorvel");
    auto studio = open();
    row.setup(*studio);
    // handle_command returns the error itself; run_command would turn it into a status message.
    auto done = studio->handle_command(row.command);
    if (row.error.empty()) {
      EXPECT_TRUE(done) << done.error().joined();
    } else {
      // Has to be an ASSERT, because done.error() below may only be read when there is an error.
      // An unexpected success therefore ends the test and the remaining rows are not run.
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().text(), row.error);
    }
    if (row.check) row.check(*studio, machine);
    EXPECT_EQ(script.bytes(), bytes);
    // The machine belongs to the fixture and lives through the loop. Without this, show the
    // exports would find the project folder of an earlier row in the list too.
    machine.launcher.opened.clear();
    machine.clipboard.contents.clear();
  }
}

// Goes through run_command, which returns nothing to the caller: the error ends up in the status,
// playback stops, unsaved changes are dropped and the focus goes back to the studio.
TEST_F(CommandTest, AFailedCommandIsShownAndTheProjectReadAgain) {
  script.save();
  const std::string bytes = script.bytes();
  auto studio = open();
  studio->playback = Playback{};
  (*studio->store.project.edit("L2"))->text = "Never saved.";
  // Leaves only recorded lines in the list, which is a simple way to make missing fail.
  studio->filters["character"] = "Ava";
  studio->refresh_lines(false);

  studio->run_command("missing");
  EXPECT_EQ(studio->status, kNoUnrecorded);
  EXPECT_FALSE(studio->playback);
  // The saved text is back, so the edit made in memory above did not survive the failure.
  EXPECT_EQ((*studio->store.project.line("L2"))->text, "Good morning.");
  EXPECT_EQ(script.bytes(), bytes);
  EXPECT_TRUE(studio->window.focus_studio);
}

TEST_F(CommandTest, OpeningAnotherProjectClearsTheSearch) {
  script.save();
  testing::ScriptProject other;
  other.project.name = "Other";
  other.project.lines.resize(1);
  other.save();
  auto studio = open();
  studio->sheet = kWelcomeSheet;
  // Opening the studio may leave this file in place, so it is removed here. Finding "1" at the end
  // then proves that opening a project from Welcome wrote it.
  std::filesystem::remove(support_folder.path() / "guided-v1");
  studio->query = studio->search_text = "hello";
  machine.dialogs.next_choice = std::optional<std::filesystem::path>(other.root());
  // Success only means that the command was accepted. The project is opened by work waiting in the
  // executor, so the checks have to come after run_all().
  ASSERT_TRUE(studio->handle_command("open"));
  machine.executor.run_all();
  EXPECT_EQ(studio->store.root, other.root());
  EXPECT_EQ(studio->query, "");
  EXPECT_EQ(studio->sheet, "");
  EXPECT_EQ(testing::read_file(support_folder.path() / "guided-v1"), "1");

  // A folder without a project is refused and the open one stays.
  testing::TempFolder empty;
  machine.dialogs.next_choice = std::optional<std::filesystem::path>(empty.path());
  // The command succeeds this time too; the refusal comes out of the executor's work and can only
  // be seen in the status.
  ASSERT_TRUE(studio->handle_command("open"));
  machine.executor.run_all();
  EXPECT_FALSE(studio->status.empty());
  EXPECT_EQ(studio->store.root, other.root());
}

}  // namespace
}  // namespace quorvel_gui
