// The voice sheets as drawn: the voice row and browser of Generate Speech, the cast and review
// pages of Generate Missing Lines, and frames drawn while a batch runs on worker threads.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/model/voices.hpp"
#include "quorvel/gui/views/sheets.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

struct VoiceSheetsTest : StudioFixture {
  Headless ui;

  // The studio is captured by value, so the view keeps it alive. The fonts come through the
  // fixture, which must therefore outlive the view.
  Headless::View view(const std::shared_ptr<Studio>& studio) {
    return [studio, this](view::Frame& frame) { view::render_sheet(*studio, ui.fonts(), frame); };
  }
};

TEST_F(VoiceSheetsTest, GenerateSpeechShowsTheVoiceRowAndTheBrowsersRows) {
  script.save();
  auto studio = open();
  // Set before the command, so the sheet opens for L2.
  studio->prefs.line = "L2";
  ASSERT_TRUE(studio->handle_command("Generate"));
  auto frame = ui.frame(view(studio));
  for (const char* shown : {"Good morning.", "New take", "System Voices", "ElevenLabs",
                            "Local Model", "Voice", "Browse…", "Words to speak"}) {
    EXPECT_TRUE(frame.shows(shown)) << shown;
  }
  EXPECT_NE(frame.find("input:Voice"), nullptr);
  // The click is reported but not run, so the provider stays as it was for the steps below.
  EXPECT_EQ(ui.click(view(studio), "provider:local"), std::vector<std::string>{"provider:local"});

  ASSERT_TRUE(studio->handle_command("list-voices"));
  studio->voices.browser->search->focus = false;
  EXPECT_TRUE(ui.frame(view(studio)).shows("Search voices"));
  // Stands in for a finished voice search: busy is cleared, the list is filled by hand, and
  // filter_voices brings the shown rows up to date. Row ids count from 0, so the German voice is
  // "choose-voice:1".
  studio->voices.busy = false;
  studio->voices.browser->voices = {{"flite:kal", "kal · en_US"}, {"de", "German · de"}};
  voice::filter_voices(*studio->voices.browser, "");
  frame = ui.frame(view(studio));
  EXPECT_TRUE(frame.shows("German · de"));
  EXPECT_EQ(ui.click(view(studio), "choose-voice:1"), std::vector<std::string>{"choose-voice:1"});
  // Writing the text directly does not filter anything, so the filter is run again by hand.
  studio->voices.browser->search->text = "nobody";
  voice::filter_voices(*studio->voices.browser, "");
  EXPECT_TRUE(ui.frame(view(studio)).shows("No matching voices"));
}

// Five missing lines spoken by flite on worker threads; the sheet is drawn frame after frame
// meanwhile and shows the progress.
TEST_F(VoiceSheetsTest, TheWindowKeepsDrawingWhileTheBatchRuns) {
  using quorvel_core::test_support::make_line;
  // Four lines are kept and three added, seven in all. The plan below counts five to generate,
  // since two of the four already have takes. This must precede save(), as the store is opened
  // from disk.
  script.project.lines.resize(4);
  for (const char* id : {"M1", "M2", "M3"}) script.project.lines.push_back(make_line(id, "More."));
  script.save();
  // Declared before the studio and so destroyed after it, which keeps the pool alive as long as
  // the studio may use it. The other services are the fixture's fakes.
  PoolExecutor pool(2);
  Services fake = machine.services();
  auto store = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(store);
  // The marker that closing the welcome screen writes is put in place before the studio is
  // created.
  write_file(support_folder.path() / "guided-v1", "1");
  auto studio = create_studio(Services{pool, fake.clock, fake.watcher, fake.microphone, fake.keys,
                                       fake.dialogs, fake.launcher, fake.clipboard},
                              std::move(*store), support_folder.path());
  studio->prefs.transcribe = false;
  ASSERT_TRUE(studio->handle_command("Generate Missing Lines"));
  // The field belongs to the open sheet, so it can be filled only after the command above.
  studio->sheet_input("Voice")->text = "flite:kal";
  ASSERT_TRUE(studio->handle_command("batch-plan"));
  auto frame = ui.frame(view(studio));
  EXPECT_TRUE(frame.shows("5 lines to generate"));
  EXPECT_EQ(ui.click(view(studio), "batch-start"), std::vector<std::string>{"batch-start"});
  ASSERT_TRUE(studio->handle_command("batch-start"));

  std::size_t busy_frames = 0;
  bool progress = false;
  // Limits the wait if the batch hangs; the assertion after the loop tells a finished batch from a
  // timeout.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (studio->voices.busy && std::chrono::steady_clock::now() < until) {
    // Runs the work queued for the main thread here, between frames, as a window's own loop would.
    pool.drain_main();
    frame = ui.frame(view(studio));
    // The drain may have just ended the batch, and that frame no longer has to offer the stop
    // button.
    if (!studio->voices.busy) break;
    ++busy_frames;
    EXPECT_TRUE(frame.shows("Stop After This Line"));
    // One sighting is enough: the text gives way to the next count as soon as another line is
    // done.
    progress = progress || frame.shows("Generated 2 of 5");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(studio->voices.busy);
  EXPECT_GT(busy_frames, 5u);
  EXPECT_TRUE(progress);
  EXPECT_EQ(studio->voices.batch->done, 5u) << studio->voices.notice;
  frame = ui.frame(view(studio));
  EXPECT_TRUE(frame.shows("Generated 5 of 5"));
  EXPECT_TRUE(frame.shows("Done"));
  pool.finish();
}

TEST_F(VoiceSheetsTest, TheCastListsEachSpeakerWithTheirVoice) {
  script.save();
  auto studio = open();
  // Only Ben gets a voice, so the sheet has both an assigned speaker and one without, Cleo, to
  // show.
  ASSERT_TRUE(quorvel_audio::voice::Voice::assign({"apple", "flite:slt", "", "slt"},
                                                  studio->store.project, "Ben"));
  ASSERT_TRUE(studio->handle_command("Generate Missing Lines"));
  EXPECT_EQ(studio->voices.voice.provider, "cast");
  const auto frame = ui.frame(view(studio));
  for (const char* shown : {"Project Cast", "Ben", "slt · System", "Cleo", "No voice",
                            "Choose a voice for each speaker to review the lines."}) {
    EXPECT_TRUE(frame.shows(shown)) << shown;
  }
  EXPECT_EQ(ui.click(view(studio), "cast-edit:Cleo"), std::vector<std::string>{"cast-edit:Cleo"});
}

}  // namespace
}  // namespace quorvel_gui::testing
