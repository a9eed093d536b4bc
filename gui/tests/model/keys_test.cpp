/*
 * Checks how a key press becomes a command, first by lookup and then in full. The table test
 * passes a Studio, a key and a typing flag to key_command and compares the returned command name.
 * The later tests go through press_key, where bindings come before that key map, the effect lands
 * in the Studio, and the result says whether the key was taken and which application call is due.
 * Small setup functions put an opened Studio into one state and can be chained with both(). Each
 * test calls script.save() before open().
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/keys.hpp"
#include "quorvel/gui/model/menus.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using modes::Workspace;

// "ctrl-shift-e", "alt-down", "j": the key last, the modifiers before it.
KeyPress press(std::string_view text, bool repeat = false) {
  // The text cannot say that a key is being held down, so repeat travels beside it as its own
  // flag. A last character that is itself a dash is still the key: "ctrl--" is Ctrl with minus,
  // which the table expects to give "smaller".
  const Keystroke keystroke = parse_keystroke(text);
  return KeyPress{keystroke.key, keystroke.mods, repeat};
}
// Builds the press that keyboard auto-repeat sends while a key stays down; the first press of the
// same key comes from press().
KeyPress held(std::string_view text) {
  return press(text, true);
}

using Setup = std::function<void(Studio&)>;

// Leaves the Studio as open() made it, which gives the baseline that the other states are compared
// with.
void idle(Studio&) {}
// Returns a setup rather than being one, because the title varies from row to row. The title is
// captured by value, since the setup runs long after this call has returned.
Setup sheet(std::string title) {
  return [title](Studio& studio) { studio.sheet = title; };
}
// The second field, which the quit test fills with a Capture, stays empty. A recording without a
// capture is already enough to change what the keys give: Delete becomes "abort" and held Down
// gives nothing.
void recording(Studio& studio) {
  studio.recording = Recording{"L1", std::nullopt};
}
// Sets the flag on top of a running recording, so the quit row is tried with both in place.
void test_recording(Studio& studio) {
  recording(studio);
  studio.test_recording = true;
}
// Differs from recording() only in the pickup target, and that alone changes Enter: "next" in a
// plain recording, "record" here.
void record_over(Studio& studio) {
  studio.recording = Recording{"L1", std::nullopt, {}, PickupTarget{"L1", "t1", {0, 48000}}};
}
// Leaves studio.recording unset. The rows using this state show that a pod capture alone also
// counts as recording: Backspace gives "abort" and held J is dropped.
void two_hosts(Studio& studio) {
  studio.pod_capture = PodCapture{};
}
void row_editor(Studio& studio) {
  studio.row_editor_open = true;
}
// What this flag leads to depends on the mode. In dialogue it gives the state the rows call the
// tracks view, where Enter and Delete do nothing; in the audiobook it gives the reader, where S
// answers "reader:toggle".
void prompter(Studio& studio) {
  studio.prefs.prompter = true;
}
void audiobook(Studio& studio) {
  studio.prefs.mode = Workspace::Audiobook;
}
// The two calls write different fields, so their order does not matter.
void audiobook_reader(Studio& studio) {
  audiobook(studio);
  prompter(studio);
}
void podcast(Studio& studio) {
  studio.prefs.mode = Workspace::Podcast;
}
// Opens the wave as well as selecting in it, so it differs from wave_open() by the selection
// alone. That selection decides between "delete" and no command for the Delete key.
void wave_selection(Studio& studio) {
  studio.wave.open = true;
  studio.wave.selection = std::pair<uint64_t, uint64_t>{0, 100};
}
void wave_open(Studio& studio) {
  studio.wave.open = true;
}
// With this value the Microphone sheet answers both Enter and Ctrl+Enter with "done". Without it,
// plain Enter gives nothing and Ctrl+Enter gives "submit".
void granted(Studio& studio) {
  studio.microphone = 2;
}
// A query that is not empty turns Enter in a text input from "close" into "search-finish".
void searched(Studio& studio) {
  studio.query = "hello";
}
// The selected line holds t001 (trashed), t002, t003 and t004.
void four_takes(Studio& studio) {
  // A reference, so the takes below are changed in the Studio itself and not in a copy.
  auto& line = studio.store.project.lines[0];
  // Takes that the line already has must go first, or the number keys would count them along with
  // the four added here.
  line.takes.clear();
  for (const char* id : {"t001", "t002", "t003", "t004"}) {
    auto& take = quorvel_core::test_support::record(line, id);
    // The comparison is evaluated before the assignment, so just t001 is trashed. Number keys
    // count the takes that are left: 1 is t002, 3 is t004, and 4 finds nothing.
    take.trashed = take.id == "t001";
  }
  // The number keys work on the selected line, so the line given the takes must also be the
  // selected one.
  studio.prefs.line = line.id;
}
// Runs the setups in the order given, so the second wins if both write the same field. Both are
// copied into the result, which can therefore outlive the arguments.
Setup both(Setup first, Setup second) {
  return [first, second](Studio& studio) {
    first(studio);
    second(studio);
  };
}

// One row of the table: the state to build, the key, whether a text input has the keyboard, and
// the expected command. An empty command means that the key map leaves the key alone. The first
// field is used just for the failure message.
struct Case {
  const char* what;
  Setup setup;
  KeyPress key;
  bool typing;
  std::optional<std::string> command;
};

using Keys = StudioFixture;

// Many rows come in pairs that differ in one part, so a failure points at the rule that broke:
// Ctrl+Z gives "undo" when idle but nothing while typing. When a guard in key_command changes,
// look for the row on its other side as well, because several guards can drop the same key.
TEST_F(Keys, EachStateAndKeyGivesItsCommandOrNothing) {
  // Converts to an empty optional in each row where it stands, which keeps "no command" readable
  // in the table.
  const std::nullopt_t nothing = std::nullopt;
  const std::vector<Case> cases{
      // A held key: only the line steps, and only while nothing records.
      {"held J steps", idle, held("j"), false, "next"},
      {"held K steps", idle, held("k"), false, "prev"},
      {"held Up steps", idle, held("up"), false, "prev"},
      {"held Down steps", idle, held("down"), false, "next"},
      {"X trashes", idle, press("x"), false, "trash"},
      {"held X trashes once", idle, held("x"), false, nothing},
      {"held Space", idle, held("space"), false, nothing},
      {"held Down while recording", recording, held("down"), false, nothing},
      {"held J during two hosts", two_hosts, held("j"), false, nothing},
      // Quit, whatever is open.
      {"Ctrl+Q", idle, press("ctrl-q"), false, "quit"},
      {"Super+Q", idle, press("cmd-q"), false, "quit"},
      {"Ctrl+Q on a sheet", sheet("Export"), press("ctrl-q"), true, "quit"},
      {"Ctrl+Q in the row editor", row_editor, press("ctrl-q"), true, "quit"},
      {"Ctrl+Q in a test recording", test_recording, press("ctrl-q"), false, "quit"},
      // Other Ctrl keys stay with a sheet or the row editor.
      {"Ctrl+A on a sheet", sheet("Export"), press("ctrl-a"), false, nothing},
      {"Ctrl+Z in the row editor", row_editor, press("ctrl-z"), true, nothing},
      // The row editor.
      {"row editor Escape", row_editor, press("escape"), true, "cancel-row"},
      {"row editor Enter", row_editor, press("enter"), true, "save-row"},
      {"row editor J", row_editor, press("j"), true, nothing},
      {"row editor Space", row_editor, press("space"), false, nothing},
      // Escape.
      {"Escape", idle, press("escape"), false, "escape"},
      {"Escape on a sheet", sheet("Export"), press("escape"), true, "escape"},
      {"Escape while typing", idle, press("escape"), true, "escape"},
      // Enter on each kind of sheet.
      {"ElevenLabs Enter", sheet("ElevenLabs"), press("enter"), true, "eleven:save"},
      {"ElevenLabs Ctrl+Enter", sheet("ElevenLabs"), press("ctrl-enter"), true, "eleven:save"},
      {"Microphone Enter before access", sheet("Microphone"), press("enter"), false, nothing},
      {"Microphone Ctrl+Enter before access", sheet("Microphone"), press("ctrl-enter"), false,
       "submit"},
      {"Microphone Enter granted", both(sheet("Microphone"), granted), press("enter"), false,
       "done"},
      {"Microphone Ctrl+Enter granted", both(sheet("Microphone"), granted), press("ctrl-enter"),
       false, "done"},
      {"Welcome Enter", sheet("Welcome"), press("enter"), false, "practice"},
      {"Welcome Ctrl+Enter", sheet("Welcome"), press("ctrl-enter"), false, "practice"},
      {"Welcome Enter in podcast", both(sheet("Welcome"), podcast), press("enter"), false,
       "setup-episode"},
      {"Correct Word Enter", sheet("Correct Word"), press("enter"), true, "submit"},
      {"Correct Word Ctrl+Enter", sheet("Correct Word"), press("ctrl-enter"), true, "submit"},
      {"Review Pickup Enter", sheet("Review Pickup"), press("enter"), false, nothing},
      {"Generate Missing Ctrl+Enter", sheet("Generate Missing Lines"), press("ctrl-enter"), false,
       nothing},
      {"Generate Speech Enter", sheet("Generate Speech"), press("enter"), false, nothing},
      {"other sheet Enter", sheet("Export"), press("enter"), true, nothing},
      {"other sheet Ctrl+Enter", sheet("Export"), press("ctrl-enter"), true, "submit"},
      // Other keys on a sheet.
      {"J on a sheet", sheet("Export"), press("j"), false, nothing},
      {"Space on a sheet", sheet("Export"), press("space"), false, nothing},
      {"Down on a sheet", sheet("Export"), press("down"), false, nothing},
      // A text input holds the keyboard.
      {"typing J", idle, press("j"), true, nothing},
      {"typing Space", idle, press("space"), true, nothing},
      {"typing Ctrl+Z", idle, press("ctrl-z"), true, nothing},
      {"typing Enter, no search", idle, press("enter"), true, "close"},
      {"typing Enter with a search", searched, press("enter"), true, "search-finish"},
      // Alt.
      {"Alt+Down", idle, press("alt-down"), false, "move:down"},
      {"Alt+Up", idle, press("alt-up"), false, "move:up"},
      {"Alt+J", idle, press("alt-j"), false, nothing},
      // Ctrl, and Super as Ctrl.
      {"Ctrl+Backspace", idle, press("ctrl-backspace"), false, "previous-trash"},
      {"Ctrl+Enter", idle, press("ctrl-enter"), false, "new-row"},
      {"Ctrl+Enter in the tracks view", prompter, press("ctrl-enter"), false, nothing},
      {"Ctrl++", idle, press("ctrl-+"), false, "larger"},
      {"Ctrl+=", idle, press("ctrl-="), false, "larger"},
      {"Ctrl+Shift+=", idle, press("ctrl-shift-="), false, "larger"},
      {"Ctrl+,", idle, press("ctrl-,"), false, "Session"},
      {"Ctrl+-", idle, press("ctrl--"), false, "smaller"},
      {"Ctrl+A", idle, press("ctrl-a"), false, "select-all"},
      {"Ctrl+B", idle, press("ctrl-b"), false, "split"},
      {"Ctrl+C", idle, press("ctrl-c"), false, "copy"},
      {"Ctrl+E", idle, press("ctrl-e"), false, "single"},
      {"Ctrl+Shift+E", idle, press("ctrl-shift-e"), false, "Export"},
      {"Ctrl+F", idle, press("ctrl-f"), false, "search"},
      {"Ctrl+G", idle, press("ctrl-g"), false, "search-next"},
      {"Ctrl+Shift+G", idle, press("ctrl-shift-g"), false, "search-prev"},
      {"Ctrl+Alt+G", idle, press("ctrl-alt-g"), false, "Generate"},
      {"Ctrl+I", idle, press("ctrl-i"), false, "Import Script"},
      {"Ctrl+N", idle, press("ctrl-n"), false, "New Project"},
      {"Ctrl+O", idle, press("ctrl-o"), false, "open"},
      {"Super+O", idle, press("cmd-o"), false, "open"},
      {"Ctrl+V", idle, press("ctrl-v"), false, "paste"},
      {"Ctrl+X", idle, press("ctrl-x"), false, "cut"},
      {"Ctrl+Z", idle, press("ctrl-z"), false, "undo"},
      {"Ctrl+Shift+Z", idle, press("ctrl-shift-z"), false, "redo"},
      {"Ctrl+J", idle, press("ctrl-j"), false, nothing},
      // Plain keys.
      {"Space", idle, press("space"), false, "space"},
      {"Shift+Space", idle, press("shift-space"), false, "space"},
      {"key 3 past a trashed take", four_takes, press("3"), false, "select:t004"},
      {"key 1 past a trashed take", four_takes, press("1"), false, "select:t002"},
      {"key 4 with three takes left", four_takes, press("4"), false, nothing},
      {"key 2 with one take", idle, press("2"), false, nothing},
      {"[ in the audiobook", audiobook, press("["), false, "reader-slower"},
      {"] in the audiobook", audiobook, press("]"), false, "reader-faster"},
      {"] in dialogue", idle, press("]"), false, nothing},
      {"A", idle, press("a"), false, "approve"},
      {"E", idle, press("e"), false, "Edit Line"},
      {"F", idle, press("f"), false, "mode-tracks"},
      {"J", idle, press("j"), false, "next"},
      {"Down", idle, press("down"), false, "next"},
      {"K", idle, press("k"), false, "prev"},
      {"Up", idle, press("up"), false, "prev"},
      {"Home", idle, press("home"), false, "home"},
      {"End", idle, press("end"), false, "end"},
      {"N", idle, press("n"), false, "missing"},
      {"P", idle, press("p"), false, "play"},
      {"Shift+P", idle, press("shift-p"), false, "review"},
      {"R", idle, press("r"), false, "pickup"},
      {"Shift+R", idle, press("shift-r"), false, "retry"},
      {"S in the audiobook reader", audiobook_reader, press("s"), false, "reader:toggle"},
      {"S in the audiobook tracks", audiobook, press("s"), false, nothing},
      {"S in dialogue", prompter, press("s"), false, nothing},
      {"T", idle, press("t"), false, "flag"},
      {"V", idle, press("v"), false, "variant"},
      {"PageUp in the audiobook", audiobook, press("pageup"), false, "reader:up"},
      {"PageDown in the audiobook", audiobook, press("pagedown"), false, "reader:down"},
      {"PageDown in dialogue", idle, press("pagedown"), false, nothing},
      {"Enter while recording", recording, press("enter"), false, "next"},
      {"Enter during a record-over", record_over, press("enter"), false, "record"},
      {"Enter during two hosts", two_hosts, press("enter"), false, "record"},
      {"Enter", idle, press("enter"), false, "edit-row"},
      {"Enter in the tracks view", prompter, press("enter"), false, nothing},
      {"Delete while recording", recording, press("delete"), false, "abort"},
      {"Delete in the list", idle, press("delete"), false, "archive"},
      {"Delete with a wave selection", wave_selection, press("delete"), false, "delete"},
      {"Delete in the open wave", wave_open, press("delete"), false, nothing},
      {"Delete in the tracks view", prompter, press("delete"), false, nothing},
      {"Backspace while recording", two_hosts, press("backspace"), false, "abort"},
      {"Backspace with a wave selection", wave_selection, press("backspace"), false, "delete"},
      {"Backspace", idle, press("backspace"), false, "trash"},
      {"Tab", idle, press("tab"), false, nothing},
  };
  // Saved once, ahead of the loop, because the rows change just the opened Studio and can share
  // one saved project.
  script.save();
  for (const auto& row : cases) {
    // A new Studio for each row keeps one row's recording, sheet or query from reaching the next.
    auto studio = open();
    // A sheet already open here would change what the idle rows give. The assertion ends the test
    // at once instead of reporting a long run of misleading mismatches.
    ASSERT_TRUE(studio->sheet.empty());
    row.setup(*studio);
    // All rows share this one line, so the row's description is what tells a reader which of them
    // failed.
    EXPECT_EQ(key_command(*studio, row.key, row.typing), row.command) << row.what;
  }
}

TEST_F(Keys, BindingsComeFirstAndEveryPressActsOnce) {
  script.save();
  auto studio = open();
  // The steps below are counted from this line, so a different start would make the later check
  // meaningless.
  ASSERT_EQ(studio->prefs.line, "L1");

  // Held J steps on each repeat; a held bound key acts on its first press only.
  for (const KeyPress& key : {press("j"), held("j"), held("j")}) {
    EXPECT_TRUE(press_key(*studio, key, false).handled);
  }
  // One press and two repeats make three steps, from L1 over L2 and L3 to L4. If repeats were
  // dropped, the selection would stop at L2.
  EXPECT_EQ(studio->prefs.line, "L4");
  EXPECT_TRUE(press_key(*studio, press("ctrl-,"), false).handled);
  EXPECT_EQ(studio->sheet, "Session");
  // Cleared by hand so that the held press can be judged: had it acted, "Session" would be open
  // again.
  studio->sheet.clear();
  // Being handled and having an effect are separate things. The repeat is taken, yet nothing
  // opens.
  EXPECT_TRUE(press_key(*studio, held("ctrl-,"), false).handled);
  EXPECT_TRUE(studio->sheet.empty());

  // A bound key is taken even when its guard drops it: with a sheet open, Ctrl+N does nothing
  // and reaches neither the key map nor a text field.
  studio->sheet = "Export";
  EXPECT_TRUE(press_key(*studio, press("ctrl-n"), true).handled);
  EXPECT_EQ(studio->sheet, "Export");
  // Keys the map leaves alone go on to the text field.
  EXPECT_FALSE(press_key(*studio, press("j"), true).handled);
  // Ctrl+A selects all when the Studio has the keys, but here a sheet is open and a text field is
  // being typed in, so the press is reported as not handled.
  EXPECT_FALSE(press_key(*studio, press("ctrl-a"), true).handled);
  studio->sheet.clear();

  // Bindings of the Studio's own context leave a text field its keys.
  EXPECT_FALSE(press_key(*studio, press("ctrl-b"), true).handled);
  EXPECT_FALSE(press_key(*studio, press("ctrl-="), true).handled);
  // Ctrl+F is taken even while typing, unlike Ctrl+B and Ctrl+= just above. Its effect is a
  // request left in the window state.
  EXPECT_TRUE(press_key(*studio, press("ctrl-f"), true).handled);
  EXPECT_TRUE(studio->window.focus_search);

  // Window and application calls act whatever is open.
  studio->sheet = "Export";
  // The result carries the call for the caller to perform. The three presses mix both values of
  // the typing flag, so neither the open sheet nor a text field holds them back.
  EXPECT_EQ(press_key(*studio, press("ctrl-m"), false).call, AppCall::Minimize);
  EXPECT_EQ(press_key(*studio, press("f11"), true).call, AppCall::FullScreen);
  EXPECT_EQ(press_key(*studio, press("ctrl-q"), true).call, AppCall::Quit);
  studio->sheet.clear();
  // Super+Q must end in the same call as Ctrl+Q, although the menu shows just Ctrl+Q as the
  // binding for Quit.
  EXPECT_EQ(press_key(*studio, press("cmd-q"), false).call, AppCall::Quit);
}

// The return value of quit_application says whether the application may go. A recording has to be
// stopped first, and failing to stop it refuses the quit so that the recording is not dropped
// silently.
TEST_F(Keys, QuitWaitsForTheRecordingToStop) {
  script.save();
  auto studio = open();
  // With nothing recording the application quits at once.
  EXPECT_TRUE(quit_application(*studio));
  // A capture that cannot be stopped keeps the application running with the error shown.
  // (A capture whose writer never started cannot be saved.)
  studio->recording = Recording{"L1", quorvel_audio::device::Capture{}};
  EXPECT_FALSE(quit_application(*studio));
  EXPECT_FALSE(studio->status.empty());
  // Set anew so that the keyboard route starts from the same state as the direct call, whatever
  // the first attempt left behind.
  studio->recording = Recording{"L1", quorvel_audio::device::Capture{}};
  // The refusal must reach the key result too: the call is None, where the same key gave Quit with
  // nothing recording.
  EXPECT_EQ(press_key(*studio, press("ctrl-q"), false).call, AppCall::None);
}

}  // namespace
}  // namespace quorvel_gui::testing
