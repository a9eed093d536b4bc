// Generate Speech, the voice sheet with its project cast, and the voice browser, with real flite
// and espeak-ng voices, a private PulseAudio daemon to listen through, and a loopback server that
// speaks the local speech server's protocol.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_server.hpp"
#include "pulse_server.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/voices.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using testing::read_file;
using testing::write_file;
using voice::Voice;
using voice::VoiceChoice;

// An empty string stands for success, so a test can compare one value: "" when a command went
// through, or the exact message when it was refused.
std::string error_of(const Status& status) {
  return status ? std::string() : status.error().text();
}

// Opens a saved copy of the fixture's script and runs the executor dry, so work queued later comes
// from the test itself. The tests lean on the script's cast: L2 is Ben's line "Good morning."
// without a take, L1 has one, and Ben and Cleo still have missing lines.
struct VoicesTest : testing::StudioFixture {
  void SetUp() override {
    script.save();
    studio = open();
    machine.executor.run_all();
  }

  void select(const std::string& line) {
    studio->prefs.line = line;
    studio->refresh_lines(false);
  }
  // Goes through the studio's text commands, where a colon separates the name from its argument,
  // as in "listen-preview:raw". Background work a command starts is left in the executor until
  // run_all().
  std::string run(std::string_view command) { return error_of(studio->handle_command(command)); }
  // Writes straight into the open sheet's field and runs no command, so the text counts when
  // something next reads the inputs. The ASSERT leaves this helper alone; a missing input is
  // recorded as a failure, but the calling test goes on.
  void type(const std::string& input, const std::string& text) {
    auto field = studio->sheet_input(input);
    ASSERT_TRUE(field) << input;
    field->text = text;
  }
  // The id must name a line of the project, because the lookup is dereferenced without a check.
  // The reference is to the studio's project in memory, not to what is on disk.
  const quorvel_core::Line& line(const std::string& id) const {
    return **studio->store.project.line(id);
  }
  // Another program's save: the same project with one line's text changed.
  void change_on_disk(const std::string& id, const std::string& text) {
    // A second store on the same folder commits to the file while the studio keeps its older
    // project in memory. That gap is what the "script changed" refusals are tested with.
    auto other = quorvel_core::Store::open(script.root());
    ASSERT_TRUE(other);
    (*other->project.edit(id))->text = text;
    ASSERT_TRUE(other->commit());
  }

  std::shared_ptr<Studio> studio;
};

TEST_F(VoicesTest, AFliteVoicePreviewIsHeardAndBecomesTheLinesTake) {
  quorvel_audio::testing::PulseServer server;
  ASSERT_TRUE(server.running());
  select("L2");
  ASSERT_EQ(run("Generate"), "");
  EXPECT_EQ(studio->sheet, kGenerateSpeechSheet);
  ASSERT_TRUE(studio->voices.words_input);
  EXPECT_EQ(studio->voices.words_input->text, "Good morning.");
  EXPECT_EQ(studio->voices.voice, Voice::for_provider("apple"));
  // With no preview yet, each way to listen or accept is refused with its own message. "context"
  // asks for a range instead, since a whole line has no surrounding take to be heard in.
  EXPECT_EQ(run("listen-preview:raw"), "No preview");
  EXPECT_EQ(run("listen-preview:preview"), "Generate a preview first");
  EXPECT_EQ(run("use-preview"), "Generate a preview first");
  EXPECT_EQ(run("listen-preview:context"), "Choose a range");

  type("Voice", "flite:slt");
  ASSERT_EQ(run("generate-preview"), "");
  // The command returns once the request is queued, so the busy state can be seen here, before
  // run_all() carries it out.
  EXPECT_TRUE(studio->voices.busy);
  // The same command gave an error before a preview was asked for. While busy it reports success
  // and does nothing, and the sheet still gets its preview below.
  EXPECT_EQ(run("use-preview"), "");  // ignored while the request runs
  machine.executor.run_all();
  ASSERT_FALSE(studio->voices.busy);
  ASSERT_TRUE(studio->voices.preview) << studio->voices.notice;
  // A lower bound, because the exact length depends on the installed voice; it tells speech from
  // an empty or broken clip.
  EXPECT_GT(studio->voices.preview->clip.frames(), 4000u);
  EXPECT_FALSE(studio->voices.preview_peaks.empty());
  EXPECT_LE(studio->voices.preview_peaks.size(), voice::kPreviewBuckets);
  EXPECT_FALSE(studio->voices.fitted);  // a whole line uses the clip as it came

  // The same listen mode again stops it.
  ASSERT_EQ(run("listen-preview:preview"), "");
  EXPECT_TRUE(studio->playback);
  EXPECT_EQ(studio->voices.preview_playback, "preview");
  ASSERT_EQ(run("listen-preview:preview"), "");
  EXPECT_FALSE(studio->playback);
  // Playback is left running here, so the checks after "use-preview" also show that accepting a
  // preview stops it and closes the sheet.
  ASSERT_EQ(run("listen-preview:raw"), "");
  EXPECT_TRUE(studio->playback);

  ASSERT_EQ(run("use-preview"), "");
  EXPECT_FALSE(studio->playback);
  EXPECT_TRUE(studio->sheet.empty());
  EXPECT_FALSE(studio->voices.preview);
  EXPECT_EQ(studio->status, kTakeAdded);
  const auto* take = line("L2").active();
  ASSERT_NE(take, nullptr);
  // The take keeps the hash of the words that were spoken, here the line's whole text.
  EXPECT_EQ(take->text_sha256, quorvel_core::hash("Good morning."));
  EXPECT_TRUE(std::filesystem::exists(script.root() / take->file));
  // The voice it was made with is now Ben's, on disk too.
  auto saved = Voice::saved(studio->store.project, "Ben");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->id, "flite:slt");
  EXPECT_NE(script.bytes().find("flite:slt"), std::string::npos);
  EXPECT_FALSE(studio->store.changed());
}

