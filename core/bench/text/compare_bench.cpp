/*
 * Times comparing a script with the words heard for it, and folding the script text by itself.
 * make_chapter() builds script and heard words together from a fixed seed, so with one standard
 * library the same arguments give the same chapter on each run. The comparison takes a word count
 * and an error rate; the folding benchmark uses the script alone.
 */
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quorvel/core/fold.hpp"
#include "quorvel/core/read_check.hpp"

namespace {

using quorvel_core::transcript::Transcript;

const std::vector<std::string> kVocabulary = {
    "the",     "night",     "was",    "cold",       "and",        "she",   "walked", "along",
    "river",   "where",     "lights", "of",         "town",       "don't", "shone",  "on",
    "water",   "like",      "stars",  "fallen",     "from",       "a",     "sky",    "that",
    "had",     "forgotten", "them",   "Café",       "well-known", "I'm",   "OK",     "1999",
    "7",       "bridge",    "old",    "stone",      "whispered",  "names", "nobody", "remembered",
    "anymore", "but",       "her",    "grandmother"};

struct Chapter {
  std::string script;
  Transcript heard;
};

// A chapter of `count` words and a reading of it with `per_mille` of the words substituted,
// dropped or followed by an extra word, in about equal shares.
Chapter make_chapter(std::size_t count, int per_mille) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, kVocabulary.size() - 1);
  // The range is 0 to 999, so a roll counts in thousandths, matching per_mille.
  std::uniform_int_distribution<int> percent(0, 999);
  Chapter chapter;
  chapter.heard.engine = "apple-speech";
  chapter.heard.locale = "en-US";
  uint64_t at = 0;
  const auto hear = [&](const std::string& text) {
    chapter.heard.words.push_back({std::nullopt, text, at, at + 4800});
    // Each heard word lasts 4800 and is followed by a gap of 1200. A dropped word doesn't call
    // hear, so it leaves no hole in the times.
    at += 6000;
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::string word = kVocabulary[pick(random)];
    chapter.script += word;
    // The sentence end is tested first, so it wins where both patterns meet: word i = 59 gets ".
    // ", not ", ".
    chapter.script += (i % 12 == 11) ? ". " : (i % 5 == 4 ? ", " : " ");
    const int roll = percent(random);
    // With per_mille = 50 the limits are 20, 35 and 50: rolls 0-19 substitute, 20-34 drop and
    // 35-49 add a word. With 0, every word is heard as written.
    if (roll < per_mille * 2 / 5) {
      // The added "x" keeps the heard word different even if the same word is drawn again. This
      // extra draw also shifts the random sequence, so later script words depend on the error
      // rate.
      hear(kVocabulary[pick(random)] + "x");  // heard as something else
    } else if (roll < per_mille * 7 / 10) {
      // not heard at all
    } else if (roll < per_mille) {
      hear(word);
      hear("um");
    } else {
      hear(word);
    }
  }
  return chapter;
}

void BM_CompareChapter(benchmark::State& state) {
  const Chapter chapter =
      make_chapter(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    auto check = quorvel_core::transcript::compare(chapter.script, chapter.heard);
    benchmark::DoNotOptimize(check);
  }
  // Runs once more outside the timed loop to get the result for the counters.
  const auto check = quorvel_core::transcript::compare(chapter.script, chapter.heard);
  state.counters["heard_words"] = static_cast<double>(chapter.heard.words.size());
  state.counters["match_percent"] = check.match_percent;
  state.counters["partial"] = check.partial ? 1 : 0;
}
// 5% errors is the case that matters; an exact reading shows what tokenizing alone costs.
BENCHMARK(BM_CompareChapter)
    ->ArgNames({"words", "errors_per_mille"})
    ->Args({5000, 50})
    ->Args({5000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_FoldChapter(benchmark::State& state) {
  const Chapter chapter = make_chapter(static_cast<std::size_t>(state.range(0)), 0);
  for (auto _ : state) {
    auto folded = quorvel_core::transcript::fold(chapter.script);
    benchmark::DoNotOptimize(folded);
  }
}
BENCHMARK(BM_FoldChapter)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
