/*
 * Exercises the export sheet of a Studio, from choosing a scope to planning files and wording the
 * summary. Most tests send command strings such as "format:mp3" and then read the results from
 * draft() and export_settings. Planning is queued on the fixture's executor, so a plan stays in
 * the Planning state until a test runs that queue. Tests about timing step through the queue by
 * hand, and the summary test also plants finished plans of its own. The closing test calls the
 * delivery functions on plain settings and paths, with no sheet open.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
using quorvel_audio::export_::Settings;
using quorvel_core::json::Value;
using testing::StudioFixture;

struct ExportSheetTest : StudioFixture {
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
  }

  // Looked up through studio on every call, so it still points at the right draft after a test
  // replaces studio with open(). Being a reference, it also lets tests plant a folder, a page or a
  // whole plan.
  ExportDraft& draft() { return studio->sheet_state.export_draft; }

  // Runs the queued planning too, so the plan has settled on return. The ASSERT leaves just this
  // helper, and the calling test carries on after a failure here.
  void open_export() {
    ASSERT_TRUE(studio->open_sheet("Export"));
    machine.executor.run_all();
  }

  // Success comes back as an empty string, so one EXPECT_EQ can cover accepted and refused
  // commands alike.
  std::string command_error(std::string_view id) {
    auto done = studio->handle_command(id);
    return done ? std::string() : done.error().text();
  }
};

TEST_F(ExportSheetTest, OpeningChoosesTheScopeFromSelectionFilterAndWorkspace) {
  studio->chosen = {"L1", "L3", "L4"};
  open_export();
  EXPECT_EQ(draft().scope, "Selection");
  studio->sheet.clear();

  studio->chosen.clear();
  studio->query = "hello";
  // Setting the query is not enough by itself: the line list has to be rebuilt before the sheet
  // can see a filter.
  studio->refresh_lines(false);
  open_export();
  EXPECT_EQ(draft().scope, "Filtered");
  studio->sheet.clear();

  // A line is chosen and the query is still "hello", yet the Podcast workspace outranks both and
  // gives "Project".
  studio->chosen = {"L1"};
  studio->prefs.mode = modes::Workspace::Podcast;
  open_export();
  EXPECT_EQ(draft().scope, "Project");
}

TEST_F(ExportSheetTest, ScopesKeepUnarchivedLinesOfTheWorkspace) {
  // A1 is chosen as well, but must be missing from every scope below.
  studio->chosen = {"L3", "A1"};
  studio->query = "again";
  studio->refresh_lines(false);
  studio->prefs.line = "L1";
  using Ids = std::set<std::string>;
  EXPECT_EQ(delivery::scope_line_ids(*studio, "Project"), (Ids{"L1", "L2", "L3", "L4"}));
  EXPECT_EQ(delivery::scope_line_ids(*studio, "Selection"), (Ids{"L3"}));
  EXPECT_EQ(delivery::scope_line_ids(*studio, "Filtered"), (Ids{"L3"}));
  EXPECT_EQ(delivery::scope_line_ids(*studio, "Line"), (Ids{"L1"}));
  // Rows count the workspace's lines and not the filtered ones: row 2 is L3 although the filter
  // leaves one line. Row 99 is past the end and is skipped without an error.
  const std::vector<std::size_t> rows{0, 2, 99};
  EXPECT_EQ(delivery::collect_row_ids(*studio, rows), (Ids{"L1", "L3"}));
  // None of the script's lines belongs to this workspace, so even the widest scope is empty.
  studio->prefs.mode = modes::Workspace::Podcast;
  EXPECT_TRUE(delivery::scope_line_ids(*studio, "Project").empty());
}

TEST_F(ExportSheetTest, EscapePutsBackWhatWasInForceWhenTheSheetOpened) {
  const fs::path before = script.root() / "out";
  // Set before the sheet opens, so it is part of the state that Escape has to restore.
  draft().folder = before;
  studio->chosen = {"L1"};
  open_export();
  ASSERT_TRUE(studio->handle_command("format:mp3"));
  ASSERT_TRUE(studio->handle_command("scope:Project"));
  ASSERT_TRUE(studio->chosen_path("dest", script.root() / "elsewhere"));
  ASSERT_TRUE(studio->handle_command("escape"));
  EXPECT_EQ(studio->sheet, "");
  EXPECT_EQ(studio->export_settings.format, "wav");
  EXPECT_EQ(draft().folder, before);
  // This is the scope chosen on opening because L1 was selected, not the "Project" picked
  // afterwards.
  EXPECT_EQ(draft().scope, "Selection");

  // Escape on the Audio Settings view only drops what changed there.
  open_export();
  ASSERT_TRUE(studio->handle_command("advanced"));
  ASSERT_TRUE(studio->handle_command("echannels:2"));
  // Typed text lives in the input until submit, so Escape has to reset the input as well as the
  // settings.
  studio->sheet_input("Head cut (ms)")->text = "250";
  ASSERT_TRUE(studio->handle_command("escape"));
  EXPECT_EQ(studio->sheet, "Export");
  EXPECT_FALSE(draft().advanced_open);
  EXPECT_EQ(studio->export_settings.channels, 1u);
  EXPECT_EQ(studio->input_value("Head cut (ms)"), "0");
}

TEST_F(ExportSheetTest, PlansFromAFreshReadAndDropsStaleRuns) {
  // Opened without open_export so that the plan is still waiting in the queue and the refusal to
  // submit can be seen.
  ASSERT_TRUE(studio->open_sheet("Export"));
  EXPECT_EQ(export_plan_problem(*studio), "Checking export filenames…");
  EXPECT_EQ(command_error("submit"), "Checking export filenames…");
  machine.executor.run_all();
  ASSERT_EQ(draft().plan.state, ExportPlan::State::Ready);
  EXPECT_EQ(draft().plan.plan["file_count"], 2u);
  EXPECT_EQ(draft().plan.plan["skipped_unrecorded"], 2u);
  EXPECT_FALSE(export_plan_problem(*studio));

  // Only the newest run counts; one that ends after the sheet closed changes nothing either.
  ASSERT_TRUE(studio->handle_command("format:both"));
  ASSERT_TRUE(studio->handle_command("format:mp3"));
  // Two runs are waiting. This finishes the one for "both" and delivers its result, which must be
  // ignored while the "mp3" run is outstanding.
  machine.executor.run_background(0);
  machine.executor.run_main();
  EXPECT_EQ(draft().plan.state, ExportPlan::State::Planning);
  machine.executor.run_all();
  ASSERT_EQ(draft().plan.state, ExportPlan::State::Ready);
  EXPECT_EQ(draft().plan.plan["files"][0]["path"], "L1.mp3");
  ASSERT_TRUE(studio->handle_command("format:wav"));
  studio->sheet.clear();
  machine.executor.run_all();
  // Planning was set by "format:wav"; a late result that was wrongly accepted would have made it
  // Ready.
  EXPECT_EQ(draft().plan.state, ExportPlan::State::Planning);

  // Another program saves the project while the sheet is open.
  open_export();
  auto other = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(other);
  // A second Store on the same folder commits, so the file on disk no longer matches the project
  // this studio holds. The next plan reads the disk afresh and fails.
  other->project.lines[1].text = "Changed elsewhere.";
  ASSERT_TRUE(other->commit());
  ASSERT_TRUE(studio->handle_command("trim-silence"));
  machine.executor.run_all();
  ASSERT_EQ(draft().plan.state, ExportPlan::State::Failed);
  EXPECT_EQ(draft().plan.error, kPlanProjectChanged);
  EXPECT_EQ(command_error("submit"), kPlanProjectChanged);

  // Nothing recorded in scope.
  studio = open();
  studio->chosen = {"L2"};
  open_export();
  EXPECT_EQ(export_plan_problem(*studio), "No recordings in this selection");
}

TEST_F(ExportSheetTest, TheSummaryPagesThroughSevenFilesAndWarnsOfExistingOnes) {
  open_export();
  // Plants a finished plan for the given page and returns its summary. The plan lists one file but
  // claims seven, which shows that the totals come from the counts and not from the length of the
  // list. A null next means there is no further page.
  const auto plan_page = [&](uint64_t page, Value next, uint64_t existing) {
    draft().preview_page = page;
    Value plan = Value::object();
    plan["file_count"] = 7u;
    plan["existing_count"] = existing;
    plan["skipped_unrecorded"] = 1u;
    plan["files"] = Value::array({Value{{"path", "a.wav"}, {"exists", true}}});
    plan["next_offset"] = std::move(next);
    draft().plan = ExportPlan{ExportPlan::State::Ready, {}, std::move(plan)};
    return delivery::export_summary(*studio);
  };
  auto first = plan_page(0, 3u, 1);
  EXPECT_EQ(first.message, "7 audio files   ·   1 unrecorded");
  // Pages hold three files, so seven files need three pages: offsets 0, 3 and 6.
  EXPECT_EQ(first.pager, "1 of 3");
  EXPECT_FALSE(first.previous);
  EXPECT_TRUE(first.next);
  ASSERT_EQ(first.files.size(), 1u);
  EXPECT_TRUE(first.files[0].exists);
  EXPECT_EQ(first.warning, "One existing file will be replaced.");
  EXPECT_EQ(first.manifests, "Includes manifest.json");
  EXPECT_TRUE(delivery::has_existing_files(draft().plan));
  auto last = plan_page(2, nullptr, 4);
  EXPECT_EQ(last.pager, "3 of 3");
  EXPECT_TRUE(last.previous);
  EXPECT_FALSE(last.next);
  EXPECT_EQ(last.warning, "4 existing files will be replaced.");

  // Any option change returns to the first page; the pager keeps its place.
  draft().preview_page = 2;
  ASSERT_TRUE(studio->handle_command("preview-page:prev"));
  EXPECT_EQ(draft().preview_page, 1u);
  ASSERT_TRUE(studio->handle_command("csv"));
  EXPECT_EQ(draft().preview_page, 0u);
  // Replaces the planted plan with a real one. Its two files fit on one page, so the pager text is
  // empty.
  machine.executor.run_all();
  const auto summary = delivery::export_summary(*studio);
  EXPECT_EQ(summary.message, "2 audio files   ·   2 unrecorded");
  EXPECT_EQ(summary.pager, "");
  EXPECT_EQ(summary.manifests, "Includes manifest.json and manifest.csv");
  EXPECT_EQ(summary.warning, "");
  EXPECT_FALSE(delivery::has_existing_files(draft().plan));
  // A plan that has not been made holds no counts, and must read as having no existing files.
  EXPECT_FALSE(delivery::has_existing_files(ExportPlan{}));
}

TEST_F(ExportSheetTest, ProcessingInputsAreReadStrictlyInOrder) {
  // An empty error means submit must accept the input. typed needs at least one entry, because its
  // front is used for the trace and the checks.
  struct Case {
    std::string normalize;
    bool trim;
    std::vector<std::pair<std::string, std::string>> typed;
    std::string error;
  };
  // Text is refused when it parses but makes no sense, such as "nan" and "-inf", and when it does
  // not fit: 4294967296 is 2^32, one more than 32 unsigned bits can hold. Surrounding spaces and a
  // leading plus are accepted.
  const std::vector<Case> cases{
      {"Off", true, {{"Threshold (dB)", "5"}}, "Use a value from -120 to 0 for Threshold (dB)"},
      {"Loudness", false, {{"LUFS", "-80"}}, "Use a value from -70 to 0 for LUFS"},
      {"Off", false, {{"Head cut (ms)", "-5"}}, "Enter a whole number for Head cut (ms)"},
      {"Off", false, {{"Head cut (ms)", ""}}, "Enter a whole number for Head cut (ms)"},
      {"Peak", false, {{"Peak (dB)", "nan"}}, "Enter a number for Peak (dB)"},
      {"Loudness", false, {{"Ceiling (dB)", "-inf"}}, "Enter a number for Ceiling (dB)"},
      {"Off", false, {{"Tail cut (ms)", "4294967296"}}, "Enter a whole number for Tail cut (ms)"},
      // The first failure is the one shown.
      {"Off",
       true,
       {{"Tail cut (ms)", "x"}, {"Head pad (ms)", "x"}},
       "Enter a whole number for Tail cut (ms)"},
      // With trimming off the pads and threshold are neither shown nor read.
      {"Off", false, {{"Threshold (dB)", "5"}, {"Head pad (ms)", "x"}}, ""},
      {"Loudness", false, {{"LUFS", " -23.5 "}, {"Head cut (ms)", "+40"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.front().first + " = " + c.typed.front().second);
    // The cases share one studio, so the sheet and the settings are reset to keep one case from
    // leaking into the next.
    studio->sheet.clear();
    studio->export_settings = Settings::defaults();
    studio->export_settings.trim_silence = c.trim;
    open_export();
    ASSERT_TRUE(studio->handle_command("advanced"));
    ASSERT_TRUE(studio->handle_command("normalize:" + c.normalize));
    for (const auto& [label, text] : c.typed) studio->sheet_input(label)->text = text;
    // Copied after the commands and before submit, so the comparison shows that a refused submit
    // stores none of the fields.
    const Settings before = studio->export_settings;
    EXPECT_EQ(command_error("submit"), c.error);
    if (!c.error.empty()) {
      EXPECT_EQ(studio->export_settings, before);
      EXPECT_TRUE(draft().advanced_open);
      EXPECT_EQ(studio->sheet_input(c.typed.front().first)->text, c.typed.front().second);
    } else {
      EXPECT_FALSE(draft().advanced_open);
      // An accepted submit starts a new plan, which is still queued because the executor has not
      // run.
      EXPECT_EQ(draft().plan.state, ExportPlan::State::Planning);
    }
  }
  // These read what the last case left behind, so that case has to stay at the end of the table.
  EXPECT_EQ(studio->export_settings.normalize_lufs, -23.5);
  EXPECT_FALSE(studio->export_settings.normalize_peak);
  EXPECT_EQ(studio->export_settings.cut_head_ms, 40u);
}

TEST_F(ExportSheetTest, APresetCarriesItsNormalizationIntoTheAudioSettings) {
  open_export();
  EXPECT_EQ(draft().normalize, "Off");
  ASSERT_TRUE(studio->handle_command("preset:game-wav"));
  EXPECT_EQ(draft().normalize, "Loudness");
  ASSERT_TRUE(studio->handle_command("advanced"));
  // Submitting reads the inputs back into the settings. If a preset value were lost or rounded on
  // the way, the match below would fail.
  ASSERT_TRUE(studio->handle_command("submit"));
  const std::vector<std::string_view> names(quorvel_audio::export_::preset_names.begin(),
                                            quorvel_audio::export_::preset_names.end());
  EXPECT_EQ(delivery::matching_preset(names, studio->export_settings), "game-wav");
}

TEST_F(ExportSheetTest, PresetsFormatLinesAndFolderNames) {
  // "nope" is no preset and comes first, so the search has to step over unknown names.
  const std::vector<std::string_view> names{"nope", "game-wav", "game-mp3", "wav-master"};
  for (const auto name : quorvel_audio::export_::preset_names) {
    EXPECT_EQ(delivery::matching_preset(names, *Settings::preset(name)), std::string(name));
  }
  Settings changed = *Settings::preset("game-wav");
  // One differing field is enough to stop the settings from matching any preset.
  changed.true_peak_db = -2.0;
  EXPECT_FALSE(delivery::matching_preset(names, changed));

  struct Case {
    std::string preset;
    std::function<void(Settings&)> change;
    std::string line;
  };
  // Whole kilohertz print without decimals, while 44100 becomes "44.1 kHz". The "both" format
  // shows the WAV bit depth and the MP3 quality together, and vbr 2 prints as "V2" in place of a
  // bit rate.
  const std::vector<Case> cases{
      {"wav-master", nullptr, "48 kHz · 24-bit · Mono"},
      {"game-wav", nullptr, "48 kHz · 16-bit · Mono · -16 LUFS · Trim"},
      {"game-mp3", nullptr, "48 kHz · 192 kbps · Mono · -16 LUFS · Trim"},
      {"wav-master",
       [](Settings& s) {
         s.format = "both";
         s.sample_rate = 44100;
         s.vbr = 2;
         s.channels = 2;
         s.normalize_peak = -1.5;
       },
       "44.1 kHz · 24-bit · V2 · Stereo · -1.5 dBFS"},
  };
  for (const auto& c : cases) {
    Settings settings = *Settings::preset(c.preset);
    // A null change means the preset is used as it is; calling an empty std::function would throw.
    if (c.change) c.change(settings);
    EXPECT_EQ(delivery::format_line(settings), c.line);
  }

  // The last two folder names are kept, a trailing slash makes no difference, and the root stands
  // for itself.
  EXPECT_EQ(delivery::folder_text("/home/ann/Show/exports"), "Show  ›  exports");
  EXPECT_EQ(delivery::folder_text("/home/ann/Show/exports/"), "Show  ›  exports");
  EXPECT_EQ(delivery::folder_text("/exports"), "exports");
  EXPECT_EQ(delivery::folder_text("/"), "/");
}

}  // namespace
}  // namespace quorvel_gui
