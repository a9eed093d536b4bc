// Export of one-minute takes to loudness-normalised 192 kb/s MP3, the delivery most projects
// make. QUORVEL_BENCH_PROJECT names a folder whose takes/*.wav are exported (side_by_side.sh
// passes the takes it also hands to ffmpeg and lame); without it, QUORVEL_BENCH_TAKES (200)
// takes are generated into a temporary folder first.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "quorvel/audio/export.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/store.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel_audio::export_::Settings;

// Builds a project in memory from a folder of WAV files and times one export of its lines. The
// first call to takes() constructs a static Takes, which uses the given folder or fills a
// temporary one through generate(), then turns the files it can open into lines with one selected
// take. Both registered runs share that instance, so the fixtures are prepared once, outside the
// timed loop.
constexpr uint32_t kRate = 48000;

// A minute of noise under a slow swell, roughly as loud and as varied as read speech.
void generate(const fs::path& path, uint32_t seed) {
  auto writer = quorvel_audio::WavWriter::create(path, kRate, 1, 24);
  if (!writer) return;
  std::vector<float> block(kRate);
  // Unsigned arithmetic wraps, so a seed gives the same noise in every run; seed 0 starts from
  // state 1.
  uint32_t state = seed * 2654435761u + 1;
  float smooth = 0.0f;
  for (int second = 0; second < 60; ++second) {
    for (uint32_t i = 0; i < kRate; ++i) {
      state = state * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly and map to -1 up to just below 1: 0 gives -1 and
      // 8388608 gives 0.
      const float white = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
      smooth = 0.7f * smooth + 0.3f * white;
      const double t = second + static_cast<double>(i) / kRate;
      // The swell runs between 0.2 and 1.0, so with the 0.25 gain the samples stay within ±0.25.
      // Time counts from the start of the take, which keeps the swell continuous from one block to
      // the next.
      block[i] = static_cast<float>(smooth * 0.25 * (0.6 + 0.4 * std::sin(2.0 * M_PI * 0.7 * t)));
    }
    if (!write_samples(*writer, 24, block)) return;
  }
  (void)writer->finalize();
}

struct Takes {
  fs::path root;
  bool owned = false;
  quorvel_core::Store store;

  Takes() {
    if (const char* given = ::getenv("QUORVEL_BENCH_PROJECT")) {
      root = fs::canonical(given);
    } else {
      std::string pattern = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
      // Leaves the project without lines, which export_mp3 reports as having no takes.
      if (!::mkdtemp(pattern.data())) return;
      root = fs::canonical(pattern);
      owned = true;
      const char* count_text = ::getenv("QUORVEL_BENCH_TAKES");
      const int count = count_text ? std::atoi(count_text) : 200;
      fs::create_directories(root / "takes");
      for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "take_%03d.wav", i + 1);
        generate(root / "takes" / name, static_cast<uint32_t>(i));
      }
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root / "takes")) {
      if (entry.path().extension() == ".wav") files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting gives the lines the same order in every
    // run.
    std::sort(files.begin(), files.end());
    store.root = root;
    store.project = quorvel_core::Project::create("Bench");
    for (const fs::path& file : files) {
      auto reader = quorvel_audio::WavReader::open(file);
      if (!reader) continue;
      quorvel_core::Line line;
      // For example, takes/take_001.wav becomes line "take_001" with the take file
      // "takes/take_001.wav", relative to the store's root.
      line.id = file.stem().string();
      line.text = "Line " + line.id;
      quorvel_core::Take take;
      take.id = "t001";
      take.file = "takes/" + file.filename().string();
      take.format = quorvel_core::Format{reader->sample_rate(), reader->channels(), reader->bits()};
      line.takes.push_back(take);
      line.select("t001");
      store.project.lines.push_back(std::move(line));
    }
  }
  ~Takes() {
    std::error_code ignored;
    // A folder named by the environment keeps `owned` false and is left in place, exports
    // included.
    if (owned) fs::remove_all(root, ignored);
  }
};

Takes& takes() {
  static Takes instance;
  return instance;
}

void export_mp3(benchmark::State& state) {
  Takes& t = takes();
  std::vector<const quorvel_core::Line*> lines;
  // These pointers stay valid because the project's lines do not change after Takes is
  // constructed.
  for (const auto& line : t.store.project.lines) lines.push_back(&line);
  if (lines.empty()) {
    state.SkipWithError("No takes to export");
    return;
  }
  Settings settings;
  settings.format = "mp3";
  settings.bitrate_kbps = 192;
  settings.normalize_lufs = -16.0;
  settings.true_peak_db = -1.0;
  settings.bit_depth = 16;
  quorvel_audio::export_::Job job;
  job.jobs = static_cast<unsigned>(state.range(0));
  const fs::path delivery = t.root / "exports" / "bench";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove_all(delivery, ignored);
    fs::create_directories(delivery);
    state.ResumeTiming();
    auto result =
        quorvel_audio::export_::export_with_policy(t.store, lines, settings, delivery, true, job);
    if (!result) {
      state.SkipWithError(result.error().joined().c_str());
      return;
    }
  }
  state.counters["takes"] = static_cast<double>(lines.size());
  // Counts the takes of a single pass, which matches the one iteration registered below; more
  // iterations would need the count multiplied.
  state.counters["takes_per_s"] =
      benchmark::Counter(static_cast<double>(lines.size()), benchmark::Counter::kIsRate);
}

// jobs 0 uses every core; jobs 1 shows what one core does.
BENCHMARK(export_mp3)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
