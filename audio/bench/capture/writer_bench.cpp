// How fast the recording writer takes frames out of the ring and writes them into a segment file,
// against the 48 000 frames a second a 48 kHz stereo stream brings.

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "quorvel/audio/capture.hpp"

namespace {

using namespace quorvel_audio::device;

// Fills a ring completely, marks the recording as done and times the writer emptying it into a new
// segment file, so the result shows the writer's own speed with no waiting for audio. Ring, meter,
// file and channel are built while the clock is stopped; draining the ring and finishing the file
// are timed. The benchmark argument picks the sample depth, and the frame count the writer returns
// feeds the rates at the end.
constexpr size_t kRingFrames = 96000;  // two seconds at 48 kHz, as a recording's ring holds

void WriterDrainsTheRing(benchmark::State& state) {
  const auto bits = static_cast<uint16_t>(state.range(0));
  const quorvel_core::Format format{48000, 2, bits};
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so afterwards `pattern` holds the real
  // folder name.
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::filesystem::path root = pattern;
  std::vector<Frame> frames(kRingFrames);
  for (size_t i = 0; i < frames.size(); ++i) {
    const float v = 0.5f * std::sin(static_cast<float>(i) * 0.0575f);
    frames[i] = {v, -v};
  }

  uint64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto [producer, consumer] = make_ring(kRingFrames);
    producer.push(frames.data(), frames.size());
    auto meter = std::make_shared<Meter>();
    // Must be set before the writer starts: the loop runs on one thread, so nothing here could set
    // it once recording_writer is entered.
    meter->done.store(true);  // the writer drains the ring and ends
    auto file = open_segment_file(root, "L1", format);
    if (!file) {
      state.SkipWithError(file.error().joined().c_str());
      break;
    }
    auto [sender, receiver] = Channel<Switch>::make();
    state.ResumeTiming();

    auto last = recording_writer(std::move(*file), std::move(consumer), meter, std::move(receiver));
    if (!last) {
      state.SkipWithError(last.error().joined().c_str());
      break;
    }
    written += last->frames;
    auto finished = finish_segment_file(std::move(*last));
    benchmark::DoNotOptimize(finished);

    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove_all(root / "takes", ignored);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(written));
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
  // Seconds of audio written per second of wall time: 96,000 frames drained in 10 ms are 2 s /
  // 0.01 s, a headroom of 200.
  state.counters["headroom_vs_48k_stereo"] =
      benchmark::Counter(static_cast<double>(written) / 48000.0, benchmark::Counter::kIsRate);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

BENCHMARK(WriterDrainsTheRing)
    ->Arg(16)
    ->Arg(24)
    ->Arg(32)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
