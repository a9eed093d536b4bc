/*
 * Runs export_with_policy on scratch projects and judges it by the returned JSON or error text,
 * the files left in the delivery folder and what the manifests say about them. Each test adds
 * lines and takes to an ExportProject, builds Settings from a preset or by hand, and exports into
 * p.delivery. The progress callback doubles as the tests' way into a running export: it counts
 * steps, cancels by returning an error, or changes files on disk between two steps. Where loudness
 * matters, ffmpeg measures the delivered file, so the exporter's own figures are not the only
 * evidence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export_fixtures.hpp"
#include "quorvel/audio/export.hpp"
#include "quorvel/core/csv.hpp"
#include "quorvel/core/json.hpp"

namespace {

using namespace quorvel_audio::export_testing;
using quorvel_audio::export_::export_with_policy;
using quorvel_audio::export_::Job;
using quorvel_audio::export_::Settings;
namespace json = quorvel_core::json;

// The callback is moved into the Job, and passing {} leaves the job without one. An error status
// returned by the callback becomes the result of the export, which the cancelling test relies on.
Job job(quorvel_audio::export_::ProgressCallback progress, unsigned jobs) {
  Job out;
  out.progress = std::move(progress);
  out.jobs = jobs;
  return out;
}

// Three recorded lines in two chapters, each a tone between quiet edges, and one unrecorded.
void three_lines(ExportProject& p) {
  // The lengths matter to the preset test: L1 is 0.3 + 2.0 + 0.4 s, so it exports as 2700 ms when
  // nothing is trimmed.
  p.add_line("L1", "First line.", "One");
  p.add_take("L1", joined({silence(0.3), tone(2.0, 440, 0.1f), silence(0.4)}));
  // The comma in this text, and the double quotes in that of L3, make the CSV manifest quote its
  // fields; the text must read back unchanged.
  p.add_line("L2", "Second, line.", "One");
  p.add_take("L2", joined({silence(0.2), tone(1.5, 1000, 0.3f), silence(0.2)}));
  p.add_line("L3", "Third \"line\".", "Two");
  p.add_take("L3", joined({tone(2.5, 220, 0.05f), silence(0.5)}));
  // L4 gets no take, so it is counted in skipped_unrecorded and has no file and no manifest row.
  p.add_line("L4", "Not recorded.", "Two");
}

struct PresetCase {
  const char* preset;
  std::vector<std::string> files;  // delivery files besides the manifests
  unsigned jobs;
};

TEST(ExportWithPolicy, EveryPresetWritesMeasuredFilesAndBothManifests) {
  const PresetCase cases[] = {
      {"game-wav", {"L1.wav", "L2.wav", "L3.wav"}, 1},
      {"game-mp3", {"L1.mp3", "L2.mp3", "L3.mp3"}, 3},
      {"wav-master", {"L1.wav", "L2.wav", "L3.wav"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    ExportProject p;
    three_lines(p);
    auto settings = *Settings::preset(c.preset);
    // Switched on here for every preset so that the CSV can be compared with the JSON manifest.
    settings.manifest_csv = true;
    auto result =
        export_with_policy(p.store, p.lines(), settings, p.delivery, false, job({}, c.jobs));
    ASSERT_TRUE(result) << result.error().joined();

    const json::Value expected = {{"ok", true},
                                  {"output_dir", p.delivery.string()},
                                  {"manifest_path", (p.delivery / "manifest.json").string()},
                                  {"exported_count", 3},
                                  {"skipped_unrecorded", 1},
                                  {"file_count", 3},
                                  {"warnings", json::Value::array()}};
    // Both sides are compared as written text, so a failure prints the two whole documents.
    EXPECT_EQ(json::write(*result), json::write(expected));

    std::vector<std::string> all = c.files;
    all.push_back("manifest.csv");
    all.push_back("manifest.json");
    // files_under returns sorted names, so the expected list has to be in the same order.
    // Comparing the whole listing also catches any temporary file left behind.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(files_under(p.delivery), all);

    auto manifest = json::parse(read_file(p.delivery / "manifest.json"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ((*manifest)["project_name"], "Demo");
    EXPECT_EQ(json::write((*manifest)["settings"]), settings.write());
    const auto& records = (*manifest)["files"];
    ASSERT_EQ(records.size(), 3u);
    auto rows = quorvel_core::csv::read(read_file(p.delivery / "manifest.csv"));
    ASSERT_TRUE(rows);
    // One header row and one row for each of the three recorded lines, which is why record i is
    // compared with row i + 1 below.
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0],
              (quorvel_core::csv::Record{"line_id", "file_stem", "path", "take_id", "character",
                                         "chapter", "scene", "variant_of", "duration_ms",
                                         "integrated_lufs", "peak_dbfs", "sha256", "text"}));
    for (size_t i = 0; i < records.size(); ++i) {
      const auto& record = records[i];
      const std::string path = record["path"];
      EXPECT_EQ(path, c.files[i]);
      EXPECT_EQ(record["sha256"], quorvel_core::hash(read_file(p.delivery / path)));
      // The column numbers follow the header checked above: 2 is path, 4 character, 11 sha256 and
      // 12 text. Reordering the columns means changing them here too.
      EXPECT_EQ((*rows)[i + 1][2], path);
      EXPECT_EQ((*rows)[i + 1][11], record["sha256"]);
      EXPECT_EQ((*rows)[i + 1][12], record["text"]);
      EXPECT_EQ((*rows)[i + 1][4], "");  // no character
      // Without a loudness target there is no level to hold the file to, so the ffmpeg measurement
      // is skipped.
      if (!settings.normalize_lufs) continue;
      auto measured = ffmpeg_measure(p.delivery / path);
      ASSERT_TRUE(measured) << path;
      EXPECT_NEAR(measured->lufs, *settings.normalize_lufs, 0.5) << path;
      EXPECT_LT(measured->true_peak_db, settings.true_peak_db) << path;
      EXPECT_NEAR(record["integrated_lufs"].get<double>(), *settings.normalize_lufs, 0.5);
    }
    // Trimming keeps 50 ms before and 100 ms after the tone (whose first and last samples lie
    // below the threshold).
    const auto duration = records[0]["duration_ms"].get<int64_t>();
    if (settings.trim_silence) {
      // 50 ms of lead, the 2000 ms tone and 100 ms of tail make 2150. The tolerance of 1 ms
      // absorbs the few quiet samples at the tone's edges.
      EXPECT_NEAR(duration, 2150, 1);
    } else {
      EXPECT_EQ(duration, 2700);
    }
  }
}

TEST(ExportWithPolicy, ExistingFilesFollowTheOverwritePolicy) {
  ExportProject p;
  three_lines(p);
  const Settings settings = *Settings::preset("game-wav");
  ASSERT_TRUE(export_with_policy(p.store, p.lines(), settings, p.delivery, false));
  // Kept to prove further down that the overwriting export really wrote new audio.
  const std::string before = read_file(p.delivery / "L1.wav");

  uint64_t calls = 0;
  // One counter serves both later exports: it must still be 0 after the refusal and above 0 after
  // the replacement.
  const Job counting = job(
      [&](uint64_t, uint64_t) -> quorvel_core::Status {
        ++calls;
        return {};
      },
      1);
  auto refused = export_with_policy(p.store, p.lines(), settings, p.delivery, false, counting);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "A file already exists at " +
                                        (p.delivery / "manifest.json").string() +
                                        ". Choose a new delivery folder.");
  EXPECT_EQ(calls, 0u);  // refused before any audio was read

  Settings louder = settings;
  // A different loudness target changes the gain, so the new L1.wav cannot match the old bytes by
  // chance.
  louder.normalize_lufs = -12.0;
  auto replaced = export_with_policy(p.store, p.lines(), louder, p.delivery, true, counting);
  ASSERT_TRUE(replaced) << replaced.error().joined();
  EXPECT_GT(calls, 0u);
  EXPECT_NE(read_file(p.delivery / "L1.wav"), before);
  // The listing is the same set of names as after a first export, so the replaced files leave no
  // backup copies behind.
  EXPECT_EQ(files_under(p.delivery),
            (std::vector<std::string>{"L1.wav", "L2.wav", "L3.wav", "manifest.json"}));
}

TEST(ExportWithPolicy, CancellingOrFailingLeavesTheDeliveryFolderUntouched) {
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(jobs);
    {
      ExportProject p;
      three_lines(p);
      uint64_t calls = 0;
      const Job cancel = job(
          [&](uint64_t, uint64_t) -> quorvel_core::Status {
            // Failing on the fifth call instead of the first lets the export get under way, so
            // there is work to discard. The plain counter needs no lock because progress runs on
            // the calling thread.
            if (++calls == 5) return quorvel_core::fail("Export cancelled");
            return {};
          },
          jobs);
      auto result = export_with_policy(p.store, p.lines(), *Settings::preset("game-mp3"),
                                       p.delivery, false, cancel);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), "Export cancelled");
      EXPECT_TRUE(files_under(p.delivery).empty());
    }
    {
      // The second chapter's folder turns into a file while the first line renders, so its
      // encoder output cannot be made.
      ExportProject p;
      three_lines(p);
      Settings settings = *Settings::preset("game-wav");
      // Puts L1 and L2 in the folder One and L3 in Two, so blocking Two makes only a later line
      // fail.
      settings.structure = "by-chapter";
      const Job block = job(
          [&](uint64_t, uint64_t) -> quorvel_core::Status {
            // The check makes the file once; later calls find it and leave it alone.
            if (!fs::exists(p.delivery / "Two")) {
              std::ofstream(p.delivery / "Two") << "in the way";
            }
            return {};
          },
          jobs);
      auto result = export_with_policy(p.store, p.lines(), settings, p.delivery, false, block);
      ASSERT_FALSE(result);
      // files_under lists regular files only, so the folder One does not show up here. The next
      // check looks into it, and would throw if the folder were gone.
      EXPECT_EQ(files_under(p.delivery), std::vector<std::string>{"Two"});
      EXPECT_TRUE(fs::is_empty(p.delivery / "One"));
    }
  }
}

TEST(ExportWithPolicy, ProgressCountsUpToTheTotalOnTheCallersThread) {
  ExportProject p;
  three_lines(p);
  const auto caller = std::this_thread::get_id();
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  bool elsewhere = false;
  const Job run = job(
      [&](uint64_t done, uint64_t total) -> quorvel_core::Status {
        // Only recorded here and checked after the export, so that a call from a worker thread is
        // reported once and not at every step.
        if (std::this_thread::get_id() != caller) elsewhere = true;
        seen.emplace_back(done, total);
        return {};
      },
      3);
  ASSERT_TRUE(export_with_policy(p.store, p.lines(), *Settings::preset("game-mp3"), p.delivery,
                                 false, run));
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(seen.back().first, seen.back().second);
  // Pairs compare by done first and then by total, so sorted means that done never goes back.
  // Repeated pairs are allowed.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// Cases of one line's audio, each exported to WAV alone.
struct LineCase {
  const char* name;
  std::vector<float> samples;
  Settings settings;
  const char* error;  // nullptr: exported
  // Compared only when error is nullptr; the failing cases put 0 here.
  int64_t duration_ms;
};

// Takes a plain function pointer, so the lambdas passed in cannot capture. The bit depth is set
// before the change is applied, which lets a case override it.
Settings with(void (*change)(Settings&)) {
  Settings settings;
  settings.bit_depth = 32;
  change(settings);
  return settings;
}

TEST(ExportWithPolicy, CutsTrimsAndGainsOfOneLine) {
  const LineCase cases[] = {
      {"silent take with trimming is kept whole after the cuts", silence(1.0),
       with([](Settings& s) {
         // Nothing in the take rises above the threshold, so trimming finds no sound to keep and
         // leaves the audio alone. Only the fixed cut counts: 1000 - 100 = 900 ms.
         s.trim_silence = true;
         s.cut_head_ms = 100;
         s.normalize_lufs = -16.0;
       }),
       nullptr, 900},
      {"a pad never reaches before the fixed cut", joined({silence(0.11), tone(1.0, 440, 0.2f)}),
       with([](Settings& s) {
         s.trim_silence = true;
         // The cut leaves 10 ms of the 110 ms of silence. The 50 ms lead would reach back into the
         // removed part, so it stops at the cut: 10 + 1000 = 1010 ms.
         s.cut_head_ms = 100;
       }),
       nullptr, 1010},
      {"cuts removing everything", tone(0.5, 440, 0.2f), with([](Settings& s) {
         // 300 + 200 ms is exactly the length of the 500 ms take, so cuts that leave zero samples
         // are already refused.
         s.cut_head_ms = 300;
         s.cut_tail_ms = 200;
       }),
       "Cuts remove entire recording", 0},
      {"both normalisations", tone(0.5, 440, 0.2f), with([](Settings& s) {
         s.normalize_lufs = -16.0;
         s.normalize_peak = -1.0;
       }),
       "Choose peak or LUFS normalization", 0},
      {"gain beyond any level", tone(0.5, 440, 0.2f),
       with([](Settings& s) { s.normalize_peak = 1000.0; }), "Invalid normalization level", 0},
      {"peak normalisation", tone(1.0, 440, 0.2f),
       with([](Settings& s) { s.normalize_peak = -3.0; }), nullptr, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportProject p;
    p.add_line("L1", "Line.");
    p.add_take("L1", c.samples);
    auto result = export_with_policy(p.store, p.lines(), c.settings, p.delivery, false);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), c.error);
      EXPECT_TRUE(files_under(p.delivery).empty());
      continue;
    }
    ASSERT_TRUE(result) << result.error().joined();
    auto manifest = json::parse(read_file(p.delivery / "manifest.json"));
    ASSERT_TRUE(manifest);
    const auto& record = (*manifest)["files"][0];
    EXPECT_EQ(record["duration_ms"], c.duration_ms);
    // Picks out the silent case by its samples. Digital silence has no finite level in decibels,
    // so the manifest holds null for both figures.
    if (c.samples == silence(1.0)) {
      EXPECT_TRUE(record["integrated_lufs"].is_null());
      EXPECT_TRUE(record["peak_dbfs"].is_null());
    }
    if (c.settings.normalize_peak) {
      // The 0.2 tone peaks near -14 dBFS, so reaching -3 takes about 11 dB of gain.
      EXPECT_NEAR(record["peak_dbfs"].get<double>(), *c.settings.normalize_peak, 0.01);
    }
  }
}

TEST(ExportWithPolicy, ATakeThatChangesWhileBeingTrimmedIsRefused) {
  ExportProject p;
  p.add_line("L1", "Line.");
  const auto samples = joined({silence(0.2), tone(1.0, 440, 0.2f), silence(0.2)});
  p.add_take("L1", samples);
  Settings settings;
  settings.trim_silence = true;
  uint64_t calls = 0;
  // After the forward scan's only block the take is replaced by silence of the same length.
  auto result = export_with_policy(
      p.store, p.lines(), settings, p.delivery, false,
      job(
          [&](uint64_t, uint64_t) -> quorvel_core::Status {
            // The swap must fall between the two scans: the first has already found the tone, and
            // the next one meets only silence.
            if (++calls == 2) {
              const fs::path file = p.store.root / p.store.project.lines[0].takes[0].file;
              fs::remove(file);
              auto writer = quorvel_audio::WavWriter::create(file, kRate, 1, 32);
              // EXPECT and not ASSERT, because ASSERT returns without a value and this callback
              // has to return a Status.
              EXPECT_TRUE(writer);
              // 0.2 + 1.0 + 0.2 s is 1.4 s, so the frame count stays the same and only the content
              // can give the change away.
              EXPECT_TRUE(write_samples(*writer, 32, silence(1.4)));
              EXPECT_TRUE(writer->finalize());
            }
            return {};
          },
          1));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "The audio source changed during trimming");
  EXPECT_TRUE(files_under(p.delivery).empty());
}

TEST(ExportWithPolicy, LoudnessGainStopsAtTheTruePeakCeiling) {
  // Sparse clicks: very little loudness, high peaks, so -16 LUFS would pass -1 dBTP.
  std::vector<float> clicks = silence(3.0);
  // 4800 samples are 100 ms at 48 kHz, so there are ten single-sample clicks a second. At 0.5 they
  // peak near -6 dBFS, which leaves only about 5 dB of gain below the ceiling.
  for (size_t i = 0; i < clicks.size(); i += 4800) clicks[i] = 0.5f;
  ExportProject p;
  p.add_line("L1", "Line.");
  p.add_take("L1", clicks);
  Settings settings;
  settings.normalize_lufs = -16.0;
  settings.bit_depth = 32;
  auto result = export_with_policy(p.store, p.lines(), settings, p.delivery, false);
  ASSERT_TRUE(result) << result.error().joined();
  auto measured = ffmpeg_measure(p.delivery / "L1.wav");
  ASSERT_TRUE(measured);
  EXPECT_NEAR(measured->true_peak_db, -1.0, 0.3);
  // Still well below the -16 target: the gain was held back, and the loudness was not reached by
  // squashing the peaks.
  EXPECT_LT(measured->lufs, -20.0);
}

}  // namespace
