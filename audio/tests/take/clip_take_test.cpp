/*
 * Checks how a clip becomes a take of a project line, first in memory and then saved.
 * add_clip_take writes an import file and records the take in the open project without saving it;
 * attach_with also commits the project and moves the import to the take's final path. attach does
 * the same for audio that already has a file, which must survive. When a step is refused, the line
 * has to return to its earlier state and no import may be left behind.
 */
#include <cmath>
#include <regex>

#include <gtest/gtest.h>

#include "quorvel/audio/take.hpp"
#include "quorvel/core/record_json.hpp"
#include "take_fixtures.hpp"

namespace quorvel_audio {
namespace {

using take_testing::files_in;
using take_testing::make_clip;
using take_testing::ramp;
using take_testing::read_text;
using take_testing::words;

class ClipTake : public ::testing::Test {
 protected:
  // Looks the line up again at each call, so tests see the project as it is now. Both dereferences
  // assume that L1 exists, which TempProject provides.
  const quorvel_core::Line& line() { return **project.store.project.line("L1"); }
  std::filesystem::path imports() const { return project / "takes/L1/imports"; }
  take_testing::TempProject project;
};

TEST_F(ClipTake, AddsAnActiveTakeWithoutSaving) {
  const std::string saved = read_text(project / "project.json").value_or("");
  const Clip clip = make_clip(std::vector<float>(4800, 0.0f), 1, 48000, 24);
  auto files = add_clip_take(clip, project.store, "L1", "hash-of-text");
  ASSERT_TRUE(files) << files.error().joined();

  EXPECT_TRUE(
      std::regex_match(files->take_file, std::regex("takes/L1/t001_[0-9]{8}T[0-9]{9}Z\\.wav")))
      << files->take_file;
  // The audio is still at its import path. take_file is only the name reserved for it, and the
  // move belongs to attaching.
  EXPECT_TRUE(std::filesystem::exists(project / files->import_file));
  EXPECT_FALSE(std::filesystem::exists(project / files->take_file));
  EXPECT_EQ(read_text(project / "project.json"), saved);

  ASSERT_EQ(line().takes.size(), 1u);
  // This reference is read only before the second add below, since a growing list of takes may
  // move its elements.
  const auto& take = line().takes[0];
  EXPECT_EQ(take.id, "t001");
  EXPECT_EQ(take.file, files->take_file);
  EXPECT_TRUE(
      std::regex_match(take.recorded_at, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z")));
  // 4800 frames at 48000 per second last 100 ms.
  EXPECT_EQ(take.duration_ms, 100u);
  EXPECT_EQ(take.format, (quorvel_core::Format{48000, 1, 24}));
  // Silence has no finite level in decibels, so the peak is reported as the floor of -120.
  EXPECT_EQ(take.peak_dbfs, -120.0);
  EXPECT_FALSE(take.clipped);
  EXPECT_EQ(take.text_sha256, "hash-of-text");
  EXPECT_EQ(take.xruns, 0u);
  EXPECT_TRUE(take.notes.empty());
  EXPECT_FALSE(take.trashed);
  EXPECT_TRUE(take.edits.empty());
  EXPECT_FALSE(take.transcript);
  EXPECT_TRUE(take.extra.empty());
  EXPECT_EQ(line().active_take_id, "t001");
  EXPECT_EQ(line().status, "recorded");

  auto second = add_clip_take(clip, project.store, "L1", "hash-of-text");
  ASSERT_TRUE(second);
  EXPECT_EQ(line().active_take_id, "t002");
}

TEST_F(ClipTake, PeakGivesLevelAndClipping) {
  // The clipping level lies between the second and fourth case: a magnitude of 0.999995 counts as
  // clipped, 0.99998 does not. Expected levels widen the float to double before the logarithm,
  // because a double logarithm of the decimal literal would give a slightly different number.
  struct Case {
    float peak;
    double dbfs;
    bool clipped;
  } cases[] = {{1.0f, 0.0, true},
               {-0.999995f, 20 * std::log10(double{0.999995f}), true},
               {0.5f, 20 * std::log10(0.5), false},
               {0.99998f, 20 * std::log10(double{0.99998f}), false}};
  for (const auto& c : cases) {
    // The peak sits in the second channel and may be negative, so both channels and magnitudes
    // must count. The NaN must neither become the peak nor make the add fail.
    Clip clip = make_clip({0.1f, c.peak, std::nanf(""), 0.0f}, 2);
    ASSERT_TRUE(add_clip_take(clip, project.store, "L1", "h"));
    const auto& take = line().takes.back();
    EXPECT_DOUBLE_EQ(take.peak_dbfs, c.dbfs) << c.peak;
    EXPECT_EQ(take.clipped, c.clipped) << c.peak;
    EXPECT_EQ(take.format.channels, 2);
  }
}

TEST_F(ClipTake, RefusesWithoutAudioOrLine) {
  const auto before = project.store.project;
  // One sample spread over two channels is not a whole frame, so this clip counts as empty.
  auto empty = add_clip_take(make_clip({0.5f}, 2), project.store, "L1", "h");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "No audio captured");
  auto unknown = add_clip_take(ramp(10), project.store, "L9", "h");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Unknown line L9");
  EXPECT_EQ(project.store.project, before);
  // Refusals come before any folder is made, for the known line as well as for the unknown one.
  EXPECT_FALSE(std::filesystem::exists(project / "takes/L1/imports"));
  EXPECT_FALSE(std::filesystem::exists(project / "takes/L9"));
}

TEST_F(ClipTake, AttachSavesAndMovesTheFile) {
  const Clip clip = ramp(4800);
  auto id = clip.attach_with(project.store, "L1", "h", Adjustment{});
  ASSERT_TRUE(id) << id.error().joined();
  EXPECT_EQ(*id, "t001");
  const auto& take = line().takes.at(0);
  EXPECT_TRUE(files_in(imports()).empty());
  // ramp makes a 32-bit clip whose values are exact in float, so the samples read back can be
  // compared for equality.
  auto back = Clip::read(project / take.file);
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_EQ(back->samples, clip.samples);

  // A second store reads the project from disk, which shows that the take was committed and not
  // just added in memory.
  auto reopened = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  auto saved = reopened->project.line("L1");
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)->takes, line().takes);
  EXPECT_EQ((*saved)->active_take_id, "t001");
}

TEST_F(ClipTake, ExternalEditNotesTheTakeAndMayLeaveTheSelection) {
  ASSERT_TRUE(ramp(480).attach_with(project.store, "L1", "h", Adjustment{}));
  // Sets a status other than "recorded", so the checks below can tell whether attaching touched
  // it.
  project.store.project.edit("L1").value()->status = "approved";

  // With false, the new take is stored but both the active take and the line's status stay. With
  // true, further down, the new take becomes active and the status returns to "recorded".
  auto kept = ramp(480).attach_with(project.store, "L1", "h",
                                    Adjustment{adjust::ExternalEdit{"t001", false}});
  ASSERT_TRUE(kept) << kept.error().joined();
  EXPECT_EQ(*kept, "t002");
  EXPECT_EQ(line().takes.at(1).notes, "External edit of t001");
  EXPECT_EQ(line().active_take_id, "t001");
  EXPECT_EQ(line().status, "approved");

  auto made_active = ramp(480).attach_with(project.store, "L1", "h",
                                           Adjustment{adjust::ExternalEdit{"t001", true}});
  ASSERT_TRUE(made_active);
  EXPECT_EQ(line().active_take_id, "t003");
  EXPECT_EQ(line().status, "recorded");
}

TEST_F(ClipTake, FragmentBringsWordsAndVoice) {
  auto transcript = words({{0, 100}, {200, 400}});
  transcript.engine = "test";
  auto voice = quorvel_core::json::Value::object();
  voice["name"] = "Ava";
  voice["speed"] = 1.5;
  auto id = ramp(480).attach_with(project.store, "L1", "h",
                                  Adjustment{adjust::Fragment{transcript, voice}});
  ASSERT_TRUE(id) << id.error().joined();
  const auto& take = line().takes.at(0);
  EXPECT_EQ(take.transcript, transcript);
  ASSERT_TRUE(take.extra.contains("voice"));
  EXPECT_EQ(take.extra.at("voice"), voice);

  // A Fragment without words or voice must leave the transcript unset and add no "voice" key at
  // all, rather than store an empty value under it.
  auto plain = ramp(480).attach_with(project.store, "L1", "h", Adjustment{adjust::Fragment{}});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(line().takes.at(1).transcript);
  EXPECT_FALSE(line().takes.at(1).extra.contains("voice"));
}

TEST_F(ClipTake, RefusedCommitRestoresTheLineAndRemovesTheImport) {
  ASSERT_TRUE(ramp(480).attach_with(project.store, "L1", "h", Adjustment{}));
  // This has to be a copy: a reference would follow the line through the failed attach and compare
  // it with itself.
  const quorvel_core::Line before = line();
  // Another program saves the project meanwhile.
  auto other = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(other);
  other->project.name = "Renamed";
  ASSERT_TRUE(other->commit());

  // project.store still holds the state from before the other commit, so its own commit is
  // refused. By then the take and its import exist, and both have to be undone.
  auto id = ramp(480).attach_with(project.store, "L1", "h", Adjustment{});
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().text(), "Project changed on disk. Reload before saving");
  EXPECT_EQ(line(), before);
  EXPECT_TRUE(files_in(imports()).empty());
  EXPECT_EQ(files_in(project / "takes/L1").size(), 2u);  // the first take and imports/
}

