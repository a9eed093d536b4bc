// Importing audio files into a take's format (48 kHz mono 24-bit WAV): a 44.1 kHz stereo FLAC
// and a 44.1 kHz stereo MP3, decoded, mixed down, converted and written, next to the ffmpeg
// command line doing the same conversion of the same file. Each reports its peak memory.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../support/bench_support.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/conversion.hpp"
#include "quorvel/audio/wav.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel_audio::Clip;
using quorvel_audio::WavWriter;
using quorvel_core::Result;

const fs::path kFolder = fs::path(QUORVEL_BINARY_DIR) / "bench-fixtures" / "audio-import";

const fs::path& flac() {
  static const fs::path path = quorvel_bench::noise(
      kFolder, "44k-stereo-16", "flac", quorvel_bench::seconds(600, 3600), 44100, 2, 16);
  return path;
}

const fs::path& mp3() {
  static const fs::path path = quorvel_bench::noise(kFolder, "44k-stereo", "mp3",
                                                    quorvel_bench::seconds(120, 600), 44100, 2, 0);
  return path;
}

const fs::path& input(const benchmark::State& state) {
  return state.range(0) == 0 ? flac() : mp3();
}

// One import a run, from the argument's fixture into a fresh `name` in the fixture folder;
// `import` gives its run's peak memory in MB, and the last run's peak is reported.
void measure(benchmark::State& state, const char* name,
             const std::function<Result<double>(const fs::path& in, const fs::path& out)>& import) {
  const fs::path& in = input(state);
  if (in.empty()) return state.SkipWithError("sox could not make the fixture");
  const fs::path out = kFolder / name;
  double peak = 0;
  for (auto _ : state) {
    fs::remove(out);
    auto ran = import(in, out);
    if (!ran) return state.SkipWithError(ran.error().joined().c_str());
    peak = *ran;
  }
  state.counters["peak_mb"] = peak;
}

// The whole file decoded into a clip, converted, then written: what an in-memory clip costs.
void BM_ImportInMemory(benchmark::State& state) {
  measure(state, "in-memory.wav", [](const fs::path& in, const fs::path& out) -> Result<double> {
    quorvel_bench::reset_peak();
    auto clip = Clip::read(in);
    if (clip) clip = Clip::convert(std::move(*clip), 48000, 1, 24);
    if (!clip) return quorvel_core::fail(std::move(clip.error()));
    auto writer = WavWriter::create(out, 48000, 1, 24);
    if (!writer) return quorvel_core::fail(std::move(writer.error()));
    auto written = quorvel_audio::write_samples(*writer, 24, clip->samples);
    if (written) written = writer->finalize();
    if (!written) return quorvel_core::fail(std::move(written.error()));
    return quorvel_bench::peak_mb();
  });
}

// The file streamed: decoded, mixed down, converted and written piece by piece.
void BM_ImportStreamed(benchmark::State& state) {
  measure(state, "streamed.wav", [](const fs::path& in, const fs::path& out) -> Result<double> {
    quorvel_bench::reset_peak();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return quorvel_core::fail("cannot create the output");
    auto written = quorvel_audio::write_converted(in, 48000, 1, 24, fd);
    ::close(fd);
    if (!written) return quorvel_core::fail(std::move(written.error()));
    return quorvel_bench::peak_mb();
  });
}

void BM_FfmpegImport(benchmark::State& state) {
  measure(state, "ffmpeg.wav", [](const fs::path& in, const fs::path& out) -> Result<double> {
    // Resampled with soxr, as our import is, so the two do the same work.
    const auto run = quorvel_bench::run({"ffmpeg", "-nostdin", "-y", "-i", in.string(), "-ac", "1",
                                         "-af", "aresample=48000:resampler=soxr", "-c:a",
                                         "pcm_s24le", out.string()});
    if (run.status != 0) return quorvel_core::fail("ffmpeg failed");
    return run.peak_mb;
  });
}

// Argument 0: the FLAC; 1: the MP3.
void import_runs(benchmark::internal::Benchmark* bench) {
  bench->ArgName("mp3")
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
}
BENCHMARK(BM_ImportInMemory)->Apply(import_runs);
BENCHMARK(BM_ImportStreamed)->Apply(import_runs);
BENCHMARK(BM_FfmpegImport)->Apply(import_runs);

}  // namespace
