// What the device thread spends on one buffer, and how fast the feeder fills the ring from a
// take on disk, against the two seconds of audio the ring holds.

#include <soundio/soundio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../src/playback/render.hpp"
#include "quorvel/audio/meter.hpp"
#include "quorvel/audio/play_sequence.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"

namespace quorvel_audio::device {
namespace {

// Calls the two render callbacks directly on a buffer in memory, with no sound device open, and
// separately times feeding a WAV file into a ring. The callback benchmarks keep their source
// supplied, one by rewinding a clip and the other by refilling a ring off the clock, so the normal
// path is measured and not an underrun. At 48 kHz, 512 frames last about 10.7 ms, the time a
// callback has before the next buffer is due.
constexpr int kBufferFrames = 512;
constexpr int kChannels = 2;

// Interleaved samples described the way libsoundio does it, with a start pointer and a byte step
// per channel. With 4-byte floats the step is 8, so frame 3 of channel 1 lies at byte 4 + 3 x 8 =
// 28, which is samples[7]. The areas point into `samples`, so that vector must not be resized, nor
// the struct copied.
struct DeviceBuffer {
  DeviceBuffer() : samples(kBufferFrames * kChannels), areas(kChannels) {
    for (int c = 0; c < kChannels; ++c) {
      areas[c].ptr = reinterpret_cast<char*>(samples.data() + c);
      areas[c].step = kChannels * static_cast<int>(sizeof(float));
    }
  }
  Buffer view() { return {areas.data(), kChannels, kBufferFrames}; }
  std::vector<float> samples;
  std::vector<SoundIoChannelArea> areas;
};

void RangeCallback(benchmark::State& state) {
  Clip clip;
  clip.channels = 2;
  clip.samples.assign(48000 * 60 * 2, 0.25f);
  RangeSource source{std::make_shared<const Clip>(std::move(clip)), 0, 48000 * 60};
  Meter meter;
  DeviceBuffer buffer;
  for (auto _ : state) {
    // Rewinds before fewer than a full buffer plus one frame remain, so the callback is never
    // handed a position from which 512 frames would reach the end.
    if (source.position + kBufferFrames >= source.end) source.position = 0;
    range_render_callback(source, meter, buffer.view());
    benchmark::DoNotOptimize(buffer.samples.data());
  }
  state.SetItemsProcessed(state.iterations() * kBufferFrames);
}
BENCHMARK(RangeCallback);

void QueuedCallback(benchmark::State& state) {
  auto ends = sequence::make_ring(96000);
  QueuedSource source{std::move(ends->second),
                      std::make_shared<sequence::Sequence>(sequence::Now{0, 0}, false)};
  sequence::Producer producer = std::move(ends->first);
  Meter meter;
  DeviceBuffer buffer;
  for (auto _ : state) {
    state.PauseTiming();
    // Adds one buffer's worth of frames before each callback, off the clock, so only the consuming
    // side is timed.
    for (int i = 0; i < kBufferFrames; ++i) producer.try_push({0.25f, 0.25f, 0, 1});
    state.ResumeTiming();
    queued_render_callback(source, meter, buffer.view());
    benchmark::DoNotOptimize(buffer.samples.data());
  }
  state.SetItemsProcessed(state.iterations() * kBufferFrames);
}
BENCHMARK(QueuedCallback);

// Ten seconds of a 48 kHz stereo 24-bit take pushed through the ring at the device rate
// (`range(0)` 48000) or converted on the way (44100), drained as fast as it fills.
void FeedFromFile(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::filesystem::path file = std::filesystem::path(pattern) / "take.wav";
  {
    auto writer = WavWriter::create(file, 48000, 2, 24);
    std::vector<float> samples(48000 * 10 * 2, 0.25f);
    // Short-circuiting keeps the order: finalize runs only after the samples were written. The
    // enclosing scope then destroys the writer before the file is opened for reading.
    if (!writer || !write_samples(*writer, 24, samples) || !writer->finalize()) {
      state.SkipWithError("cannot write the take");
      return;
    }
  }
  auto line = timeline::Timeline::file(file);
  const auto rate = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    // A new ring of 1,048,576 slots each time takes the whole feed without a reader: 480,000
    // frames at 48 kHz, or about 441,000 at 44.1 kHz.
    auto ends = sequence::make_ring(1 << 20);
    auto fed = sequence::sequence_feed(ends->first, {rate, 2, 24}, *line, 0, 0, line->frames);
    benchmark::DoNotOptimize(fed);
  }
  // Counts frames of the source take at either rate, so the two runs compare directly.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(line->frames));
  std::filesystem::remove_all(pattern);
}
BENCHMARK(FeedFromFile)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel_audio::device
