// Importing audio files into a take's format (48 kHz mono 24-bit WAV): a 44.1 kHz stereo FLAC
// and a 44.1 kHz stereo MP3, decoded, mixed down, converted and written, next to the ffmpeg
// command line doing the same conversion of the same file. Each reports its peak memory.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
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

// The whole file decoded into a clip, converted, then written: what an in-memory clip costs.
void BM_ImportInMemory(benchmark::State& state) {
  const fs::path& in = input(state);
  if (in.empty()) return state.SkipWithError("sox could not make the fixture");
  const fs::path out = kFolder / "in-memory.wav";
  double peak = 0;
  for (auto _ : state) {
    fs::remove(out);
    quorvel_bench::reset_peak();
    auto clip = Clip::read(in);
    if (clip) clip = Clip::convert(std::move(*clip), 48000, 1, 24);
    if (!clip) return state.SkipWithError(clip.error().joined().c_str());
    auto writer = WavWriter::create(out, 48000, 1, 24);
    if (!writer) return state.SkipWithError(writer.error().joined().c_str());
    auto written = quorvel_audio::write_samples(*writer, 24, clip->samples);
    if (written) written = writer->finalize();
    if (!written) return state.SkipWithError(written.error().joined().c_str());
    peak = quorvel_bench::peak_mb();
  }
  state.counters["peak_mb"] = peak;
}

// The file streamed: decoded, mixed down, converted and written piece by piece.
void BM_ImportStreamed(benchmark::State& state) {
  const fs::path& in = input(state);
  if (in.empty()) return state.SkipWithError("sox could not make the fixture");
  const fs::path out = kFolder / "streamed.wav";
  double peak = 0;
  for (auto _ : state) {
    fs::remove(out);
    quorvel_bench::reset_peak();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return state.SkipWithError("cannot create the output");
    auto written = quorvel_audio::write_converted(in, 48000, 1, 24, fd);
    ::close(fd);
    if (!written) return state.SkipWithError(written.error().joined().c_str());
    peak = quorvel_bench::peak_mb();
  }
  state.counters["peak_mb"] = peak;
}

void BM_FfmpegImport(benchmark::State& state) {
  const fs::path& in = input(state);
  if (in.empty()) return state.SkipWithError("sox could not make the fixture");
  const fs::path out = kFolder / "ffmpeg.wav";
  const std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-y",        "-i",
                                         in.string(), "-ac",      "1",         "-ar",
                                         "48000",     "-c:a",     "pcm_s24le", out.string()};
  double peak = 0;
  for (auto _ : state) {
    fs::remove(out);
    const auto run = quorvel_bench::run(argv);
    if (run.status != 0) return state.SkipWithError("ffmpeg failed");
    peak = run.peak_mb;
  }
  state.counters["peak_mb"] = peak;
}

// Argument 0: the FLAC; 1: the MP3.
BENCHMARK(BM_ImportInMemory)
    ->ArgName("mp3")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ImportStreamed)
    ->ArgName("mp3")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FfmpegImport)
    ->ArgName("mp3")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
