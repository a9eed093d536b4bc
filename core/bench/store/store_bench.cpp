/*
 * Times opening and committing a project stored in a real temporary folder. The first call to
 * folder() generates the project on disk, and both benchmarks then work on that same folder. Each
 * calls folder() ahead of its timed loop, so generation is not measured. The folder is removed by
 * a static destructor at normal program exit.
 */
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_core {
namespace {

namespace fs = std::filesystem;

constexpr int lines = 10000;
constexpr int takes_per_line = 3;

Project generated() {
  Project project;
  project.name = "Benchmark";
  project.lines.reserve(lines);
  for (int i = 0; i < lines; ++i) {
    Line line;
    line.id = "line_" + std::to_string(i);
    line.text = "This is the spoken text of line number " + std::to_string(i) + ", said slowly.";
    line.character = "Narrator";
    line.chapter = "Chapter " + std::to_string(i / 500 + 1);
    line.tags = {"draft"};
    for (int t = 1; t <= takes_per_line; ++t) {
      Take take;
      take.id = "t00" + std::to_string(t);
      take.file = "takes/" + line.id + "/" + take.id + "_20240101T120000000Z.wav";
      take.recorded_at = "2024-01-01T12:00:00Z";
      take.duration_ms = 2500 + static_cast<uint64_t>(t);
      take.peak_dbfs = -3.25;
      take.text_sha256 = hash(line.text);
      line.takes.push_back(std::move(take));
    }
    line.active_take_id = "t003";
    line.status = "recorded";
    project.lines.push_back(std::move(line));
  }
  return project;
}

// One generated project folder for the whole run, removed when the program ends.
struct GeneratedFolder {
  fs::path path;
  GeneratedFolder() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-store-bench-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable buffer, and pattern
    // holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
    if (!Store::init(path, generated())) std::abort();
  }
  ~GeneratedFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error, which would end
    // the program if it left this destructor.
    fs::remove_all(path, ignored);
  }
};

const fs::path& folder() {
  static const GeneratedFolder generated_folder;
  return generated_folder.path;
}

void BM_Open(benchmark::State& state) {
  const fs::path& root = folder();
  size_t size = 0;
  for (auto _ : state) {
    {
      // The inner block makes the store die between PauseTiming and ResumeTiming. Declared outside
      // it, the store would be destroyed after timing had resumed.
      auto store = Store::open(root);
      if (!store) {
        state.SkipWithError(store.error().joined().c_str());
        return;
      }
      size = store->bytes.size();
      benchmark::DoNotOptimize(store);
      // Freeing the record is the owner's cost, not the open's.
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_Commit(benchmark::State& state) {
  auto store = Store::open(folder());
  if (!store) {
    state.SkipWithError(store.error().joined().c_str());
    return;
  }
  for (auto _ : state) {
    // The store is opened once and its record isn't changed between iterations, so this measures
    // repeated commits of the same content.
    auto saved = store->commit();
    if (!saved) {
      state.SkipWithError(saved.error().joined().c_str());
      return;
    }
  }
}
BENCHMARK(BM_Commit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel_core
