/*
 * Checks the record that audit_take builds for a take: its issues, its measured levels and how the
 * heard words compare with the script. A test fills a fresh AuditProject with lines, adds a take
 * from made-up samples, changes the stored line or take where the case needs it, and then audits
 * the line looked up by its id. Level tests mostly go through audit_samples, which keeps the
 * transcript equal to the script so that only the audio varies. Issues are compared as whole
 * lists, so their order counts too. The AuditFailures tests separate damaged audio, which still
 * gives a record, from an empty or cancelled audit, which gives an error.
 */
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audit_fixtures.hpp"
#include "quorvel/audio/audit.hpp"

namespace quorvel_audio::audit {
namespace {

using audit_testing::alternating;
using audit_testing::AuditProject;
using audit_testing::heard;
namespace fs = std::filesystem;
using quorvel_core::Line;
using quorvel_core::Take;

// The cancel flag handed to audit_take. False lets the audit run; the cancellation test passes a
// true flag of its own.
const std::atomic<bool> kGo{false};
constexpr const char* kText = "the quick brown fox jumps";

// Names come in the record's own order, so comparing them checks the order of the keys as well as
// their presence.
std::vector<std::string> keys(const json::Value& record) {
  std::vector<std::string> names;
  for (const auto& item : record.items()) names.push_back(item.key());
  return names;
}

std::vector<std::string> issue_list(const json::Value& record) {
  return record.at("issues").get<std::vector<std::string>>();
}

// A take whose heard words read the line exactly, so only its audio can raise issues.
json::Value audit_samples(const std::vector<float>& samples, uint16_t channels = 1) {
  AuditProject project;
  project.add_line("L1", kText);
  project.add_take("L1", "t001", samples, channels).transcript = heard(kText);
  auto record = audit_take(project.store, project.line("L1"), kGo);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed audit is reported
  // here and the caller gets an empty value that has no issues to read.
  EXPECT_TRUE(record) << record.error().joined();
  return record ? *record : json::Value();
}

struct LevelCase {
  const char* name;
  std::vector<float> samples;
  std::vector<std::string> issues;
};

std::vector<float> sine(uint64_t frames, double hz, float a) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = a * static_cast<float>(std::sin(2.0 * M_PI * hz * i / 48000.0));
  }
  return samples;
}

std::vector<float> quarter_wave(uint64_t frames, float a) {
  // +a +a -a -a: a sine at a quarter of the rate sampled 45 degrees off its crests, so its
  // true peak is a x sqrt(2) while no sample exceeds a.
  std::vector<float> samples(frames);
  // i / 2 pairs the samples: 0 and 1 give +a, 2 and 3 give -a, 4 and 5 give +a again. With a = 0.9
  // the wave between the samples reaches about 1.27, over full scale.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 2) % 2 ? -a : a;
  return samples;
}

