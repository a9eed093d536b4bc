#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "quorvel/core/records.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_core::search {
namespace {

constexpr std::array<const char*, 24> vocabulary = {
    "the",     "quick", "brown", "fox",         "jumps", "over",  "lazy",    "dog",
    "harbour", "café",  "don't", "market",      "night", "storm", "captain", "rope",
    "sails",   "déjà",  "vu",    "rock-n-roll", "home",  "again", "never",   "morning",
};

std::string words_from(std::size_t seed, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += vocabulary[(seed * 5 + i) % vocabulary.size()];
  }
  return text;
}

// Ten thousand lines in twenty chapters, each with an active take and a transcript of a dozen
// heard words, a few accented, a few punctuated.
Project big_project() {
  Project project;
  project.name = "Bench";
  for (int chapter = 0; chapter < 20; ++chapter) {
    project.chapters.push_back(json::Value{{"id", "ch" + std::to_string(chapter)},
                                           {"title", "Chapter " + std::to_string(chapter)},
                                           {"scenes", json::Value::array()}});
  }
  for (int character = 0; character < 10; ++character) {
    project.characters.push_back(json::Value{{"id", "C" + std::to_string(character)},
                                             {"name", "Person " + std::to_string(character)}});
  }
  for (std::size_t index = 0; index < 10000; ++index) {
    Line line;
    line.id = "line_" + std::to_string(index);
    line.text = words_from(index, 12) + ".";
    line.chapter = "ch" + std::to_string(index % 20);
    line.scene = "s" + std::to_string(index % 5);
    line.character = "C" + std::to_string(index % 10);
    line.tags = {"tag" + std::to_string(index % 7)};
    line.direction = "calm";
    line.status = "recorded";
    Take take;
    take.id = "t001";
    take.file = "takes/" + line.id + "/t001_20240101T000000000Z.wav";
    transcript::Transcript heard;
    heard.locale = "en-US";
    const std::string spoken = words_from(index + 1, 12);
    uint64_t at = 0;
    for (std::size_t start = 0; start < spoken.size();) {
      auto end = spoken.find(' ', start);
      if (end == std::string::npos) end = spoken.size();
      heard.words.push_back({std::nullopt, spoken.substr(start, end - start), at, at + 4800});
      at += 9600;
      start = end + 1;
    }
    take.transcript = std::move(heard);
    line.takes = {std::move(take)};
    line.active_take_id = "t001";
    project.lines.push_back(std::move(line));
  }
  return project;
}

// Three terms: a word most lines hold, a quoted pair of heard words, and a negated word that no
// line holds, so each line that gets that far is tested against every field.
void BM_SearchThreeTerms(benchmark::State& state) {
  static const Project project = big_project();
  const Search search = Search::parse("the heard:\"fox jumps\" -zebra");
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& line : project.lines) found += search.matches(&project, line) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["lines"] = static_cast<double>(project.lines.size());
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchThreeTerms)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel_core::search
