/*
 * Exercises the guided practice session, in which a Tour counts steps up to 11 and Studio commands
 * start it, move it and end it. Starting practice switches the studio to a new project under the
 * support folder and remembers the earlier root in the tour, and "end-guide" goes back there.
 * Tests that need no practice project put a Tour straight into the studio. The "guide-" commands
 * make selections on the chosen line, so those tests select a line first and then read the wave or
 * word selection.
 */
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/guide.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/startup.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

// The files under `folder` with their bytes, for "nothing changed" checks.
std::map<std::string, std::string> contents(const fs::path& folder) {
  // Keyed by relative path in a sorted map, so two snapshots compare equal whatever order the
  // directory is read in. Empty folders leave no trace.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    }
  }
  return files;
}

std::vector<fs::path> practice_folders(const fs::path& support) {
  std::vector<fs::path> found;
  // directory_iterator throws on a missing folder, and before the first practice run there may be
  // none.
  if (!fs::exists(support / "Practice")) return found;
  for (const auto& entry : fs::directory_iterator(support / "Practice")) {
    found.push_back(entry.path());
  }
  return found;
}

// A mono 24-bit WAV at 48 kHz: silence with a loud 440 Hz tone over frames [from, to).
std::string tone_wav(uint32_t frames, uint32_t from, uint32_t to) {
  std::string bytes = silent_wav(frames);
  // The samples sit at the end of the file with three bytes per frame, so the header length is
  // found by subtraction.
  const std::size_t data = bytes.size() - std::size_t{frames} * 3;
  // The second bound keeps the writes inside the file when `to` lies past the last frame.
  for (uint32_t i = from; i < to && i < frames; ++i) {
    const double value = 0.5 * std::sin(2 * M_PI * 440 * i / 48000.0);
    // 8388607 is 2^23 - 1, the largest 24-bit sample, so the tone peaks at about half of full
    // scale.
    const auto sample = static_cast<int32_t>(std::lround(value * 8388607));
    for (int b = 0; b < 3; ++b) {
      // WAV stores the low byte first: a sample of 4194304 (0x400000) becomes 00 00 40. The shift
      // keeps the sign, so negative samples come out in two's complement.
      bytes[data + std::size_t{i} * 3 + static_cast<std::size_t>(b)] =
          static_cast<char>((sample >> (8 * b)) & 0xff);
    }
  }
  return bytes;
}

struct GuideTest : StudioFixture {
  std::shared_ptr<Studio> studio;
  fs::path support;

  void SetUp() override {
    script.save();
    studio = open();
    support = support_folder.path();
  }
  quorvel_core::Status run(std::string_view id) { return studio->handle_command(id); }
  std::string error_of(std::string_view id) {
    auto done = run(id);
    return done ? std::string() : done.error().joined();
  }
};

TEST(Tour, AdvancesOnlyFromTheCurrentStep) {
  // The tour moves when the finished step equals the current one: at step 3, finishing 5 or 2
  // changes nothing and finishing 3 gives 4. Step 11 is the last and stays put, and -1 matches no
  // step.
  const struct {
    uint8_t at;
    int done;
    uint8_t after;
  } cases[] = {{0, 0, 1}, {3, 5, 3}, {3, 2, 3}, {3, 3, 4}, {10, 10, 11}, {11, 11, 11}, {1, -1, 1}};
  for (const auto& c : cases) {
    Tour tour;
    tour.step = c.at;
    tour.advance(c.done);
    // Widened to int because a uint8_t would be printed as a character.
    EXPECT_EQ(tour.step, c.after) << int{c.at} << " " << c.done;
  }
}

TEST_F(GuideTest, CompletingAStepMovesTheTourOnceAndClearsTheSelectionAfterListening) {
  studio->complete_tour_step(0);  // no tour: nothing
  EXPECT_FALSE(studio->tour);
  studio->tour = Tour{3, script.root(), false};
  studio->select_visible_line(0);
  // Selecting a word sets the wave selection as well as the word anchor, so both have to be
  // cleared later.
  ASSERT_TRUE(studio->select_words(1, false));
  // A step finished out of turn must leave the selection alone too, not just the step number.
  studio->complete_tour_step(5);
  EXPECT_EQ(studio->tour->step, 3);
  EXPECT_TRUE(studio->wave.selection);
  studio->complete_tour_step(3);
  EXPECT_EQ(studio->tour->step, 4);
  EXPECT_FALSE(studio->wave.selection);
  EXPECT_FALSE(studio->words.anchor);
}

