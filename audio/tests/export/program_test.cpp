/*
 * Checks the two exports that build one WAV out of several takes: export_sequence, which lays
 * takes one after another with a gap, and export_episode, which sums tracks into a mix. Each test
 * fills a scratch project, exports into its delivery folder and reads the audio back through
 * samples_of to compare it with samples computed here. The JSON written beside the audio, a cue
 * sheet or a transcript, is parsed and checked as well. Refused and cancelled sequence exports
 * must leave the folder empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "export_fixtures.hpp"
#include "quorvel/audio/export.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/json.hpp"

namespace {

using namespace quorvel_audio::export_testing;
using quorvel_audio::program::export_episode;
using quorvel_audio::program::export_sequence;
using quorvel_audio::timeline::Timeline;
namespace json = quorvel_core::json;

// All samples of a WAV file.
std::vector<float> samples_of(const fs::path& path) {
  auto file = Timeline::file(path);
  EXPECT_TRUE(file) << file.error().joined();
  // The failure is already recorded above. Returning an empty vector lets the caller's own
  // comparison fail too, without touching a file that did not open.
  if (!file) return {};
  auto clip = file->read(0, file->frames);
  EXPECT_TRUE(clip) << clip.error().joined();
  return clip ? clip->samples : std::vector<float>{};
}

// A chapter with a recorded line, an unrecorded one and another recorded one, so that skipping
// happens in the middle. The takes stay available as first and second for computing the expected
// audio.
struct Chapter : ExportProject {
  std::vector<float> first = tone(0.5, 440, 0.25f);
  std::vector<float> second = tone(0.3, 660, 0.5f);

  Chapter() {
    // Same rate, channel count and bit depth as the takes on disk, so the exported samples can be
    // compared for exact equality.
    store.project.audio = quorvel_core::Format{kRate, 1, 32};
    add_line("L1", "One.");
    add_take("L1", first);
    add_line("L2", "Not yet.");
    add_line("L3", "Three.");
    add_take("L3", second);
  }
};

TEST(ExportSequence, LaysTakesEndToEndWithTheGapBetween) {
  Chapter p;
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  auto result = export_sequence(p.store, p.lines(), "Chapter_1", 250, p.delivery, false,
                                [&](uint64_t done, uint64_t total) -> quorvel_core::Status {
                                  calls.emplace_back(done, total);
                                  return {};
                                });
  ASSERT_TRUE(result) << result.error().joined();
  // One step before the only block, then the closing step.
  EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {1, 1}}));
  // 250 ms at 48 kHz is 48000 * 250 / 1000 = 12000 samples.
  const uint64_t gap = 12000;
  const uint64_t a = p.first.size();
  const uint64_t b = p.second.size();
  const json::Value expected = {{"path", (p.delivery / "Chapter_1.wav").string()},
                                {"cues", (p.delivery / "Chapter_1.json").string()},
                                {"duration_ms", (a + gap + b) * 1000 / kRate},
                                {"recorded", 2},
                                {"skipped", 1}};
  EXPECT_EQ(json::write(*result), json::write(expected));

  auto sheet = json::parse(read_file(p.delivery / "Chapter_1.json"));
  ASSERT_TRUE(sheet);
  // L2 has no passage and adds no second gap: L3 starts at 24000 + 12000 = 36000 samples, which is
  // 750 ms.
  const json::Value cues = {{"sample_rate", kRate},
                            {"gap_ms", 250},
                            {"passages",
                             {{{"id", "L1"},
                               {"take", "t001"},
                               {"start_sample", 0},
                               {"end_sample", a},
                               {"start_ms", 0},
                               {"text", "One."}},
                              {{"id", "L3"},
                               {"take", "t001"},
                               {"start_sample", a + gap},
                               {"end_sample", a + gap + b},
                               {"start_ms", (a + gap) * 1000 / kRate},
                               {"text", "Three."}}}}};
  EXPECT_EQ(json::write(*sheet), json::write(cues));

  std::vector<float> expected_samples = p.first;
  // Growing the vector to a + gap appends the silence, so the second take lands on the sample
  // where its cue says it starts.
  expected_samples.resize(a + gap, 0.0f);
  expected_samples.insert(expected_samples.end(), p.second.begin(), p.second.end());
  EXPECT_EQ(samples_of(p.delivery / "Chapter_1.wav"), expected_samples);
}

TEST(ExportSequence, RefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    const char* file;
    uint32_t gap_ms;
    bool recorded;
    const char* error;  // nullptr: written
  };
  // The two gap cases sit on either side of the limit: 10000 ms is accepted and 10001 is refused.
  // The name with ../ would lead out of the delivery folder.
  const Case cases[] = {
      {"longest gap", "longest", 10000, true, nullptr},
      {"gap too long", "long", 10001, true, "Choose a gap of up to 10 seconds"},
      {"unsafe name", "../up", 0, true, "Choose a safe chapter filename"},
      {"no takes", "empty", 0, false, "No recordings in this chapter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Chapter p;
    std::vector<const quorvel_core::Line*> lines = p.lines();
    // lines[1] is L2, the line without a take, so nothing is left to export.
    if (!c.recorded) lines = {lines[1]};
    auto result = export_sequence(p.store, lines, c.file, c.gap_ms, p.delivery, false);
    if (!c.error) {
      ASSERT_TRUE(result) << result.error().joined();
      // The names are fixed because only the first case expects success.
      EXPECT_EQ(files_under(p.delivery), (std::vector<std::string>{"longest.json", "longest.wav"}));
      // Writing it again needs the overwrite flag.
      auto again = export_sequence(p.store, lines, c.file, c.gap_ms, p.delivery, false);
      ASSERT_FALSE(again);
      EXPECT_TRUE(export_sequence(p.store, lines, c.file, c.gap_ms, p.delivery, true));
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), c.error);
    EXPECT_TRUE(files_under(p.delivery).empty());
  }
}

TEST(ExportSequence, CancellingLeavesNothing) {
  // Refused at the first step, and at the closing step after the audio was written.
  for (const bool at_end : {false, true}) {
    Chapter p;
    auto result = export_sequence(p.store, p.lines(), "cancelled", 0, p.delivery, false,
                                  [&](uint64_t done, uint64_t total) -> quorvel_core::Status {
                                    // Progress here is {0, 1} and then {1, 1}. With at_end false
                                    // the first call fails; with it true the first call passes and
                                    // only the second, where done equals total, fails.
                                    if (!at_end || done == total) {
                                      return quorvel_core::fail("Export cancelled");
                                    }
                                    return {};
                                  });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "Export cancelled");
    EXPECT_TRUE(files_under(p.delivery).empty());
  }
}

TEST(ExportEpisode, ALoudMixIsScaledDownInsteadOfClipping) {
  ExportProject p;
  p.store.project.audio = quorvel_core::Format{kRate, 1, 16};
  quorvel_core::episode::Episode episode;
  episode.id = "ep_001";
  episode.title = "Pilot";
  episode.hosts = {"Ava", "Ben"};
  episode.tracks = {"ep_001_a", "ep_001_b"};
  // The ids match episode.tracks, which is how the episode finds its recordings.
  p.add_line("ep_001_a", "");
  p.add_line("ep_001_b", "");
  // Two tracks at 0.9 in phase: the plain sum peaks at 1.8.
  p.add_take("ep_001_a", tone(1.0, 440, 0.9f));
  p.add_take("ep_001_b", tone(1.0, 440, 0.9f));
  p.store.project.episodes.push_back(episode);

  auto result = export_episode(p.store, episode, "pilot", p.delivery, false);
  ASSERT_TRUE(result) << result.error().joined();
  EXPECT_EQ((*result)["duration_ms"], 1000);
  // The given name is a stem: the mix adds _mix.wav and the transcript _transcript.json.
  EXPECT_EQ((*result)["path"], (p.delivery / "pilot_mix.wav").string());

  // Scaled as a whole, the mix is the tone itself; clipped, it would flatten at every crest.
  const std::vector<float> mix = samples_of(p.delivery / "pilot_mix.wav");
  // 1.8 scaled down to full scale is 1.0, so the ideal is the same tone at amplitude 1.
  const std::vector<float> ideal = tone(1.0, 440, 1.0f);
  ASSERT_EQ(mix.size(), ideal.size());
  float worst = 0.0f;
  for (size_t i = 0; i < mix.size(); ++i) worst = std::max(worst, std::fabs(mix[i] - ideal[i]));
  // Leaves room for 16-bit rounding, about 0.00003 a step. Clipping would be far outside it: the
  // sum passes 1.0 wherever the sine is above about 0.56, giving errors of up to 0.44.
  EXPECT_LT(worst, 0.001f);

  auto transcript = json::parse(read_file(p.delivery / "pilot_transcript.json"));
  ASSERT_TRUE(transcript);
  EXPECT_EQ((*transcript)["episode"]["id"], "ep_001");
  EXPECT_TRUE((*transcript)["turns"].is_array());
}

}  // namespace