TEST_F(VoicesTest, ARangePreviewIsPreparedForItsSlotAndReplacesTheRange) {
  quorvel_audio::testing::PulseServer server;
  ASSERT_TRUE(server.running());
  select("L1");
  // The range and the heard words come from the loaded take, so it has to be loaded before a
  // selection means anything.
  studio->load_selected_take();
  ASSERT_TRUE(studio->take_view.timeline);
  // 9 x 48,000 = 432,000 frames reaches past the end of the take. Generate refuses such a range
  // instead of shortening it.
  studio->wave.selection = {0, 9 * 48000};
  EXPECT_EQ(run("Generate"), "Select a range inside this take");
  studio->wave.selection = {48000, 96000};
  ASSERT_EQ(run("Generate"), "");
  EXPECT_EQ(studio->voices.words_input->text, "world");  // the heard word inside the range
  type("Voice", "flite:kal");
  ASSERT_EQ(run("generate-preview"), "");
  machine.executor.run_all();
  ASSERT_TRUE(studio->voices.fitted) << studio->voices.notice;
  const auto& format = studio->take_view.timeline->format;
  // The fitted clip is converted to the take's own sample rate and channel count, whatever the
  // voice produced, so that it can stand among the take's audio.
  EXPECT_EQ(studio->voices.fitted->clip.sample_rate, format.sample_rate);
  EXPECT_EQ(studio->voices.fitted->clip.channels, format.channels);
  // Trimmed edges make it shorter than the clip as it came.
  const uint64_t trimmed = studio->voices.fitted->clip.frames();
  // Trimming starts switched on, and this turns it off. The fitted clip is there again without
  // run_all(), so it is prepared anew from the clip already received, with no second request.
  ASSERT_EQ(run("voice-adjust:trim"), "");
  EXPECT_FALSE(studio->voices.trim_edges);
  ASSERT_TRUE(studio->voices.fitted);
  EXPECT_GT(studio->voices.fitted->clip.frames(), trimmed);
  // Asking for another mode while one plays switches to it; just a repeat of the same mode stops.
  // Playback therefore stays on through all four.
  for (const char* mode : {"original", "context", "fitted", "raw"}) {
    ASSERT_EQ(run(std::string("listen-preview:") + mode), "") << mode;
    EXPECT_EQ(studio->voices.preview_playback, mode);
    EXPECT_TRUE(studio->playback);
  }
  ASSERT_EQ(run("use-preview"), "");
  EXPECT_EQ(studio->status, kSelectionReplaced);
  EXPECT_TRUE(studio->sheet.empty());
}