TEST_F(GuideTest, PracticeMakesAProjectUnderTheSupportFolderAndLeavesTheSampleAlone) {
  // Made in the same support folder beforehand, so the snapshot can show at the end that practice
  // did not touch it.
  auto sample = create_sample_project(support);
  ASSERT_TRUE(sample) << sample.error().joined();
  const auto sample_files = contents(sample->root);
  // Copied now, because starting practice replaces the studio's store.
  const fs::path earlier = studio->store.root;

  ASSERT_TRUE(run("practice"));
  const auto folders = practice_folders(support);
  ASSERT_EQ(folders.size(), 1u);
  const fs::path practice = folders.front();
  // Both sides are made canonical because one folder can be spelled in two ways, for instance
  // through a symbolic link.
  EXPECT_EQ(fs::canonical(studio->store.root), fs::canonical(practice));
  EXPECT_EQ(studio->store.project.name, "Practice Session");
  // The byte count pins the whole script text, so any edit to the script needs a new number here.
  EXPECT_EQ(read_file(practice / "First Light.csv").size(), 256u);
  EXPECT_TRUE(read_file(practice / "First Light.csv").starts_with("id,character,text,direction"));
  EXPECT_EQ(read_file(support / "guided-v1"), "1");
  ASSERT_TRUE(studio->tour);
  EXPECT_EQ(studio->tour->step, 0);
  EXPECT_EQ(studio->tour->return_to, earlier);
  EXPECT_EQ(studio->prefs.scope, "Project");

  // A second start makes no second project; it only closes the sheet.
  studio->sheet = kWelcomeSheet;
  ASSERT_TRUE(run("practice"));
  EXPECT_EQ(practice_folders(support).size(), 1u);
  EXPECT_TRUE(studio->sheet.empty());

  ASSERT_TRUE(run("sample"));
  EXPECT_EQ(studio->sheet, "Import Script");
  ASSERT_TRUE(studio->sheet_state.script_import);
  studio->sheet.clear();

  ASSERT_TRUE(run("end-guide"));
  EXPECT_FALSE(studio->tour);
  EXPECT_EQ(studio->store.root, earlier);
  EXPECT_EQ(studio->status, "Practice saved in Quorvel’s Practice folder");
  EXPECT_EQ(contents(sample->root), sample_files);
  EXPECT_TRUE(fs::exists(practice / "project.json"));  // practice is never deleted
}

TEST_F(GuideTest, TheAudiobookWorkspaceGetsTheBookScriptAndStaysInIt) {
  studio->prefs.mode = modes::Workspace::Audiobook;
  ASSERT_TRUE(run("practice"));
  const auto folders = practice_folders(support);
  ASSERT_EQ(folders.size(), 1u);
  const std::string csv = read_file(folders.front() / "First Light.csv");
  // A different script from the one above, with a chapter column; its length, start and end are
  // pinned.
  EXPECT_EQ(csv.size(), 327u);
  EXPECT_TRUE(csv.starts_with("id,chapter,character,text,direction\nbook_001,The Watch,"));
  EXPECT_TRUE(csv.ends_with("Let your voice lift.\n"));
  EXPECT_EQ(studio->prefs.mode, modes::Workspace::Audiobook);
}

TEST_F(GuideTest, EndingWhenTheEarlierProjectIsGoneKeepsTheGuideRunning) {
  ASSERT_TRUE(run("practice"));
  // Removes the folder that the tour would return to. Ending must then fail and keep the tour, so
  // that the command can be tried again.
  fs::remove_all(script.root());
  EXPECT_FALSE(run("end-guide"));
  ASSERT_TRUE(studio->tour);
  EXPECT_EQ(studio->tour->step, 0);
}

TEST_F(GuideTest, ActionsWithoutARunningGuide) {
  // "sample" needs a running tour, while ending or skipping without one succeeds and does nothing.
  EXPECT_EQ(error_of("sample"), "Open the guided session first");
  EXPECT_TRUE(run("end-guide"));
  EXPECT_TRUE(run("skip-step"));
  EXPECT_FALSE(studio->tour);
  // Called directly, so the error is known to come from the guide's own handler.
  EXPECT_FALSE(guide_command(*studio, "wander", ""));
  EXPECT_EQ(guide_command(*studio, "wander", "").error().joined(), "Unknown guide action");
}

TEST_F(GuideTest, SkipCompletesTheCurrentStepAndClearsTheSelections) {
  // Step 5 shows that skipping clears the selections at a step other than the listening one.
  studio->tour = Tour{5, script.root(), false};
  studio->select_visible_line(0);
  ASSERT_TRUE(studio->select_words(0, false));
  ASSERT_TRUE(run("skip-step"));
  EXPECT_EQ(studio->tour->step, 6);
  EXPECT_FALSE(studio->wave.selection);
  EXPECT_FALSE(studio->words.anchor);
  // Skipping at the last step still succeeds but goes no further.
  studio->tour->step = 11;
  ASSERT_TRUE(run("skip-step"));
  EXPECT_EQ(studio->tour->step, 11);
}

TEST_F(GuideTest, GuideWordSelectsTheMiddleWord) {
  studio->select_visible_line(0);  // L1: hello world hello
  ASSERT_TRUE(run("guide-word"));
  EXPECT_EQ(selected_word(*studio), 1u);

  // The index is half the word count, rounded down: one word gives 0, three give 1 and seven give
  // 3.
  const struct {
    std::vector<std::string> words;
    std::size_t selected;
  } cases[] = {{{"one"}, 0}, {{"a", "b", "c", "d", "e", "f", "g"}, 3}};
  for (const auto& c : cases) {
    studio->store.project.lines[0].active()->transcript = heard(c.words);
    ASSERT_TRUE(run("guide-word"));
    EXPECT_EQ(selected_word(*studio), c.selected) << c.words.size();
  }
}

