/*
 * Runs exports end to end: a Studio plans and writes a small recorded project into a temporary
 * delivery folder, while fake services and a manual executor decide when each job runs. The start
 * command queues a background job that shares an ExportProgress record with the studio, and a
 * main-thread task then turns its report into the status line and clears export_run. The tests
 * compare the planned paths with the files on disk, measure loudness with ffmpeg, and interrupt
 * exports by cancelling them or saving the project from a second Store.
 */
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "export/export_fixtures.hpp"
#include "fakes.hpp"
#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
namespace ex = quorvel_audio::export_testing;
using quorvel_audio::export_::Settings;
using quorvel_core::json::Value;

// Three recorded lines of tones between short silences, and an unrecorded fourth, in a Studio
// on fake machine services; the delivery folder exists and is empty.
struct ExportJobsTest : ::testing::Test {
  // The machine and folders are declared before the studio, which is built from them, so they are
  // destroyed after it.
  testing::FakeMachine machine;
  quorvel_core::test_support::TempFolder support;
  ex::ExportProject project;
  std::shared_ptr<Studio> studio;

  void SetUp() override { build(2.5); }

  // Each take is the tone with 0.25 s of silence on both sides, 3 s for the default length. The
  // levels differ, so the takes differ in loudness and a preset that evens it out can be told from
  // one that leaves it alone.
  void build(double seconds) {
    const std::vector<float> levels{0.05f, 0.2f, 0.5f};
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::string id = "L" + std::to_string(i + 1);
      project.add_line(id, "Line " + id, "One");
      project.add_take(
          id, ex::joined({ex::silence(0.25), ex::tone(seconds, 440.0 + 110.0 * i, levels[i]),
                          ex::silence(0.25)}));
    }
    project.add_line("L4", "Not yet.", "One");
    // The studio opens its own Store from disk, so the lines and takes must be committed before
    // that.
    ASSERT_TRUE(project.store.commit());
    quorvel_core::test_support::write_file(support.path() / "guided-v1", "1");
    auto store = quorvel_core::Store::open(project.store.root);
    ASSERT_TRUE(store);
    studio = create_studio(machine.services(), std::move(*store), support.path());
    // Exports go to the folder in the sheet's draft. A test that creates a new studio has to set
    // this again.
    studio->sheet_state.export_draft.folder = project.delivery;
  }

  std::vector<std::string> delivered() const { return ex::files_under(project.delivery); }

  // Plans on the open sheet and returns the paths it names, manifests last.
  std::vector<std::string> plan() {
    EXPECT_TRUE(studio->open_sheet("Export"));
    // Opening the sheet only queues the planning; the plan is Ready after the jobs have run.
    machine.executor.run_all();
    const auto& plan = studio->sheet_state.export_draft.plan;
    EXPECT_EQ(plan.state, ExportPlan::State::Ready) << plan.error;
    std::vector<std::string> paths;
    for (const auto& file : plan.plan["files"]) paths.push_back(file["path"]);
    for (const auto& manifest : plan.plan["manifests"]) paths.push_back(manifest["path"]);
    // Sorted so the list can be compared with the files found on disk. Names such as L1.wav come
    // before manifest.json because capitals sort before small letters.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // Runs the export job on a thread of its own and, once it has reported and before it ends,
  // does `meanwhile` while the job waits at its next report.
  void run_export_with(const std::function<void(ExportProgress&)>& meanwhile) {
    ASSERT_TRUE(studio->export_run);
    // Holds its own share of the record, since export_run is cleared once the result has been
    // applied.
    const auto progress = studio->export_run->progress;
    std::atomic<bool> ended = false;
    std::thread job([&] {
      machine.executor.run_background(0);
      // Set even if the export finished without being caught, so the polling loop below ends and
      // the test fails with a message instead of hanging.
      ended = true;
    });
    bool caught = false;
    while (!caught && !ended) {
      std::lock_guard lock(progress->mutex);
      // Both conditions matter: total is 0 until the first report, and done equals total once
      // saving has begun, when it is too late to interrupt.
      if (progress->total > 0 && progress->done < progress->total) {
        meanwhile(*progress);
        caught = true;
      }
    }
    job.join();
    EXPECT_TRUE(caught) << "the export ended before it could be interrupted";
    // Applies the result on the test's thread. It has to follow the join, as the job thread uses
    // the same executor.
    machine.executor.run_all();
  }
};