TEST_F(VoicesTest, InThePodcastStudioOnlyARangeIsSpokenAndItKeepsTheRangesLength) {
  select("L1");
  studio->load_selected_take();
  studio->prefs.mode = modes::Workspace::Podcast;
  // A selected line is enough in the other workspace, but here Generate needs a range even though
  // L1 is selected and its take is loaded.
  EXPECT_EQ(run("Generate"), "Select words on a host track to replace them");
  studio->wave.selection = {48000, 96000};
  ASSERT_EQ(run("Generate"), "");
  type("Voice", "flite:kal");
  ASSERT_EQ(run("generate-preview"), "");
  machine.executor.run_all();
  ASSERT_TRUE(studio->voices.fitted) << studio->voices.notice;
  // Exactly 96,000 - 48,000 frames, however long the voice took to say the words, so audio after
  // the range does not move.
  EXPECT_EQ(studio->voices.fitted->clip.frames(), 48000u);
}

TEST_F(VoicesTest, AnAnswerForAClosedOrReopenedSheetIsDropped) {
  select("L2");
  ASSERT_EQ(run("Generate"), "");
  type("Voice", "flite:kal");
  ASSERT_EQ(run("generate-preview"), "");
  // Closing the sheet moves the request number on, which leaves the pending answer with an
  // outdated one. Reopening before run_all() is the harder case: the late answer then meets an
  // open sheet of the same kind and still must not fill it.
  const uint64_t asked = studio->voices.request;
  ASSERT_EQ(run("escape"), "");
  EXPECT_TRUE(studio->sheet.empty());
  EXPECT_FALSE(studio->voices.busy);
  EXPECT_GT(studio->voices.request, asked);
  ASSERT_EQ(run("Generate"), "");  // open again before the old answer comes
  machine.executor.run_all();
  EXPECT_FALSE(studio->voices.preview);
  EXPECT_FALSE(studio->voices.busy);
  EXPECT_EQ(studio->sheet, kGenerateSpeechSheet);

  // The answer that belongs to the open sheet is kept.
  type("Voice", "flite:kal");
  ASSERT_EQ(run("generate-preview"), "");
  machine.executor.run_all();
  EXPECT_TRUE(studio->voices.preview);
}

TEST_F(VoicesTest, APreviewOfALineThatChangedCanOnlyBeDiscarded) {
  select("L2");
  ASSERT_EQ(run("Generate"), "");
  type("Voice", "flite:kal");
  ASSERT_EQ(run("generate-preview"), "");
  machine.executor.run_all();
  ASSERT_TRUE(studio->voices.preview);
  (*studio->store.project.edit("L2"))->text = "Good evening.";
  // The line was edited in memory after the preview was made, so the clip no longer speaks its
  // text. The refusal keeps the preview and adds no take.
  EXPECT_EQ(run("use-preview"), kLineChanged);
  (*studio->store.project.edit("L2"))->text = "Good morning.";
  // L2 is back to the spoken words and the other program changed a different line, L4, yet the
  // preview is refused again: a save by someone else counts whichever line it touched.
  change_on_disk("L4", "Farewell.");
  EXPECT_EQ(run("use-preview"), kLineChanged);
  EXPECT_EQ(line("L2").active(), nullptr);
}

TEST_F(VoicesTest, OnlyAPreviewFileThisRunWroteIsRemoved) {
  select("L2");
  write_file(script.root() / "kept.wav", "x");
  write_file(script.root() / "ours.wav", "x");
  // Closing the sheet forgets the preview file in both rounds but deletes it from disk only in the
  // second, when the flag says this run wrote it. The fields are set by hand, so no speech is
  // needed.
  for (const bool ours : {false, true}) {
    ASSERT_EQ(run("Generate"), "");
    studio->voices.preview_file = ours ? "ours.wav" : "kept.wav";
    studio->voices.preview_file_ours = ours;
    ASSERT_EQ(run("escape"), "");
    EXPECT_FALSE(studio->voices.preview_file);
  }
  EXPECT_TRUE(std::filesystem::exists(script.root() / "kept.wav"));
  EXPECT_FALSE(std::filesystem::exists(script.root() / "ours.wav"));
  // A path that leaves the project is never followed.
  ASSERT_EQ(run("Generate"), "");
  // Even with the flag set, a path that climbs out of the project folder is left alone. The file
  // lies beside the project, so the test removes it itself.
  studio->voices.preview_file = "../outside.wav";
  studio->voices.preview_file_ours = true;
  write_file(script.root().parent_path() / "outside.wav", "x");
  ASSERT_EQ(run("escape"), "");
  EXPECT_TRUE(std::filesystem::exists(script.root().parent_path() / "outside.wav"));
  std::filesystem::remove(script.root().parent_path() / "outside.wav");
}