TEST_F(GuideTest, GuideWordNamesWhatIsMissing) {
  studio->select_visible_line(1);  // L2: no take
  EXPECT_EQ(error_of("guide-word"), kRecordFirst);
  studio->select_visible_line(0);
  auto* take = studio->store.project.lines[0].active();
  // A transcript without words and no transcript at all are separate cases with their own
  // messages.
  take->transcript = heard({});
  EXPECT_EQ(error_of("guide-word"), "Record a spoken line to try word editing");
  take->transcript.reset();
  EXPECT_EQ(error_of("guide-word"), "Transcribe your recording first");
}

TEST_F(GuideTest, GuideTrimSelectsTheVoicedPartOrSaysThereAreNoQuietEdges) {
  // L1's take: a tone over seconds 1 to 3 of 4, no words to widen it.
  write_file(script.root() / studio->store.project.lines[0].takes[0].file,
             tone_wav(4 * 48000, 48000, 3 * 48000));
  auto* take = studio->store.project.lines[0].active();
  take->transcript.reset();
  // Moves to another line and back, so that selecting L1 is a real change made after its file was
  // rewritten.
  studio->select_visible_line(1);
  studio->select_visible_line(0);
  ASSERT_TRUE(run("guide-trim"));
  ASSERT_TRUE(studio->wave.selection);
  const auto [start, end] = *studio->wave.selection;
  // The edges are detected from the sound and so are not exact; 1500 frames is about 31 ms at 48
  // kHz.
  EXPECT_NEAR(static_cast<double>(start), 48000, 1500);
  EXPECT_NEAR(static_cast<double>(end), 3 * 48000, 1500);

  // L3's take, voiced from the first frame to the last: nothing quiet to trim.
  auto* voiced = studio->store.project.lines[2].active();
  voiced->transcript.reset();
  write_file(script.root() / voiced->file, tone_wav(4 * 48000, 0, 4 * 48000));
  studio->select_visible_line(2);
  ASSERT_TRUE(run("guide-trim"));
  // Finding nothing to trim is not an error: the command succeeds, leaves no selection and
  // explains itself in the status.
  EXPECT_FALSE(studio->wave.selection);
  EXPECT_EQ(studio->status, "No quiet edges. Drag to select what to keep or skip this step.");
}

TEST_F(GuideTest, GuidePauseSelectsTheGapBetweenWords) {
  studio->select_visible_line(0);  // words at 0, 1 and 2 s, each half a second
  ASSERT_TRUE(run("guide-pause"));
  ASSERT_TRUE(studio->wave.selection);
  const auto [start, end] = *studio->wave.selection;
  // The gaps run from 24000 to 48000 and from 72000 to 96000 frames. The bounds reach from the end
  // of the first word to the start of the last, so either gap passes.
  EXPECT_GE(start, 24000u);
  EXPECT_LE(end, 2 * 48000u);
  EXPECT_LT(start, end);
  EXPECT_FALSE(studio->words.anchor);

  studio->select_visible_line(1);  // no take
  // A line without a take gets the same advice as a long one.
  EXPECT_EQ(error_of("guide-pause"),
            "For a long take, drag across the waveform to select the audio yourself.");
}

TEST_F(GuideTest, CopyExampleInstallSkillAndShowFiles) {
  ASSERT_TRUE(run("practice"));
  // Placed on the step that copying the prompt completes, so the command moves the tour to 11.
  studio->tour->step = 10;
  ASSERT_TRUE(run("copy-example"));
  EXPECT_EQ(machine.clipboard.contents.size(), 95u);
  EXPECT_EQ(machine.clipboard.contents, guide::kExamplePrompt);
  EXPECT_EQ(studio->status, "Prompt copied. Paste it into a new Codex chat.");
  EXPECT_EQ(studio->tour->step, 11);

  TempFolder home;
  // Copied into a string because changing the variable can invalidate the pointer from getenv. A
  // null result is caught first, as a string cannot be built from it.
  const std::string saved_home = ::getenv("HOME") ? ::getenv("HOME") : "";
  ::setenv("HOME", home.path().c_str(), 1);
  // The result is kept and asserted after HOME is put back. A failed ASSERT returns at once, and
  // would leave the temporary home in force for later tests.
  const auto installed = run("install-skill");
  ::unsetenv("HOME");
  EXPECT_EQ(error_of("install-skill"), "No home directory");
  ::setenv("HOME", saved_home.c_str(), 1);
  ASSERT_TRUE(installed) << installed.error().joined();
  EXPECT_TRUE(studio->tour->skill_installed);
  EXPECT_TRUE(fs::exists(home.path() / ".agents" / "skills" / "quorvel" / "SKILL.md"));

  ASSERT_TRUE(run("practice-folder"));
  ASSERT_EQ(machine.launcher.opened.size(), 1u);
  EXPECT_EQ(machine.launcher.opened.front(), studio->store.root);
}

}  // namespace
}  // namespace quorvel_gui::testing
