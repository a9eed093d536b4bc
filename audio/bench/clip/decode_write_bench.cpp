// One hour of 48 kHz mono FLAC decoded into a clip and written as a 24-bit WAV file, next to the
// ffmpeg command line doing the same conversion on the same file.

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../support/bench_support.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel_audio::Clip;
using quorvel_audio::WavWriter;

const fs::path kFolder = fs::path(QUORVEL_BINARY_DIR) / "bench-fixtures" / "audio-clip";

// The hour of 24-bit pink noise, made once with sox and kept in the build folder.
const fs::path& hour_of_flac() {
  static const fs::path path =
      quorvel_bench::noise(kFolder, "hour-48k-mono-24", "flac", 3600, 48000, 1, 24);
  return path;
}

void BM_ReadFlacWriteWav24(benchmark::State& state) {
  const fs::path& in = hour_of_flac();
  if (in.empty()) {
    state.SkipWithError("sox could not make the FLAC fixture");
    return;
  }
  const fs::path out = kFolder / "ours.wav";
  for (auto _ : state) {
    fs::remove(out);
    auto clip = Clip::read(in);
    if (!clip) {
      state.SkipWithError(clip.error().joined().c_str());
      return;
    }
    auto writer = WavWriter::create(out, clip->sample_rate, clip->channels, 24);
    if (!writer) {
      state.SkipWithError(writer.error().joined().c_str());
      return;
    }
    auto written = quorvel_audio::write_samples(*writer, 24, clip->samples);
    if (written) written = writer->finalize();
    if (!written) {
      state.SkipWithError(written.error().joined().c_str());
      return;
    }
    state.counters["audio_seconds"] = static_cast<double>(clip->frames()) / clip->sample_rate;
  }
}

// The ffmpeg command line, by default (FLAC frame threads on every core) and with one thread,
// the way Clip::read decodes.
void BM_FfmpegFlacToWav24(benchmark::State& state) {
  const fs::path& in = hour_of_flac();
  if (in.empty()) {
    state.SkipWithError("sox could not make the FLAC fixture");
    return;
  }
  const fs::path out = kFolder / "ffmpeg.wav";
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y"};
  if (state.range(0) > 0) {
    argv.insert(argv.end(), {"-threads", std::to_string(state.range(0))});
  }
  argv.insert(argv.end(), {"-i", in.string(), "-c:a", "pcm_s24le", out.string()});
  for (auto _ : state) {
    fs::remove(out);
    if (quorvel_bench::run(argv).status != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
}

BENCHMARK(BM_ReadFlacWriteWav24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegFlacToWav24)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