TEST_F(VoicesTest, TheCastIsSavedAndRefusedWhenTheScriptChangedMeanwhile) {
  ASSERT_EQ(run("Generate Missing Lines"), "");
  EXPECT_EQ(studio->voices.voice.provider, "apple");  // nobody has a saved voice yet
  ASSERT_EQ(run("provider:cast"), "");
  EXPECT_EQ(studio->voices.voice.provider, "cast");
  // The cast lists speakers with missing lines. Ava is not among them, which is why editing her is
  // refused below.
  const auto speakers = voice::cast_speakers(*studio);
  ASSERT_EQ(speakers.size(), 2u);
  EXPECT_EQ(speakers[0].first, "Ben");
  EXPECT_EQ(speakers[1].first, "Cleo");
  EXPECT_EQ(run("cast-save"), "Choose a speaker first");
  EXPECT_EQ(run("cast-edit:Ava"), "Choose a speaker with missing lines");

  ASSERT_EQ(run("cast-edit:Ben"), "");
  EXPECT_EQ(studio->voices.batch->speaker, "Ben");
  type("Voice", "flite:rms");
  ASSERT_EQ(run("cast-save"), "");
  EXPECT_FALSE(studio->voices.batch->speaker);
  EXPECT_EQ(studio->voices.voice.provider, "cast");
  // A newly opened store reads the file, so this proves the voice reached the disk and not just
  // the studio's memory.
  auto reopened = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(Voice::saved(reopened->project, "Ben"));
  EXPECT_EQ(Voice::saved(reopened->project, "Ben")->id, "flite:rms");

  // Planning with the cast needs a voice for everyone.
  EXPECT_EQ(run("batch-plan"), "Choose a voice for Cleo before using the project cast");

  ASSERT_EQ(run("cast-edit:Cleo"), "");
  type("Voice", "flite:slt");
  // The save by the other program lands after Cleo's editor opened and her voice was typed.
  // "cast-save" must then leave the file byte for byte as the other program wrote it and keep her
  // editor open, so the choice is not lost.
  change_on_disk("L1", "Hello there.");
  const std::string theirs = script.bytes();
  EXPECT_EQ(run("cast-save"), "The script changed. Reopen the cast to review it.");
  EXPECT_EQ(script.bytes(), theirs);
  EXPECT_EQ(studio->voices.batch->speaker, "Cleo");

  ASSERT_EQ(run("cast-back"), "");
  EXPECT_FALSE(studio->voices.batch->speaker);
}

TEST_F(VoicesTest, TheSheetsVoiceFollowsItsInputs) {
  select("L2");
  ASSERT_EQ(run("Generate"), "");
  EXPECT_EQ(run("provider:elevenlabs"), "Turn on ElevenLabs in Settings first.");
  ::setenv("ELEVENLABS_API_KEY", "sk_from_env", 1);
  // The settings are built again because the studio was opened before the key was in the
  // environment. The variable belongs to the whole process, so it is unset at the end to keep it
  // from later tests.
  studio->elevenlabs = elevenlabs::settings_new(support_folder.path());
  ASSERT_EQ(run("provider:elevenlabs"), "");
  EXPECT_EQ(sheet_voice(*studio), Voice::for_provider("elevenlabs"));
  EXPECT_EQ(voice::voice_label(studio->voices.voice), "George · ElevenLabs");
  // The typed id is trimmed to "other-id". sheet_voice() combines the stored voice with the
  // inputs, so the change shows there without a command being run.
  type("Voice", "  other-id ");
  EXPECT_EQ(sheet_voice(*studio).id, "other-id");
  EXPECT_EQ(sheet_voice(*studio).name, "");  // another id drops the chosen name
  ASSERT_EQ(run("voice-model:eleven_v3"), "");
  EXPECT_EQ(studio->voices.voice.model, "eleven_v3");
  ASSERT_EQ(run("voice-id"), "");
  EXPECT_TRUE(studio->voices.typing_voice_id);

  ASSERT_EQ(run("provider:local"), "");
  type("Model", " kokoro-2 ");
  EXPECT_EQ(sheet_voice(*studio).model, "kokoro-2");
  EXPECT_EQ(voice::voice_label(studio->voices.voice), "System voice · Local");
  EXPECT_EQ(error_of(voice_command(*studio, "voice-wobble", "")), "Unknown voice action");
  ::unsetenv("ELEVENLABS_API_KEY");
}

