/*
 * Checks a fragment, a clip with optional words and voice, on its way into a project. Level
 * matching, conversion, edge cleaning and slot fitting work on the clip in memory, and the tests
 * follow the words along with the samples. splice and attach need a real project on disk, which
 * TempProject provides: splice writes an imported clip and returns an edit without applying it,
 * while attach adds a new active take.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixtures.hpp"
#include "quorvel/audio/fragment.hpp"

namespace quorvel_audio::fragment {
namespace {

using namespace edits_testing;

// The engine name "generator" differs from the one given to the take's own words, so a splice has
// two engines to combine. The word at 10 shows how far the insertion moved it.
Fragment spoken(uint64_t frames, float amplitude) {
  return Fragment(tone(frames, amplitude), words({{10, 20}}, "generator"), std::nullopt);
}

TEST(FragmentFitSlot, PadsAShortFragmentAfterAFadeOut) {
  Fragment fragment(make_clip(std::vector<float>(1000, 0.5f)), words({{10, 20}}), std::nullopt);
  auto fitted = fragment.fit_slot(1500);
  ASSERT_TRUE(fitted) << fitted.error().joined();
  const auto& samples = fitted->clip.samples;
  ASSERT_EQ(samples.size(), 1500u);
  // min(48000 / 500, 1000 / 2) = 96 frames fade out; the last one is silent.
  EXPECT_FLOAT_EQ(samples[903], 0.5f);
  // The fade covers frames 904 to 999 and its gain falls by 1/96 per frame. It is already 95/96 at
  // its first frame, 1/96 at 998 and 0 at 999, so the padding follows without a click.
  EXPECT_FLOAT_EQ(samples[904], 0.5f * 95.0f / 96.0f);
  EXPECT_FLOAT_EQ(samples[998], 0.5f / 96.0f);
  EXPECT_FLOAT_EQ(samples[999], 0.0f);
  for (size_t i = 1000; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << i;
  EXPECT_EQ(fitted->transcript, fragment.transcript);

  // A short fragment fades over half its length.
  Fragment tiny(make_clip({0.5f, 0.5f, 0.5f, 0.5f}));
  // min(96, 4 / 2) = 2 frames fade, with gains 1/2 and 0, which gives 0.25 and 0 before the six
  // frames of padding.
  auto padded = tiny.fit_slot(10);
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->clip.samples, (std::vector<float>{0.5f, 0.5f, 0.25f, 0.0f, 0, 0, 0, 0, 0, 0}));
}

// With nothing to pad there is no fade either; the last samples must keep their full level.
TEST(FragmentFitSlot, LeavesAFragmentOfTheSlotsLengthAlone) {
  Fragment fragment(make_clip(std::vector<float>(1000, 0.5f)));
  auto fitted = fragment.fit_slot(1000);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->clip.samples, fragment.clip.samples);
}

TEST(FragmentFitSlot, Refusals) {
  Fragment long_read(tone(72000, 0.5f));
  // 72000 - 48000 = 24000 frames, which is 0.50 s at 48 kHz.
  auto too_long = long_read.fit_slot(48000);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(),
            "The pickup is 0.50 s too long. Select more time or try a shorter read to keep both "
            "hosts in sync.");
  // A slot of no frames means that nothing was selected, so it gets its own message instead of
  // "1.50 s too long".
  auto no_slot = long_read.fit_slot(0);
  ASSERT_FALSE(no_slot);
  EXPECT_EQ(no_slot.error().text(),
            "Select the host audio to replace, or drop onto the host name to add a take.");
  auto empty = Fragment(make_clip({})).fit_slot(10);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "No audio to insert");
  // Two samples on two channels are one frame. The slot's frame count times two channels overflows
  // 64 bits, so it must be refused before memory is sized from it.
  auto huge = Fragment(make_clip({0.1f, 0.1f}, 2)).fit_slot(UINT64_MAX);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().text(), "Selection is too long");
}

// The levels are 20 dB apart, but the gain stops at 9 dB, about 2.82 times, so 0.01 becomes
// roughly 0.028. The limit holds in the other direction too: going from 0.5 to 0.01 would take
// about -34 dB and gets -9.
TEST(FragmentVoiceLevel, RaisesAtMostNineDecibels) {
  const Clip original = tone(4800, 0.1f);
  Fragment quiet(tone(4800, 0.01f));
  auto gain = quiet.match_voice_level(original, 0, 4800);
  ASSERT_TRUE(gain) << gain.error().joined();
  // Two layers: the outer one says whether the call was valid, the inner one whether a gain was
  // found.
  ASSERT_TRUE(*gain);
  EXPECT_DOUBLE_EQ(**gain, 9.0);
  EXPECT_NEAR(quiet.clip.samples[0], 0.01 * std::pow(10.0, 9.0 / 20.0), 1e-6);

  Fragment loud(tone(4800, 0.5f));
  auto lowered = loud.match_voice_level(tone(4800, 0.01f), 0, 4800);
  ASSERT_TRUE(lowered && *lowered);
  EXPECT_DOUBLE_EQ(**lowered, -9.0);
}

// Matching 1.0 would take about 6.02 dB, but a peak of 0.5 is at -6.02 dBFS and may rise only to
// -1, which leaves 5.02 dB.
TEST(FragmentVoiceLevel, KeepsThePeakBelowMinusOneDbfs) {
  Fragment fragment(tone(4800, 0.5f));
  auto gain = fragment.match_voice_level(tone(4800, 1.0f), 0, 4800);
  ASSERT_TRUE(gain && *gain);
  EXPECT_NEAR(**gain, -1.0 - 20.0 * std::log10(0.5), 1e-9);
  EXPECT_NEAR(peak_dbfs(peak_of(fragment.clip.samples)), -1.0, 1e-4);
}

TEST(FragmentVoiceLevel, GivesNoGainWithoutSpeechAndRefusesABadPhrase) {
  Fragment fragment(tone(4800, 0.2f));
  const auto before = fragment.clip.samples;
  auto silent = fragment.match_voice_level(make_clip(std::vector<float>(4800, 0.0f)), 0, 4800);
  ASSERT_TRUE(silent);
  // Silence in the original is no error: the call succeeds without a gain and leaves the samples
  // alone.
  EXPECT_FALSE(*silent);
  EXPECT_EQ(fragment.clip.samples, before);

  // An empty range, a reversed one and one that ends a single frame past the 4800. None of them
  // may change the samples.
  for (auto [start, end] :
       std::vector<std::pair<uint64_t, uint64_t>>{{10, 10}, {20, 10}, {0, 4801}}) {
    auto refused = fragment.match_voice_level(tone(4800, 0.1f), start, end);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Select a phrase in the original");
  }
  EXPECT_EQ(fragment.clip.samples, before);
}

// 4800 frames at 48 kHz are 0.1 s, which is 4410 frames at 44.1 kHz. The words scale by the same
// ratio: 480 becomes 441 and 960 becomes 882.
TEST(FragmentConvert, MovesTheWordsToTheNewFrameCount) {
  Fragment fragment(tone(4800, 0.2f), words({{480, 960}}), quorvel_core::json::Value("v"));
  auto converted = fragment.convert(quorvel_core::Format{44100, 1, 16});
  ASSERT_TRUE(converted) << converted.error().joined();
  EXPECT_EQ(converted->clip.frames(), 4410u);
  EXPECT_EQ(converted->clip.bits, 16);
  ASSERT_TRUE(converted->transcript);
  EXPECT_EQ(converted->transcript->words[0].start_sample, 441u);
  EXPECT_EQ(converted->transcript->words[0].end_sample, 882u);
  EXPECT_EQ(converted->voice, fragment.voice);
}

// The voice fills the middle third, frames 4800 to 9600. The expected positions are worked out
// from voice_range, so the test does not depend on how much margin that leaves around the voice.
TEST(FragmentCleanEdges, KeepsOnlyTheVoicedFrames) {
  std::vector<float> samples(14400, 0.0f);
  for (size_t i = 4800; i < 9600; ++i) samples[i] = (i % 2 ? -0.5f : 0.5f);
  Fragment fragment(make_clip(samples), words({{5000, 6000}}), std::nullopt);
  const auto range = fragment.clip.voice_range(fragment.transcript);
  ASSERT_TRUE(range);
  // Guards the test itself: if the range began at 0, the checks of shifted positions below would
  // prove nothing.
  ASSERT_GT(range->first, 0u);
  const Fragment cleaned = fragment.clean_edges();
  EXPECT_EQ(cleaned.clip.frames(), range->second - range->first);
  EXPECT_EQ(cleaned.clip.samples[4800 - range->first], 0.5f);
  ASSERT_TRUE(cleaned.transcript);
  EXPECT_EQ(cleaned.transcript->words[0].start_sample, 5000 - range->first);

  const Fragment all_voice(tone(4800, 0.5f));
  // A clip that is voice throughout has nothing to remove. A silent one also comes back whole, not
  // empty.
  EXPECT_EQ(all_voice.clean_edges().clip.samples, all_voice.clip.samples);
  const Fragment silence(make_clip(std::vector<float>(4800, 0.0f)));
  EXPECT_EQ(silence.clean_edges().clip.samples, silence.clip.samples);
}

// 1000 frames replace 1000 frames, so the take's word at 3000 stays there, and the fragment's word
// at 10 lands at 1000 + 10. Words from "recogniser" and "generator" together give the engine
// "mixed".
TEST(FragmentSplice, ReplacesTheSelectionWithAnImportedClip) {
  TempProject project(4800, words({{100, 200}, {3000, 3100}}, "recogniser"));
  auto edit = spoken(1000, 0.3f).splice(project.store, "L1", 1000, 2000);
  ASSERT_TRUE(edit) << edit.error().joined();
  ASSERT_EQ(edit->parts.size(), 3u);
  EXPECT_EQ(edit->parts[0], piece(TempProject::kTakeFile, 0, 1000));
  EXPECT_EQ(edit->parts[2], piece(TempProject::kTakeFile, 2000, 4800));
  const Piece& inserted = edit->parts[1];
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(inserted.source.rfind("takes/L1/imports/clip-", 0), 0u) << inserted.source;
  EXPECT_EQ(inserted.end_sample - inserted.start_sample, 1000u);
  auto reader = WavReader::open(project / inserted.source);
  ASSERT_TRUE(reader) << reader.error().joined();
  EXPECT_EQ(reader->bits(), 24);  // the take's format

  ASSERT_TRUE(edit->transcript);
  EXPECT_EQ(edit->transcript->engine, "mixed");
  ASSERT_EQ(edit->transcript->words.size(), 3u);
  EXPECT_EQ(edit->transcript->words[1].start_sample, 1010u);
  EXPECT_EQ(edit->transcript->words[2].start_sample, 3000u);
  // Only values were computed.
  EXPECT_TRUE(project.take().edits.empty());
}

// Start and end may both equal the take's length, which appends. No empty piece is left after the
// insertion, hence two parts and 4800 + 1000 frames.
TEST(FragmentSplice, InsertsAtAPoint) {
  TempProject project(4800);
  auto edit = spoken(1000, 0.3f).splice(project.store, "L1", 4800, 4800);
  ASSERT_TRUE(edit) << edit.error().joined();
  ASSERT_EQ(edit->parts.size(), 2u);
  EXPECT_EQ(pieces_length(edit->parts), 5800u);
}

// L9 does not exist, while L2 exists without a take, and each case has its own message.
TEST(FragmentSplice, Refusals) {
  TempProject project(4800);
  quorvel_core::Line other;
  other.id = "L2";
  other.text = "No take.";
  project.store.project.lines.push_back(other);

  struct Case {
    const char* line;
    uint64_t start;
    uint64_t end;
    Fragment fragment;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"L9", 0, 0, spoken(10, 0.3f), "Unknown line L9"},
      {"L2", 0, 0, spoken(10, 0.3f), "Select a take first"},
      {"L1", 0, 4801, spoken(10, 0.3f), "Selection exceeds the take"},
      {"L1", 20, 10, spoken(10, 0.3f), "Selection exceeds the take"},
      {"L1", 0, 10, Fragment(make_clip({})), "No audio to insert"},
  };
  for (const auto& c : cases) {
    auto edit = c.fragment.splice(project.store, c.line, c.start, c.end);
    ASSERT_FALSE(edit) << c.message;
    EXPECT_EQ(edit.error().text(), c.message);
  }
  // Every refusal comes before the clip is written, so not even the imports folder appears.
  EXPECT_FALSE(fs::exists(project / "takes/L1/imports"));
}

// On an episode's track the total must not change, or the hosts would drift apart. 1000 frames in
// a selection of 2000 are padded: 1000 + 2000 + 1800 = 4800. In a selection of 500 they are 500
// frames too long, about 0.0104 s, shown as 0.01.
TEST(FragmentSplice, FillsAPodcastTrackSelectionExactly) {
  TempProject project(4800);
  auto episode = project.store.project.create_episode("Pilot", {"Ann", "Bob"}, "", "");
  ASSERT_TRUE(episode) << episode.error().joined();
  const std::string track = episode->tracks[0];
  project.add_take(track, "t001", "takes/" + track + "/t001_20260101T000000Z.wav", 4800);

  auto fitted = spoken(1000, 0.3f).splice(project.store, track, 1000, 3000);
  ASSERT_TRUE(fitted) << fitted.error().joined();
  EXPECT_EQ(pieces_length(fitted->parts), 4800u);
  auto too_long = spoken(1000, 0.3f).splice(project.store, track, 1000, 1500);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(),
            "The pickup is 0.01 s too long. Select more time or try a shorter read to keep both "
            "hosts in sync.");
}

// The project already holds t001, so the new take is t002, and project.take() returns it because
// attaching also makes it active. The stereo clip ends up in the project's own format.
TEST(FragmentAttach, AddsATakeWithTheWordsAndVoice) {
  TempProject project(4800);
  Fragment fragment(make_clip(std::vector<float>(9600, 0.2f), 2), words({{10, 20}}),
                    quorvel_core::json::Value{{"name", "Ava"}});
  auto take_id = fragment.attach(project.store, "L1", "hash");
  ASSERT_TRUE(take_id) << take_id.error().joined();
  EXPECT_EQ(*take_id, "t002");
  const Take& take = project.take();
  EXPECT_EQ(take.id, "t002");
  EXPECT_EQ(take.format, project.store.project.audio);
  EXPECT_EQ(take.transcript, fragment.transcript);
  EXPECT_EQ(take.extra.at("voice"), *fragment.voice);
  EXPECT_EQ(take.text_sha256, "hash");
  EXPECT_TRUE(fs::exists(project / take.file));

  auto unknown = fragment.attach(project.store, "L9", "hash");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Unknown line L9");
}

TEST(FragmentAttach, GivesAPodcastTrackOneChannel) {
  TempProject project(4800);
  // Both the project and the clip have two channels here, so the single channel at the end can
  // only come from the line being an episode's track.
  project.store.project.audio.channels = 2;
  auto episode = project.store.project.create_episode("Pilot", {"Ann", "Bob"}, "", "");
  ASSERT_TRUE(episode) << episode.error().joined();
  ASSERT_TRUE(project.store.commit());
  Fragment fragment(make_clip(std::vector<float>(9600, 0.2f), 2));
  auto take_id = fragment.attach(project.store, episode->tracks[1], "");
  ASSERT_TRUE(take_id) << take_id.error().joined();
  EXPECT_EQ(project.take(episode->tracks[1]).format.channels, 1);
}

}  // namespace
}  // namespace quorvel_audio::fragment