TEST_F(ExportJobsTest, EachPresetWritesThePlannedFilesAtTheirLoudness) {
  // Loudness of the recorded takes in project order, the target for the preset that keeps levels
  // as they are.
  std::vector<double> source;
  for (const auto& line : project.store.project.lines) {
    if (!line.active()) continue;
    auto measured = ex::ffmpeg_measure(project.store.root / line.active()->file);
    ASSERT_TRUE(measured) << "ffmpeg is needed to measure loudness";
    source.push_back(measured->lufs);
  }
  for (const auto name : quorvel_audio::export_::preset_names) {
    SCOPED_TRACE(std::string(name));
    // Starts each preset with an empty folder, so files from the one before are neither in the way
    // nor counted as delivered.
    fs::remove_all(project.delivery);
    fs::create_directories(project.delivery);
    studio->export_settings = *Settings::preset(name);
    const auto planned = plan();
    // Three audio files and one manifest; the unrecorded L4 gets no file.
    ASSERT_EQ(planned.size(), 4u);
    ASSERT_TRUE(studio->handle_command("submit"));
    // The sheet closes as soon as the export is queued, before the job has run.
    EXPECT_EQ(studio->sheet, "");
    machine.executor.run_all();
    EXPECT_EQ(studio->status, "Exported 3 files");
    EXPECT_FALSE(studio->export_run);
    EXPECT_EQ(studio->last_export_dir, project.delivery);
    EXPECT_EQ(delivered(), planned);
    std::size_t index = 0;
    for (const auto& path : planned) {
      if (path.starts_with("manifest")) continue;
      auto measured = ex::ffmpeg_measure(project.delivery / path);
      ASSERT_TRUE(measured) << path;
      // "wav-master" keeps each take's own loudness, and the other presets bring it to -16 LUFS.
      // The index works because the sorted paths follow the order of the lines, with the manifest
      // skipped.
      const double target = name == "wav-master" ? source[index] : -16.0;
      EXPECT_NEAR(measured->lufs, target, 0.5) << path;
      ++index;
    }
  }
  // "Show Folder" opens where the last export went.
  ASSERT_TRUE(studio->handle_command("show-exports"));
  EXPECT_EQ(machine.launcher.opened.back(), project.delivery);
}

TEST_F(ExportJobsTest, ExistingFilesAreReplacedOnlyAfterReplaceAndExport) {
  ASSERT_TRUE(studio->handle_command("export-all"));
  machine.executor.run_all();
  ASSERT_EQ(studio->status, "Exported 3 files");
  const std::string first = ex::read_file(project.delivery / "L1.wav");

  // Without the sheet's warning nothing is overwritten.
  ASSERT_TRUE(studio->handle_command("export-all"));
  machine.executor.run_all();
  EXPECT_EQ(studio->status, "Couldn’t export audio · A file already exists at " +
                                (project.delivery / "manifest.json").string() +
                                ". Choose a new delivery folder.");

  // A different peak changes the samples, so the byte comparison at the end proves that L1.wav was
  // written again and not just left in place.
  studio->export_settings.normalize_peak = -6.0;
  plan();
  // The three audio files and the manifest.
  EXPECT_EQ(delivery::export_summary(*studio).warning, "4 existing files will be replaced.");
  ASSERT_TRUE(studio->handle_command("submit"));
  machine.executor.run_all();
  EXPECT_EQ(studio->status, "Exported 3 files");
  EXPECT_NE(ex::read_file(project.delivery / "L1.wav"), first);
}