TEST_F(VoicesTest, TheBrowserListsTheSystemVoicesAndFiltersByNameAndLanguage) {
  select("L2");
  ASSERT_EQ(run("Generate"), "");
  EXPECT_EQ(run("choose-voice:0"), "Browse voices first");
  ASSERT_EQ(run("list-voices"), "");
  ASSERT_TRUE(studio->voices.browser);
  EXPECT_TRUE(studio->voices.busy);
  EXPECT_TRUE(studio->voices.browser->voices.empty());
  machine.executor.run_all();
  // This reference is good until the browser closes. After a voice is picked, the checks go
  // through the studio again.
  auto& browser = *studio->voices.browser;
  ASSERT_FALSE(browser.voices.empty()) << studio->voices.notice;
  EXPECT_EQ(browser.matches.size(), browser.voices.size());

  // The matches are indexes into the voice list, not copies, so they have to be looked up to get
  // ids.
  const auto shown = [&] {
    std::vector<std::string> ids;
    for (const auto index : browser.matches) ids.push_back(browser.voices[index].id);
    return ids;
  };
  browser.search->text = "SLT";  // a flite voice by name
  ASSERT_EQ(run("voice-search"), "");
  EXPECT_EQ(shown(), std::vector<std::string>{"flite:slt"});
  browser.search->text = "german";  // an espeak-ng voice by its language
  ASSERT_EQ(run("voice-search"), "");
  ASSERT_FALSE(browser.matches.empty());
  for (const auto index : browser.matches) {
    EXPECT_NE(browser.voices[index].name.find("German"), std::string::npos);
  }
  // Both words must be found, in any order and letter case: the voice is called "kal16 · en_US".
  // Narrowing to one match also fixes what Return will pick.
  browser.search->text = "en_us kal16";
  ASSERT_EQ(run("voice-search"), "");
  ASSERT_EQ(shown(), std::vector<std::string>{"flite:kal16"});

  // Return picks the highlighted voice and closes the browser.
  const auto enter = voice_browser_key(*studio, "enter");
  ASSERT_TRUE(enter);
  ASSERT_EQ(run(*enter), "");
  EXPECT_FALSE(studio->voices.browser);
  EXPECT_EQ(studio->voices.voice.id, "flite:kal16");
  EXPECT_EQ(studio->input_value("Voice"), "flite:kal16");
  EXPECT_EQ(sheet_voice(*studio).name, "kal16 · en_US");
}

TEST_F(VoicesTest, TheLocalServerListsItsVoicesAndSpeaks) {
  // Declared before the server because the server's handler refers to it, and locals are destroyed
  // in reverse order.
  const std::string wav = testing::silent_wav(24000);
  quorvel_test::LoopbackServer server([&](const quorvel_test::Received& request) {
    if (request.target.find("/voices") != std::string::npos) {
      // One entry is an object with id and name, the other a bare string. Both forms count, which
      // gives the two voices expected below.
      return quorvel_test::Reply{200, R"({"voices":[{"id":"af_heart","name":"Heart"},"am_echo"]})",
                                 0};
    }
    return quorvel_test::Reply{200, wav, 0};
  });
  ::setenv("QUORVEL_TTS_PORT", std::to_string(server.port()).c_str(), 1);
  select("L2");
  ASSERT_EQ(run("Generate"), "");
  ASSERT_EQ(run("provider:local"), "");
  ASSERT_EQ(run("list-voices"), "");
  machine.executor.run_all();
  ASSERT_TRUE(studio->voices.browser);
  ASSERT_EQ(studio->voices.browser->voices.size(), 2u) << studio->voices.notice;
  ASSERT_EQ(run("choose-voice:0"), "");
  EXPECT_EQ(studio->voices.voice.id, "af_heart");
  ASSERT_EQ(run("generate-preview"), "");
  machine.executor.run_all();
  ASSERT_TRUE(studio->voices.preview) << studio->voices.notice;
  EXPECT_EQ(studio->voices.preview->clip.frames(), 24000u);
  // Requests are kept in the order they came, so the last one is the speech request, and its body
  // must carry both the line's text and the chosen voice's id.
  const auto received = server.received();
  ASSERT_FALSE(received.empty());
  EXPECT_NE(received.back().body.find("Good morning."), std::string::npos);
  EXPECT_NE(received.back().body.find("af_heart"), std::string::npos);
  ::unsetenv("QUORVEL_TTS_PORT");
}

