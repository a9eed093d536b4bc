// The "Session" sheet and the body of Audio Setup, drawn headless.

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/views/sheets.hpp"
#include "screen_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using modes::Workspace;
using quorvel_core::json::Value;

// Draws just the open sheet, picked by the name in `studio->sheet`, with no main window behind it.
// Tests set preferences or sheet state directly and then draw.
struct SettingsViewTest : ScreenTest {
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_sheet(*studio, ui.fonts(), frame); };
  }
  // The texts drawn, in drawing order.
  std::vector<std::string> texts(const view::Frame& frame) {
    // Drawing order is kept so that a test can check which texts follow one another, as the check
    // of the channel chips does.
    std::vector<std::string> all;
    for (const auto& drawn : frame.texts()) all.push_back(drawn.text);
    return all;
  }
};

TEST_F(SettingsViewTest, TheGeneralPanelShowsTheOptionsOfEachStudio) {
  // One combination of studio and reading preferences, with texts that must appear in the panel
  // and texts that must not.
  struct Case {
    Workspace mode;
    bool prompter;
    bool focus_line;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const std::string transcribe = "Transcribe new takes on this computer";
  // The Dialogue cases go through the flags in turn. With the prompter off there are no
  // surrounding-line options; with it on, "Show surrounding lines" appears; and with `focus_line`
  // off as well, "Context lines" joins it. The first of them expects 16 although the font is set
  // to 36 below, so the size shown without the prompter is not that preference.
  const std::vector<Case> cases{
      {Workspace::Podcast,
       false,
       true,
       {transcribe},
       {"Advance to the next line after recording", "Script text size", "Show surrounding lines"}},
      {Workspace::Audiobook,
       true,
       false,
       {transcribe, "Advance to the next passage after recording", "Script text size", "27"},
       {"Show surrounding lines", "Context lines"}},
      {Workspace::Dialogue,
       false,
       true,
       {transcribe, "Advance to the next line after recording", "16"},
       {"Show surrounding lines"}},
      {Workspace::Dialogue, true, true, {"Show surrounding lines", "36"}, {"Context lines"}},
      {Workspace::Dialogue, true, false, {"Show surrounding lines", "Context lines", "7"}, {}},
  };
  // Each pass sets all the preferences that the cases differ in, so no case depends on the one
  // before it.
  for (const auto& c : cases) {
    studio->prefs.mode = c.mode;
    studio->prefs.prompter = c.prompter;
    studio->prefs.focus_line = c.focus_line;
    // The Audiobook case gets a size of its own, so the 27 it expects can be told from the 36 that
    // the other studios are given.
    studio->prefs.font = c.mode == Workspace::Audiobook ? 27.0f : 36.0f;
    studio->sheet = "Session";
    const auto frame = ui.frame(view());
    for (const auto& text : c.shown) EXPECT_TRUE(frame.shows(text)) << text;
    for (const auto& text : c.hidden) EXPECT_FALSE(frame.shows(text)) << text;
    // The tabs and links of the sheet do not depend on the studio or its preferences, so they are
    // checked in each case.
    for (const char* always :
         {"General", "ElevenLabs", "Studio", "Dialogue", "Audiobook", "Podcast", "Audio Setup",
          "Review", "Connect Agent", "Keyboard Shortcuts"}) {
      EXPECT_TRUE(frame.shows(always)) << always;
    }
  }
}

TEST_F(SettingsViewTest, EveryControlOfThePanelRunsItsCommand) {
  // This combination shows the most controls: the text size buttons need the prompter, and the
  // context chips also need `focus_line` to be off.
  studio->prefs.prompter = true;
  studio->prefs.focus_line = false;
  studio->sheet = "Session";
  (void)ui.frame(view());
  for (const char* id :
       {"eleven:general", "eleven:open", "workspace:dialogue", "workspace:audiobook",
        "workspace:podcast", "toggle-speech", "auto-toggle", "smaller", "larger", "expand",
        "context:1", "context:7", "Audio Setup", "Review", "Connect Agent", "Shortcuts"}) {
    // The click reports the command without running it, so the sheet stays as it is for the next
    // id in the list.
    const auto commands = ui.click(view(), id);
    // The id has to be among the commands returned; this check does not demand that it be the only
    // one.
    EXPECT_NE(std::find(commands.begin(), commands.end(), id), commands.end()) << id;
  }
  // The tab strip stands above the ElevenLabs sheet too.
  studio->sheet = "ElevenLabs";
  const auto frame = ui.frame(view());
  EXPECT_TRUE(frame.find("eleven:general"));
  EXPECT_TRUE(frame.find("eleven:open"));
}

// Opens Audio Setup with a fixed list of devices, so the tests don't depend on the hardware of the
// machine they run on.
struct AudioSetupViewTest : SettingsViewTest {
  void SetUp() override {
    // The base set-up has to come first, because the lines below write into the studio.
    ScreenTest::SetUp();
    studio->sheet = kAudioSetupSheet;
    // With access refused the sheet offers a permission button in place of the test button, as the
    // last test here shows.
    studio->microphone = kMicrophoneGranted;
    // The sheet is opened by assigning its name and not through `open_sheet`, so the input it uses
    // is put in place by hand.
    studio->sheet_state.inputs["Editor app"] = new_input("");
    auto& draft = studio->sheet_state.audio_setup;
    // Sample rate, channels and bits, in that order: these values are drawn as "48 kHz · 24-bit ·
    // Mono".
    draft.format = {48000, 1, 24};
    // The list covers the cases the tests need: a stereo input that is the default, a mono input
    // that is not, and one default output. A device's direction decides which menu it belongs to.
    draft.devices = Value::array({
        {{"name", "Stereo Mic"},
         {"direction", "input"},
         {"channels", 2},
         {"default_input", true},
         {"default_output", false}},
        {{"name", "Mono Mic"},
         {"direction", "input"},
         {"channels", 1},
         {"default_input", false},
         {"default_output", false}},
        {{"name", "Speakers"},
         {"direction", "output"},
         {"channels", 2},
         {"default_input", false},
         {"default_output", true}},
    });
  }
  AudioSetupDraft& draft() { return studio->sheet_state.audio_setup; }
};

TEST_F(AudioSetupViewTest, TheDevicesChannelsAndSoundCheckAreShown) {
  // The draft names no device yet, so both menus show the system default together with the name of
  // the device flagged as default. No test has run, so the level is a dash.
  const auto frame = ui.frame(view());
  for (const char* text :
       {"Input", "Output", "System Default · Stereo Mic", "System Default · Speakers", "Channel",
        "Sound Check", "Record three seconds and hear them back.", "– dBFS", "Test Input",
        "48 kHz · 24-bit · Mono", "Refresh Devices", "Done"}) {
    EXPECT_TRUE(frame.shows(text)) << text;
  }
  // The chips in order: the channels, then the mono sum.
  const auto all = texts(frame);
  const auto one = std::find(all.begin(), all.end(), "1");
  ASSERT_NE(one, all.end());
  // Keeps the two reads below within the list: at least two more texts have to follow the "1".
  ASSERT_LT(one + 2, all.end());
  EXPECT_EQ(*(one + 1), "2");
  EXPECT_EQ(*(one + 2), "Mono sum");
  EXPECT_TRUE(frame.find("channel:0"));
  EXPECT_FALSE(frame.shows("Device unavailable. Choose another or refresh."));
  for (const char* id :
       {"device-menu:input", "device-menu:output", "channel:2", "test", "refresh-devices"}) {
    const auto commands = ui.click(view(), id);
    EXPECT_NE(std::find(commands.begin(), commands.end(), id), commands.end()) << id;
  }
}

TEST_F(AudioSetupViewTest, AMonoInputWarnsOfAStereoFormatAndAGoneDeviceIsMarked) {
  // Sets up two problems at once. A one-channel input with a two-channel format brings the warning
  // and leaves no channels to sum, and "Headset" is not in the device list, so its name is still
  // shown but marked as unavailable.
  draft().input = "Mono Mic";
  draft().format.channels = 2;
  draft().output = "Headset";
  auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("This input is mono. Choose Mono in Recording Format."));
  EXPECT_FALSE(frame.shows("Mono sum"));
  EXPECT_TRUE(frame.shows("Headset"));
  EXPECT_TRUE(frame.shows("Device unavailable. Choose another or refresh."));
  EXPECT_TRUE(frame.shows("48 kHz · 24-bit · Stereo"));

  // The open menu: the system default first, then each device, each running its choice.
  draft().device_menu = "output";
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("System Default"));
  // The system default is the choice with an empty name, so its id ends right after the colon.
  EXPECT_TRUE(frame.find("output:"));
  EXPECT_TRUE(frame.find("output:Speakers"));
  const auto commands = ui.click(view(), "output:Speakers");
  EXPECT_NE(std::find(commands.begin(), commands.end(), "output:Speakers"), commands.end());
}

TEST_F(AudioSetupViewTest, AResultChangesTheButtonAndTheStatus) {
  // A peak of 0.5 is 20 · log10(0.5) ≈ -6.02 dB, which is drawn as "-6.0 dBFS".
  studio->recorder.sound_check_result = SoundCheckResult{0.5f, true};
  auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Test Again"));
  EXPECT_TRUE(frame.shows("Sound check complete"));
  EXPECT_TRUE(frame.shows("-6.0 dBFS"));
  // The sound check result is still set here, so this also shows that refused access takes
  // precedence over a finished check.
  studio->microphone = kMicrophoneRefused;
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Microphone access is off."));
  EXPECT_TRUE(frame.find("permission"));
  EXPECT_FALSE(frame.find("test"));
}

}  // namespace
}  // namespace quorvel_gui::testing