TEST_F(ExportJobsTest, StartRefusals) {
  studio->prefs.line = "L1";
  // The chosen set wins over the selected line: L1 has a take, but the choice is just L4, which
  // has none, so the selection holds nothing to export.
  studio->chosen = {"L4"};
  EXPECT_EQ(export_audio(*studio, "Selection").error().text(), "No recorded lines to export");
  EXPECT_EQ(machine.executor.background_count(), 0u);

  ASSERT_TRUE(export_audio(*studio, "Project"));
  const auto running = studio->export_run->progress;
  EXPECT_EQ(studio->export_run->message, "Exporting audio");
  EXPECT_EQ(export_audio(*studio, "Project").error().text(), kExportInProgress);
  EXPECT_EQ(export_program(*studio).error().text(), kExportInProgress);
  // A refused start must leave the running export's record in place, because the job goes on
  // reporting to it and Cancel acts on it.
  EXPECT_EQ(studio->export_run->progress, running);
  EXPECT_EQ(machine.executor.background_count(), 1u);

  // A project saved elsewhere before the job reads it exports nothing.
  auto other = quorvel_core::Store::open(project.store.root);
  ASSERT_TRUE(other);
  // The job is queued but has not run. When it does, it finds the project on disk differs from the
  // one the export was started with.
  other->project.lines[3].text = "Changed.";
  ASSERT_TRUE(other->commit());
  machine.executor.run_all();
  EXPECT_EQ(studio->status, std::string("Couldn’t export audio · ") + kProjectChanged);
  EXPECT_TRUE(delivered().empty());
}

// Tones of 20 s instead of 2.5 s make the job work longer between its first and last reports,
// which gives run_export_with time to catch it.
struct LongExportTest : ExportJobsTest {
  void SetUp() override { build(20.0); }
};

TEST_F(LongExportTest, CancelMidExportLeavesTheFolderAsItWas) {
  quorvel_core::test_support::write_file(project.delivery / "notes.txt", "keep");
  ASSERT_TRUE(studio->handle_command("export-all"));
  run_export_with([](ExportProgress& progress) {
    // Cancel takes the lock itself, as the command does.
    progress.mutex.unlock();
    delivery::cancel_export(progress);
    // Takes the lock back because the caller's lock_guard will release it. Calling cancel_export
    // with the mutex still held would block this thread on itself.
    progress.mutex.lock();
    EXPECT_TRUE(progress.cancelled);
  });
  EXPECT_EQ(studio->status, kExportCancelled);
  EXPECT_FALSE(studio->export_run);
  // The user's own file survives, and no part of the export is left beside it.
  EXPECT_EQ(delivered(), std::vector<std::string>{"notes.txt"});
}

// Here the change comes after the job has started reading, so a check at the start is not enough:
// the project has to be compared again before files are published.
TEST_F(LongExportTest, AProjectSavedDuringTheExportPublishesNothing) {
  ASSERT_TRUE(studio->handle_command("export-all"));
  run_export_with([&](ExportProgress&) {
    auto other = quorvel_core::Store::open(project.store.root);
    ASSERT_TRUE(other);
    other->project.lines[0].text = "Rewritten by another program.";
    ASSERT_TRUE(other->commit());
  });
  EXPECT_EQ(studio->status, std::string("Couldn’t export audio · ") + kProjectChanged);
  EXPECT_TRUE(delivered().empty());
}

TEST_F(ExportJobsTest, AChapterExportsAsOneSequenceWithItsCueSheet) {
  studio->prefs.line = "L2";
  ASSERT_TRUE(studio->handle_command("export-program"));
  EXPECT_EQ(studio->export_run->message, "Exporting chapter");
  machine.executor.run_all();
  // All four lines belong to chapter One; L4 has no recording and is the one skipped.
  EXPECT_EQ(studio->status, "Exported chapter and cue sheet · 3 passages · 1 skipped");
  EXPECT_EQ(delivered(), (std::vector<std::string>{"One_chapter.json", "One_chapter.wav"}));

  // A line without a chapter goes with the other lines without one, and only those.
  auto other = quorvel_core::Store::open(project.store.root);
  ASSERT_TRUE(other);
  other->project.lines[2].chapter.reset();
  ASSERT_TRUE(other->commit());
  // The open studio still holds the old chapters, so a new one is built from the changed store.
  studio = create_studio(machine.services(), std::move(*other), support.path());
  studio->sheet_state.export_draft.folder = project.delivery;
  studio->prefs.line = "L3";
  ASSERT_TRUE(studio->handle_command("export-program"));
  machine.executor.run_all();
  // L3 is now the one line without a chapter. L4 still belongs to One, so it is not counted as
  // skipped here.
  EXPECT_EQ(studio->status, "Exported chapter and cue sheet · 1 passages · 0 skipped");
  EXPECT_TRUE(fs::exists(project.delivery / "narration_chapter.wav"));
}

