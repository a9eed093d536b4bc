// Overview peaks of an hour-long take (48 kHz mono 24-bit WAV) computed on the background
// executor while the main thread keeps building frames of the track rows at 60 Hz: reports the
// longest frame and the time until the peaks arrive. No frame may take more than 16 ms. Next to it,
// the same peaks computed inside one frame.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "../../../audio/bench/support/bench_support.hpp"
#include "fakes.hpp"
#include "headless.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/track_rows.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kRoot = fs::path(QUORVEL_BINARY_DIR) / "bench-fixtures" / "gui-track-peaks";

void BM_HourTakePeaksWhileFramesRun(benchmark::State& state) {
  const fs::path hour =
      quorvel_bench::noise(kRoot / "source", "48k-mono-24", "wav", 3600, 48000, 1, 24);
  if (hour.empty()) return state.SkipWithError("sox could not make the take");
  testing::Headless ui({1400, 900});
  double longest_ms = 0;  // over every run
  double ready_ms = 0;    // of the last run
  std::size_t over = 0;   // frames over 16 ms, over every run
  std::size_t frames = 0;
  for (auto _ : state) {
    quorvel_core::test_support::TempFolder folder;
    quorvel_core::test_support::TempFolder support;
    quorvel_core::test_support::write_file(support.path() / "guided-v1", "1");
    auto project = quorvel_core::Project::create("Bench");
    for (int i = 0; i < 8; ++i) {
      auto line = quorvel_core::test_support::make_line("L" + std::to_string(i + 1),
                                                        "A line of the script to read aloud.");
      if (i == 1) {
        auto& take = quorvel_core::test_support::record(line);
        take.duration_ms = 3600 * 1000;
      }
      project.lines.push_back(std::move(line));
    }
    auto store = quorvel_core::Store::init(folder.path(), project);
    if (!store) return state.SkipWithError(store.error().joined().c_str());
    const fs::path file = folder.path() / store->project.lines[1].takes[0].file;
    fs::create_directories(file.parent_path());
    fs::create_hard_link(hour, file);

    PoolExecutor pool(2);
    testing::FakeMachine machine;
    Services real{pool,         machine.clock,   machine.watcher,  machine.microphone,
                  machine.keys, machine.dialogs, machine.launcher, machine.clipboard};
    auto studio = create_studio(real, std::move(*store), support.path());
    studio->select_visible_line(0);  // the hour-long take shows as an overview row

    const auto started = Clock::now();
    frames = 0;
    const std::string key = tracks::peaks_key(studio->store.project.lines[1].takes[0]);
    while (true) {
      const auto begin = Clock::now();
      ui.frame([&](view::Frame& frame) {
        const view::Kit kit{ui.fonts(), view::light_palette(), frame};
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1400, 900});
        ImGui::Begin("tracks", nullptr, ImGuiWindowFlags_NoDecoration);
        view::draw_track_list(kit, *studio, {1400, 900});
        ImGui::End();
      });
      pool.drain_main();
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      longest_ms = std::max(longest_ms, took);
      if (took > 16.0) ++over;
      // The window presents at 60 Hz: the loop waits for the next frame as a swap would.
      std::this_thread::sleep_until(begin + std::chrono::microseconds(16667));
      ++frames;
      const auto found = studio->tracks.peaks.find(key);
      if (found != studio->tracks.peaks.end() && found->second) break;
      if (Clock::now() - started > std::chrono::minutes(2)) {
        return state.SkipWithError("the peaks never arrived");
      }
    }
    ready_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    pool.finish();
  }
  state.counters["longest_frame_ms"] = longest_ms;
  state.counters["peaks_ready_ms"] = ready_ms;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["frames_over_16ms"] = static_cast<double>(over);
  if (over > 0)
    state.SkipWithError(("frames over 16 ms: " + std::to_string(over) + ", longest " +
                         std::to_string(longest_ms) + " ms")
                            .c_str());
}
BENCHMARK(BM_HourTakePeaksWhileFramesRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the same peaks computed where the frame is built, so that one frame lasts as long.
void BM_HourTakePeaksInTheFrame(benchmark::State& state) {
  const fs::path hour =
      quorvel_bench::noise(kRoot / "source", "48k-mono-24", "wav", 3600, 48000, 1, 24);
  if (hour.empty()) return state.SkipWithError("sox could not make the take");
  double frame_ms = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    auto timeline = quorvel_audio::timeline::Timeline::file(hour);
    if (!timeline) return state.SkipWithError(timeline.error().joined().c_str());
    auto peaks = timeline->peaks(0, timeline->frames, tracks::kPeakBuckets);
    if (!peaks) return state.SkipWithError(peaks.error().joined().c_str());
    benchmark::DoNotOptimize(peaks->data());
    frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  }
  state.counters["longest_frame_ms"] = frame_ms;
}
BENCHMARK(BM_HourTakePeaksInTheFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvel_gui