TEST(AuditLevels, IssuesFollowPeakTruePeakAndLength) {
  // The cases test both sides of a limit. At 48 kHz, 4752 frames are 99 ms and very short, 4800
  // are 100 ms and not. A peak of 0.001 is -60 dBFS and only low, while 0.0005, about -66 dBFS, is
  // near silence. A quiet take gets one of these two issues, not both, and a clipping peak
  // likewise replaces true_peak_risk.
  const std::vector<LevelCase> cases = {
      {"ordinary", alternating(48000, 0.5f), {}},
      {"peak exactly 0.9999", alternating(48000, 0.9999f), {"clipping_risk"}},
      {"full scale", alternating(48000, 1.0f), {"clipping_risk"}},
      // Below the clipping peak, yet a full-scale alternation overshoots between samples.
      {"peak 0.9998", alternating(48000, 0.9998f), {"true_peak_risk"}},
      {"loud low tone", sine(48000, 100.0, 0.9f), {}},
      {"intersample overs", quarter_wave(48000, 0.9f), {"true_peak_risk"}},
      {"peak 0.0005", alternating(48000, 0.0005f), {"near_silence"}},
      {"digital silence", std::vector<float>(48000, 0.0f), {"near_silence"}},
      {"peak 0.001", alternating(48000, 0.001f), {"low_peak"}},
      {"peak -35 dBFS", alternating(48000, 0.017783f), {"low_peak"}},
      {"peak -29.9 dBFS", alternating(48000, 0.032f), {}},
      {"99 ms", alternating(4752, 0.5f), {"very_short"}},
      {"100 ms", alternating(4800, 0.5f), {}},
      {"one frame", alternating(1, 0.5f), {"very_short"}},
      {"short and silent", std::vector<float>(480, 0.0f), {"near_silence", "very_short"}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Value record = audit_samples(c.samples);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(issue_list(record), c.issues);
  }
}

TEST(AuditLevels, MeasuresLevelsLoudnessAndDuration) {
  // A 1 kHz sine at half scale: peak and true peak -6 dB, RMS -9 dB, mono loudness about -9 LUFS.
  const json::Value record = audit_samples(sine(96000, 1000.0, 0.5f));
  // A cycle takes 48 samples, so sample 12 is a crest and the sample peak is the full 0.5, or
  // -6.02 dB. The RMS of a sine is its peak over sqrt(2), here 0.354 or -9.03 dB.
  EXPECT_NEAR(record.at("peak_dbfs").get<double>(), -6.02, 0.05);
  EXPECT_NEAR(record.at("rms_dbfs").get<double>(), -9.03, 0.05);
  EXPECT_NEAR(record.at("true_peak_dbtp").get<double>(), -6.02, 0.2);
  EXPECT_NEAR(record.at("integrated_lufs").get<double>(), -9.0, 0.5);
  EXPECT_EQ(record.at("duration_ms").get<uint64_t>(), 2000u);
}

TEST(AuditLevels, RmsCoversEverySample) {
  std::vector<float> half(48000, 0.0f);
  // Half the samples are a steady 0.5 and half are zero, so the mean square is 0.125 and the RMS
  // 0.354, or -9.03 dB. Leaving out the silent half would give -6.02 dB, the same as the peak.
  for (size_t i = 0; i < 24000; ++i) half[i] = 0.5f;
  const json::Value record = audit_samples(half);
  EXPECT_NEAR(record.at("peak_dbfs").get<double>(), 20.0 * std::log10(0.5), 1e-4);
  EXPECT_NEAR(record.at("rms_dbfs").get<double>(), 20.0 * std::log10(0.5 / std::sqrt(2.0)), 1e-4);
}

TEST(AuditLevels, SilenceReadsAsFloorWithoutLoudness) {
  const json::Value record = audit_samples(std::vector<float>(48000, 0.0f));
  EXPECT_EQ(record.at("peak_dbfs").get<double>(), -120.0);
  EXPECT_EQ(record.at("rms_dbfs").get<double>(), -120.0);
  EXPECT_EQ(record.at("true_peak_dbtp").get<double>(), -120.0);
  EXPECT_TRUE(record.at("integrated_lufs").is_null());
}

TEST(AuditLevels, LongTakeIsReadToItsLastBlock) {
  // Three blocks; the only sound sits in the last one.
  std::vector<float> samples(300000, 0.0f);
  // A reader that stopped before the last block would find only zeros and report the -120 floor
  // instead of about -1.94 dB.
  samples[290000] = 0.8f;
  const json::Value record = audit_samples(samples);
  EXPECT_NEAR(record.at("peak_dbfs").get<double>(), 20.0 * std::log10(0.8), 1e-4);
  EXPECT_EQ(record.at("duration_ms").get<uint64_t>(), 6250u);
}

TEST(AuditLevels, StereoDurationCountsFramesNotSamples) {
  std::vector<float> samples(96000, 0.0f);
  // Only odd indexes are set, so the left channel stays silent while the right one alternates. The
  // 96000 samples are 48000 frames, or 1000 ms; counting samples would give 2000.
  for (size_t i = 1; i < samples.size(); i += 2) samples[i] = (i / 2) % 2 ? -0.5f : 0.5f;
  const json::Value record = audit_samples(samples, 2);
  EXPECT_EQ(record.at("duration_ms").get<uint64_t>(), 1000u);
  EXPECT_NEAR(record.at("peak_dbfs").get<double>(), 20.0 * std::log10(0.5), 1e-4);
  EXPECT_EQ(issue_list(record), std::vector<std::string>{});
}

struct RecordCase {
  const char* name;
  // Runs on the stored line and take after the take was added with matching words and fingerprint,
  // so each case states only how it differs from a clean take.
  std::function<void(Line&, Take&)> change;
  std::vector<std::string> issues;
};

TEST(AuditRecords, IssuesFollowTakeAndReading) {
  const std::vector<RecordCase> cases = {
      {"clean", [](Line&, Take&) {}, {}},
      {"dropped frames", [](Line&, Take& t) { t.xruns = 3; }, {"dropped_frames"}},
      {"script changed",
       [](Line& l, Take& t) {
         // The transcript follows the new text, so the reading stays clean; only the fingerprint,
         // taken from the old text when the take was added, no longer fits.
         l.text = "the quick brown fox leaps";
         t.transcript = heard(l.text);
       },
       {"script_changed"}},
      {"no fingerprint",
       [](Line& l, Take& t) {
         // Without a fingerprint there is nothing to compare the new text with, so the same edit
         // as in the case above raises no issue.
         t.text_sha256.clear();
         l.text = "the quick brown fox leaps";
         t.transcript = heard(l.text);
       },
       {}},
      {"no transcript", [](Line&, Take& t) { t.transcript.reset(); }, {"no_transcript"}},
      {"partial transcript",
       [](Line&, Take& t) { t.transcript = heard(kText, true); },
       {"partial_transcript"}},
      {"extra words",
       [](Line&, Take& t) { t.transcript = heard("the quick brown fox jumps high"); },
       {"check_reading"}},
      {"pickup of the end",
       [](Line&, Take& t) { t.transcript = heard("brown fox jumps"); },
       {"pickup", "check_reading"}},
      {"nothing heard", [](Line&, Take& t) { t.transcript = heard(""); }, {"check_reading"}},
      {"reads another line",
       [](Line&, Take& t) { t.transcript = heard("a completely different sentence here"); },
       {"check_reading", "possible_wrong_line"}},
      {"everything at once",
       [](Line&, Take& t) {
         t.xruns = 1;
         t.transcript = heard("a completely different sentence here", true);
       },
       // A partial reading is never taken for another line.
       {"dropped_frames", "partial_transcript", "check_reading"}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    AuditProject project;
    project.add_line("L2", "a completely different sentence here");
    project.add_line("L1", kText);
    Take& take = project.add_take("L1", "t001", alternating(48000, 0.5f));
    take.transcript = heard(kText);
    // Must come after add_take: a text changed earlier would be the one the fingerprint is made
    // from, and script_changed would not appear.
    c.change(**project.store.project.edit("L1"), take);
    auto record = audit_take(project.store, project.line("L1"), kGo);
    ASSERT_TRUE(record) << record.error().joined();
    EXPECT_EQ(issue_list(*record), c.issues);
    if (c.issues == std::vector<std::string>{"check_reading", "possible_wrong_line"}) {
      EXPECT_EQ(record->at("reading").at("suggested_line"), "L2");
    }
  }
}

TEST(AuditRecords, RecordKeysAndReading) {
  AuditProject project;
  project.add_line("L1", kText);
  project.add_take("L1", "t001", alternating(48000, 0.5f)).transcript = heard("brown fox jumps");
  auto record = audit_take(project.store, project.line("L1"), kGo);
  ASSERT_TRUE(record) << record.error().joined();
  EXPECT_EQ(keys(*record), (std::vector<std::string>{"active", "take_id", "issues", "reading",
                                                     "peak_dbfs", "rms_dbfs", "duration_ms",
                                                     "integrated_lufs", "true_peak_dbtp"}));
  EXPECT_EQ(record->at("active"), true);
  EXPECT_EQ(record->at("take_id"), "t001");
  const json::Value& reading = record->at("reading");
  EXPECT_EQ(keys(reading),
            (std::vector<std::string>{"missing", "unexpected", "substitutions", "match_percent",
                                      "suggested_line", "partial"}));
  EXPECT_EQ(reading.at("missing"), json::Value::array({"the", "quick"}));
  EXPECT_EQ(reading.at("unexpected"), json::Value::array());
  EXPECT_TRUE(reading.at("suggested_line").is_null());
}

TEST(AuditRecords, ReadingJsonForm) {
  quorvel_core::transcript::ReadCheck check;
  check.missing = {"brown"};
  check.unexpected = {0, 4};
  // The number keys become strings in JSON but keep their numeric order; sorted as text, 10 would
  // come before 2.
  check.substitutions = {{2, "fox"}, {10, "jumps"}};
  check.match_percent = 60;
  check.suggested_line = "L9";
  check.partial = true;
  EXPECT_EQ(json::write(reading_json(check), json::Style::compact),
            R"({"missing":["brown"],"unexpected":[0,4],"substitutions":{"2":"fox","10":"jumps"},)"
            R"("match_percent":60,"suggested_line":"L9","partial":true})");
  check.suggested_line.reset();
  EXPECT_TRUE(reading_json(check).at("suggested_line").is_null());
}

TEST(AuditRecords, LineWithoutActiveTakeIsUnrecorded) {
  const char* expected =
      R"({"active":false,"take_id":null,"issues":["unrecorded"],"reading":null,)"
      R"("peak_dbfs":null,"rms_dbfs":null,"duration_ms":null,"integrated_lufs":null,)"
      R"("true_peak_dbtp":null})";
  AuditProject project;
  project.add_line("L1", kText);
  auto none = audit_take(project.store, project.line("L1"), kGo);
  ASSERT_TRUE(none) << none.error().joined();
  EXPECT_EQ(json::write(*none, json::Style::compact), expected);

  // A trashed take does not count as active, so the line gives the same record as one with no
  // take, with neither the take's id nor its levels.
  project.add_take("L1", "t001", alternating(48000, 0.5f)).trashed = true;
  auto trashed = audit_take(project.store, project.line("L1"), kGo);
  ASSERT_TRUE(trashed) << trashed.error().joined();
  EXPECT_EQ(json::write(*trashed, json::Style::compact), expected);
}

TEST(AuditRecords, OtherTakeIsNotActiveAndKeepsItsOwnFingerprint) {
  AuditProject project;
  project.add_line("L1", "the quick brown fox leaps");
  project.add_take("L1", "t001", alternating(48000, 0.5f)).transcript = heard(kText);
  // The text must change between the two add_take calls: t001 keeps the fingerprint of the old
  // words, t002 gets one of the new. Both transcripts match the new text, so only the fingerprints
  // set the two results apart.
  Line& line = **project.store.project.edit("L1");
  line.text = kText;  // t001 was recorded for other words
  project.add_take("L1", "t002", alternating(48000, 0.5f)).transcript = heard(kText);
  // The overload that names a take audits it even when it is not active; the shorter one below
  // picks the active take, here t002, the last one added.
  auto record = audit_take(project.store, project.line("L1"), project.line("L1").takes[0], kGo);
  ASSERT_TRUE(record) << record.error().joined();
  EXPECT_EQ(record->at("active"), false);
  EXPECT_EQ(record->at("take_id"), "t001");
  EXPECT_EQ(issue_list(*record), std::vector<std::string>{"script_changed"});
  auto active = audit_take(project.store, project.line("L1"), kGo);
  ASSERT_TRUE(active) << active.error().joined();
  EXPECT_EQ(active->at("take_id"), "t002");
  EXPECT_EQ(issue_list(*active), std::vector<std::string>{});
}

TEST(AuditFailures, UnreadableAudioIsRecorded) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> cases = {
      {"missing file", [](const fs::path& file) { fs::remove(file); }},
      {"not audio", [](const fs::path& file) { std::ofstream(file, std::ios::trunc) << "junk"; }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    AuditProject project;
    project.add_line("L1", kText);
    Take& take = project.add_take("L1", "t001", alternating(48000, 0.5f));
    // This and the missing transcript show that issues not drawn from the audio are still listed
    // when the file cannot be read.
    take.xruns = 2;
    damage(project.store.root / take.file);
    auto record = audit_take(project.store, project.line("L1"), kGo);
    ASSERT_TRUE(record) << record.error().joined();
    EXPECT_EQ(keys(*record), (std::vector<std::string>{
                                 "active", "take_id", "issues", "reading", "peak_dbfs", "rms_dbfs",
                                 "duration_ms", "integrated_lufs", "true_peak_dbtp", "error"}));
    EXPECT_EQ(issue_list(*record),
              (std::vector<std::string>{"dropped_frames", "no_transcript", "unreadable_audio"}));
    EXPECT_TRUE(record->at("peak_dbfs").is_null());
    EXPECT_TRUE(record->at("duration_ms").is_null());
    EXPECT_FALSE(record->at("error").get<std::string>().empty());
  }
}

TEST(AuditFailures, EmptyRecordingAndCancellationEndTheAudit) {
  AuditProject project;
  project.add_line("L1", kText);
  project.add_take("L1", "t001", {});
  auto empty = audit_take(project.store, project.line("L1"), kGo);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().joined(), "Empty recording");

  // The new take becomes the active one, so the error below comes from the flag and not from the
  // empty take.
  project.add_take("L1", "t002", alternating(48000, 0.5f));
  const std::atomic<bool> stop{true};
  auto cancelled = audit_take(project.store, project.line("L1"), stop);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().joined(), "Audio check cancelled");
}

