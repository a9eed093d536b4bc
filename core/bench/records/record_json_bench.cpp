/*
 * Times reading a large project record from JSON text and writing it back to text. Both benchmarks
 * get their data from large_project(), called ahead of the timed loop, so building it isn't
 * measured. The reader parses what the pretty writer produced, so a change to that output also
 * changes the read benchmark's input.
 */
#include <benchmark/benchmark.h>

#include "quorvel/core/record_json.hpp"

namespace {

using namespace quorvel_core;

// A large project: 10,000 lines with three takes each, the middle take transcribed.
Project large_project() {
  Project project;
  project.name = "Bench";
  for (int i = 0; i < 10000; ++i) {
    Line line;
    line.id = "line_" + std::to_string(i);
    line.text = "The quick brown fox jumps over the lazy dog, line " + std::to_string(i) + ".";
    line.character = "Narrator";
    line.chapter = "ch" + std::to_string(i / 100);
    line.tags = {"intro", "calm"};
    line.status = "recorded";
    for (int t = 1; t <= 3; ++t) {
      Take take;
      take.id = "t00" + std::to_string(t);
      take.file = "takes/" + line.id + "/" + take.id + "_20260101T000000000Z.wav";
      take.recorded_at = "2026-01-01T00:00:00Z";
      take.duration_ms = 3200;
      take.peak_dbfs = -3.0103 * t;
      take.text_sha256 = std::string(64, 'a');
      if (t == 2) {
        transcript::Transcript heard{"pocketsphinx", "en-US", {}, false};
        // Words start 4000 apart and last 3000, so they never overlap: w = 2 runs from 8000 to
        // 11000.
        for (uint64_t w = 0; w < 12; ++w) {
          heard.words.push_back(
              {transcript::WordRecognition{{}, 90, {}}, "word", w * 4000, w * 4000 + 3000});
        }
        take.transcript = heard;
      }
      line.takes.push_back(take);
    }
    line.active_take_id = "t003";
    project.lines.push_back(line);
  }
  return project;
}

void BM_ReadLargeProject(benchmark::State& state) {
  const std::string text = json::write_record(large_project(), json::Style::pretty);
  for (auto _ : state) {
    auto project = json::read<Project>(text);
    benchmark::DoNotOptimize(project);
  }
  // The text has the same size in each iteration, so size times iterations is the total read, from
  // which the library reports throughput.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadLargeProject)->Unit(benchmark::kMillisecond);

void BM_WriteLargeProject(benchmark::State& state) {
  const Project project = large_project();
  for (auto _ : state) {
    auto text = json::write_record(project, json::Style::pretty);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteLargeProject)->Unit(benchmark::kMillisecond);

}  // namespace
