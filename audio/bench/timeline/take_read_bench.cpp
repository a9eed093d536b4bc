// Reading a long take (48 kHz mono 24-bit WAV) through its timeline: the waveform peaks of the
// whole take in 2,000 buckets next to a plain read loop over the same file (five passes each, so
// that either, picked with --benchmark_filter, can be timed as a whole process), and a walk of the
// whole take at 44.1 kHz (whole, and block by block through a reader or a read each) next to
// ffmpeg resampling it with soxr on one thread.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../support/bench_support.hpp"
#include "quorvel/audio/timeline.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel_audio::Clip;
using quorvel_audio::timeline::kBlockFrames;
using quorvel_audio::timeline::Timeline;

constexpr uint64_t kBuckets = 2000;
const fs::path kRoot = fs::path(QUORVEL_BINARY_DIR) / "bench-fixtures" / "audio-timeline";

const fs::path& take_file() {
  static const fs::path path =
      quorvel_bench::noise(kRoot / "takes" / "l1", "48k-mono-24", "wav",
                           quorvel_bench::seconds(600, 3600), 48000, 1, 24);
  return path;
}

quorvel_core::Result<Timeline> take_timeline() {
  quorvel_core::Take take;
  take.id = "t001";
  take.file = fs::relative(take_file(), kRoot).generic_string();
  take.format = quorvel_core::Format{48000, 1, 24};
  return Timeline::take(kRoot, take);
}

void BM_TimelinePeaks(benchmark::State& state) {
  if (take_file().empty()) return state.SkipWithError("sox could not make the take");
  auto timeline = take_timeline();
  if (!timeline) return state.SkipWithError(timeline.error().joined().c_str());
  for (auto _ : state) {
    auto peaks = timeline->peaks(0, timeline->frames, kBuckets);
    if (!peaks) return state.SkipWithError(peaks.error().joined().c_str());
    benchmark::DoNotOptimize(peaks->data());
  }
}

// The same peaks from the plain loop anyone would write: read(2) the data in 192 KiB blocks,
// unpack each 24-bit sample and keep each bucket's smallest and largest value. No library.
void BM_PlainReadLoopPeaks(benchmark::State& state) {
  if (take_file().empty()) return state.SkipWithError("sox could not make the take");
  std::vector<uint8_t> buffer(3 * 65536);
  for (auto _ : state) {
    const int fd = ::open(take_file().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return state.SkipWithError("cannot open the take");
    // The data chunk lies within the first kilobyte of a file sox wrote.
    const ssize_t head = ::read(fd, buffer.data(), 1024);
    uint64_t offset = 0;
    uint32_t bytes = 0;
    for (ssize_t i = 12; i + 8 <= head; ++i) {
      if (std::memcmp(buffer.data() + i, "data", 4) == 0) {
        offset = static_cast<uint64_t>(i) + 8;
        std::memcpy(&bytes, buffer.data() + i + 4, 4);
        break;
      }
    }
    ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
    const uint64_t frames = bytes / 3;
    const uint64_t per_bucket = (frames + kBuckets - 1) / kBuckets;
    std::vector<float> peaks((frames + per_bucket - 1) / per_bucket, 0.0f);
    uint64_t left = frames;  // samples still to read
    uint64_t bucket = 0;
    uint64_t in_bucket = 0;  // samples of this bucket seen
    int32_t low = 0;
    int32_t high = 0;
    size_t kept = 0;  // bytes of a sample split between two reads
    while (left > 0) {
      const ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
      if (got <= 0) break;
      const size_t have = kept + static_cast<size_t>(got);
      size_t n = std::min<uint64_t>(have / 3, left);
      const uint8_t* p = buffer.data();
      while (n > 0) {
        const size_t run = std::min<uint64_t>(n, per_bucket - in_bucket);
        for (size_t i = 0; i < run; ++i, p += 3) {
          const int32_t v = static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) |
                                                 (uint32_t{p[2]} << 24)) >>
                            8;
          low = std::min(low, v);
          high = std::max(high, v);
        }
        n -= run;
        left -= run;
        in_bucket += run;
        if (in_bucket == per_bucket || left == 0) {
          peaks[bucket++] = static_cast<float>(std::max(-low, high)) * 0x1p-23f;
          low = high = 0;
          in_bucket = 0;
        }
      }
      kept = have - static_cast<size_t>(p - buffer.data());
      std::memmove(buffer.data(), p, kept);
    }
    ::close(fd);
    benchmark::DoNotOptimize(peaks.data());
  }
}

// The whole take at 44.1 kHz, block by block, as playback and export read it.
void BM_TimelineWalk44k(benchmark::State& state) {
  if (take_file().empty()) return state.SkipWithError("sox could not make the take");
  auto timeline = take_timeline();
  if (!timeline) return state.SkipWithError(timeline.error().joined().c_str());
  double peak = 0;
  for (auto _ : state) {
    quorvel_bench::reset_peak();
    float first = 0;
    auto walked = timeline->each_block(quorvel_core::Format{44100, 1, 24},
                                       [&](const Clip& block) -> quorvel_audio::Status {
                                         first += block.samples.front();
                                         return {};
                                       });
    if (!walked) return state.SkipWithError(walked.error().joined().c_str());
    benchmark::DoNotOptimize(first);
    peak = quorvel_bench::peak_mb();
  }
  state.counters["peak_mb"] = peak;
}

// The same blocks read one by one, through one reader or through a plain read each.
template <bool kThroughReader>
void BM_Blocks44k(benchmark::State& state) {
  if (take_file().empty()) return state.SkipWithError("sox could not make the take");
  auto timeline = take_timeline();
  if (!timeline) return state.SkipWithError(timeline.error().joined().c_str());
  const quorvel_core::Format format{44100, 1, 24};
  const uint64_t total = timeline->frames_as(format.sample_rate).value_or(0);
  for (auto _ : state) {
    auto reader = timeline->reader_as(format);
    for (uint64_t d = 0; d < total; d += kBlockFrames) {
      const uint64_t end = std::min(total, d + kBlockFrames);
      if constexpr (kThroughReader) {
        auto block = reader.read(d, end);
        if (!block) return state.SkipWithError(block.error().joined().c_str());
        benchmark::DoNotOptimize((*block)->samples.front());
      } else {
        auto block = timeline->read_as(format, d, end);
        if (!block) return state.SkipWithError(block.error().joined().c_str());
        benchmark::DoNotOptimize(block->samples.front());
      }
    }
  }
}

void BM_FfmpegSoxr44k(benchmark::State& state) {
  if (take_file().empty()) return state.SkipWithError("sox could not make the take");
  const std::vector<std::string> argv = {
      "ffmpeg", "-nostdin",           "-threads", "1",
      "-i",     take_file().string(), "-af",      "aresample=44100:resampler=soxr",
      "-c:a",   "pcm_f32le",          "-f",       "null",
      "-"};
  double peak = 0;
  for (auto _ : state) {
    const auto run = quorvel_bench::run(argv);
    if (run.status != 0) return state.SkipWithError("ffmpeg failed");
    peak = run.peak_mb;
  }
  state.counters["peak_mb"] = peak;
}

BENCHMARK(BM_TimelinePeaks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainReadLoopPeaks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TimelineWalk44k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_TEMPLATE(BM_Blocks44k, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_TEMPLATE(BM_Blocks44k, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FfmpegSoxr44k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