TEST(AuditFailures, EditedTakeOfNoFramesIsEmpty) {
  AuditProject project;
  project.add_line("L1", kText);
  Take& take = project.add_take("L1", "t001", alternating(4800, 0.5f));
  // The piece starts and ends at frame 100, so nothing plays although the file holds 4800 frames.
  // Emptiness is judged by the edited length.
  take.edits = {quorvel_core::Piece{false, take.file, 100, 100}};
  auto record = audit_take(project.store, project.line("L1"), kGo);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().joined(), "Empty recording");
}

TEST(AuditLevels, EditedTakeIsMeasuredThroughItsPieces) {
  // The loud half is cut away; only the quiet half plays.
  std::vector<float> samples = alternating(96000, 0.0005f);
  for (size_t i = 0; i < 48000; ++i) samples[i] = i % 2 ? -0.9f : 0.9f;
  AuditProject project;
  project.add_line("L1", kText);
  Take& take = project.add_take("L1", "t001", samples);
  take.transcript = heard(kText);
  // Frames 48000 to 96000 are kept, the end not included: 48000 frames, or 1000 ms. Measuring the
  // whole file would give 2000 ms and a peak of 0.9, with no near_silence.
  take.edits = {quorvel_core::Piece{false, take.file, 48000, 96000}};
  auto record = audit_take(project.store, project.line("L1"), kGo);
  ASSERT_TRUE(record) << record.error().joined();
  EXPECT_EQ(issue_list(*record), std::vector<std::string>{"near_silence"});
  EXPECT_EQ(record->at("duration_ms").get<uint64_t>(), 1000u);
}

}  // namespace
}  // namespace quorvel_audio::audit

namespace quorvel_audio::audit {
namespace {

TEST(AuditRecords, PodcastTrackHasNoReadingOrScriptCheck) {
  AuditProject project;
  auto episode = project.store.project.create_episode("Pilot", {"Ann", "Bo"}, "", "");
  ASSERT_TRUE(episode) << episode.error().joined();
  const std::string track = episode->tracks[0];
  Take& take = project.add_take(track, "t001", alternating(48000, 0.5f));
  take.transcript = heard("whatever was said");
  // On a scripted line this fingerprint would raise script_changed and the words above
  // check_reading. An episode track is not compared with a script, so neither appears and reading
  // is null.
  take.text_sha256 = "stale";
  auto record = audit_take(project.store, project.line(track), kGo);
  ASSERT_TRUE(record) << record.error().joined();
  EXPECT_TRUE(record->at("reading").is_null());
  EXPECT_EQ(issue_list(*record), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel_audio::audit