TEST_F(ClipTake, AttachFromAFileNeverRemovesTheFile) {
  // The source lies outside the line's imports folder and belongs to the caller, so neither a
  // refused nor a successful attach may move or delete it.
  const auto source = project / "outside.wav";
  take_testing::write_wav(source, ramp(480));
  auto other = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(other);
  other->project.name = "Renamed";
  ASSERT_TRUE(other->commit());

  auto refused = ramp(480).attach(project.store, "L1", source, "h");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::filesystem::exists(source));
  EXPECT_TRUE(line().takes.empty());
  EXPECT_TRUE(files_in(imports()).empty());

  // Opening the store again picks up the renamed project, so the next commit is no longer refused.
  // The id is t001 because the refused attempt left no take behind.
  project.store = *quorvel_core::Store::open(project.root());
  auto id = ramp(480).attach(project.store, "L1", source, "h");
  ASSERT_TRUE(id) << id.error().joined();
  EXPECT_EQ(*id, "t001");
  EXPECT_EQ(line().active_take_id, "t001");
  EXPECT_TRUE(std::filesystem::exists(source));
}

TEST_F(ClipTake, AttachRefusalsChangeNothing) {
  // A copy of the whole project, so that a change to any of its compared fields by a refused
  // attach would show.
  const auto before = project.store.project;
  auto empty = make_clip({}).attach_with(project.store, "L1", "h", Adjustment{});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "No audio captured");
  auto unknown = ramp(10).attach_with(project.store, "nope", "h", Adjustment{});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Unknown line nope");
  EXPECT_EQ(project.store.project, before);
}

}  // namespace
}  // namespace quorvel_audio