TEST_F(VoicesTest, AListThatArrivesAfterTheBrowserClosedChangesNothing) {
  select("L2");
  ASSERT_EQ(run("Generate"), "");
  ASSERT_EQ(run("list-voices"), "");
  // The list request is still queued when the browser closes. Closing clears the busy state at
  // once, and run_all() then delivers a list that has nowhere to go, which must not reopen the
  // browser or leave a notice.
  ASSERT_EQ(run("close:voices"), "");
  EXPECT_FALSE(studio->voices.browser);
  EXPECT_FALSE(studio->voices.busy);
  EXPECT_EQ(studio->sheet, kGenerateSpeechSheet);  // only the browser closed
  machine.executor.run_all();
  EXPECT_FALSE(studio->voices.browser);
  EXPECT_TRUE(studio->voices.notice.empty());
}

TEST(FilterVoices, WordsMatchNameOrIdAndTheHighlightFollowsTheSearch) {
  voice::VoiceBrowser browser;
  browser.voices = {
      {"v1", "Warm Narrator"}, {"v2-deep", "Warm Narrator"}, {"v3", "Bright"}, {"v4-deep", "Calm"}};
  const auto shown = [&] { return browser.matches; };
  // The second argument is the id of the voice in use. With no search its place is highlighted,
  // here 2 for "v3"; an id that is not in the list falls back to 0.
  voice::filter_voices(browser, "v3");
  EXPECT_EQ(shown(), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(browser.highlight, 2u);  // the chosen voice
  voice::filter_voices(browser, "missing");
  EXPECT_EQ(browser.highlight, 0u);

  struct Case {
    std::string search;
    std::vector<std::size_t> matches;
  };
  // Each word may match the name or the id: "warm DEEP" finds index 1 through the name "Warm
  // Narrator" and the id "v2-deep", while index 0 lacks "deep". Outer spaces are ignored, and an
  // empty search matches everything.
  for (const Case& row : std::vector<Case>{{"warm DEEP", {1}},
                                           {"  narrator  ", {0, 1}},
                                           {"deep", {1, 3}},
                                           {"nobody", {}},
                                           {"", {0, 1, 2, 3}}}) {
    browser.search->text = row.search;
    voice::filter_voices(browser, "v3");
    EXPECT_EQ(shown(), row.matches) << row.search;
    // Any typed word puts the highlight on the first match.
    if (!row.search.empty()) {
      EXPECT_EQ(browser.highlight, 0u) << row.search;
    }
  }
}

TEST_F(VoicesTest, ArrowKeysStopAtTheEndsOfTheMatches) {
  select("L2");
  ASSERT_EQ(run("Generate"), "");
  ASSERT_EQ(run("list-voices"), "");
  // Three known voices replace the real list. run_all() is not called in this test, so the queued
  // request cannot overwrite them, and the busy flag is cleared by hand below.
  studio->voices.browser->voices = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  voice::filter_voices(*studio->voices.browser, "");
  const auto press = [&](std::string_view key) {
    const auto command = voice_browser_key(*studio, key);
    ASSERT_TRUE(command) << key;
    ASSERT_EQ(run(*command), "");
  };
  studio->voices.busy = false;  // the list came
  press("up");
  EXPECT_EQ(studio->voices.browser->highlight, 0u);
  // Three presses over three voices go 1, 2 and 2 again: the highlight stops at the last match and
  // does not wrap round.
  press("down");
  press("down");
  press("down");
  EXPECT_EQ(studio->voices.browser->highlight, 2u);
  press("escape");
  EXPECT_FALSE(studio->voices.browser);
  // With the browser closed the handler gives no command, which leaves the key to others.
  EXPECT_FALSE(voice_browser_key(*studio, "down"));
}

}  // namespace
}  // namespace quorvel_gui