// The progress panel and Cancel by (done, total, cancelled).
TEST_F(ExportJobsTest, TheProgressPanelFollowsTheSharedRecord) {
  struct Case {
    uint64_t done, total;
    bool cancelled;
    std::string title, count;
    double fraction;
    bool cancel;
  };
  const std::vector<Case> cases{
      {0, 0, false, "Exporting audio", "", 0.0, true},
      {3, 12, false, "Exporting audio", "3 / 12", 0.25, true},
      {12, 12, false, "Saving files…", "12 / 12", 1.0, false},
      {5, 10, true, "Stopping export…", "5 / 10", 0.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + " " + c.count);
    ExportRun run;
    run.progress->done = c.done;
    run.progress->total = c.total;
    run.progress->cancelled = c.cancelled;
    // A total of 0 means nothing has been reported yet: the count is empty and the fraction 0
    // instead of a division by zero. Cancel is offered until the work is done or already being
    // stopped.
    const auto view = delivery::export_progress_view(run);
    EXPECT_EQ(view.title, c.title);
    EXPECT_EQ(view.count, c.count);
    EXPECT_DOUBLE_EQ(view.fraction, c.fraction);
    EXPECT_EQ(view.cancel, c.cancel);
    // Once saving has begun a cancel changes nothing.
    delivery::cancel_export(*run.progress);
    // With (3, 12) the cancel takes effect, with (12, 12) it does not. The test for a total of 0
    // is needed because done equals total there too, and an export that has not reported yet can
    // still be cancelled.
    EXPECT_EQ(run.progress->cancelled, c.cancelled || c.total == 0 || c.done != c.total);
  }
}

TEST_F(ExportJobsTest, TheReportBecomesOneStatusLine) {
  struct Case {
    std::string name;
    quorvel_core::Result<Value> report;
    bool cancelled;
    std::string status;
  };
  // The report's keys choose the wording: "cues" means a chapter and "transcript" a mix, and
  // otherwise file_count is used, taken as 0 when absent. A duration of 83456 ms is 60000 + 23456,
  // shown as 01:23.456.
  const std::vector<Case> cases{
      {"one file", Value{{"file_count", 1}}, false, "Exported 1 file"},
      {"files", Value{{"file_count", 12}}, false, "Exported 12 files"},
      {"no count", Value::object(), false, "Exported 0 files"},
      {"chapter",
       Value{{"cues", "/x/One.json"}, {"recorded", 4}, {"skipped", Value::array({"L9"})}}, false,
       "Exported chapter and cue sheet · 4 passages · [\"L9\"] skipped"},
      {"mix", Value{{"transcript", "/x/e_transcript.json"}, {"duration_ms", 83456}}, false,
       "Exported mix and transcript · 01:23.456"},
      {"failure",
       quorvel_core::fail(quorvel_core::Error::message("disk full").context("Cannot write")), false,
       "Couldn’t export audio · Cannot write: disk full"},
      {"cancelled", quorvel_core::fail(kExportCancelled), true, "Export cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    studio->tour = Tour{9};
    // A result is taken only while a run is present, and taking it clears the run, so each case
    // needs a new one.
    studio->export_run = ExportRun{};
    studio->export_run->progress->cancelled = c.cancelled;
    quorvel_core::Result<delivery::ExportResult> result =
        c.report ? quorvel_core::Result<delivery::ExportResult>(
                       delivery::ExportResult{studio->store.root, "/x", *c.report})
                 : quorvel_core::fail(c.report.error());
    delivery::summarize_export_report(*studio, std::move(result));
    EXPECT_EQ(studio->status, c.status);
    EXPECT_FALSE(studio->export_run);
    // Just a successful export moves the tour on, from step 9 to 10; a failure or a cancel leaves
    // it where it was.
    EXPECT_EQ(studio->tour->step, c.report ? 10 : 9);
    EXPECT_EQ(studio->render_status().show_folder, bool(c.report));
  }
  // A result nobody waits for is dropped.
  studio->show_status("before");
  // The last case has cleared export_run, so this result has no run to belong to.
  delivery::summarize_export_report(*studio, delivery::ExportResult{});
  EXPECT_EQ(studio->status, "before");
}

}  // namespace
}  // namespace quorvel_gui
