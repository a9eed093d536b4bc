/*
 * Checks how per-character times in seconds become words in frames, and how the border between two
 * words moves to a quiet spot in the audio. The tests go from the conversion of a single time,
 * through reading the JSON lists, to whole word lists, then trimming against the voiced part and
 * finally joining across gaps. Clips are generated at 24000 Hz from silence and repeatable noise,
 * so expected positions can be written as exact frames. The join tests plant a quieter stretch at
 * a known place and check that the border lands there.
 */
#include "quorvel/audio/alignment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quorvel/audio/clip.hpp"

namespace {

using quorvel_audio::Clip;
using quorvel_audio::voice::timing::Alignment;
using quorvel_audio::voice::timing::quiet_join;
using quorvel_audio::voice::timing::seconds_to_frame;
using quorvel_audio::voice::timing::words_from_alignment;
using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::Word;
namespace json = quorvel_core::json;

constexpr uint32_t rate = 24000;
// Frames in one millisecond, exactly 24 at this rate, so positions given in milliseconds need no
// rounding.
constexpr uint64_t ms = rate / 1000;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

Clip silent_clip(double seconds) {
  Clip clip;
  clip.sample_rate = rate;
  // One sample per frame: the tests index samples by frame number, which holds only while the clip
  // has a single channel.
  clip.samples.assign(static_cast<size_t>(seconds * rate), 0.0f);
  return clip;
}

// Deterministic noise of the given level whose every sample is at least half that level.
void fill_noise(Clip& clip, uint64_t from, uint64_t to, float level) {
  // Starting the generator from the position makes a stretch repeatable, while stretches that
  // begin at different frames differ.
  uint32_t state = 12345u + static_cast<uint32_t>(from);
  for (uint64_t i = from; i < to; ++i) {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits over 2^24 give a fraction from 0 up to 1, which puts unit between 0.5 and
    // 1. No sample is quiet by chance, so the only quiet places are those a test plants.
    const float unit = 0.5f + 0.5f * static_cast<float>(state >> 8) / 16777216.0f;
    clip.samples[i] = (i % 2 ? level : -level) * unit;
  }
}

Clip noise_clip(double seconds, float level) {
  Clip clip = silent_clip(seconds);
  fill_noise(clip, 0, clip.samples.size(), level);
  return clip;
}

Word word(std::string text, uint64_t start, uint64_t end) {
  Word w;
  w.text = std::move(text);
  w.start_sample = start;
  w.end_sample = end;
  return w;
}

// Characters each spanning `step` seconds one after another, from `from` on.
Alignment evenly(const std::vector<std::string>& characters, double from, double step) {
  Alignment a;
  a.characters = characters;
  for (size_t i = 0; i < characters.size(); ++i) {
    // Times are computed from the index instead of being summed up, so the end of one character
    // and the start of the next are the same double and leave no tiny gap or overlap.
    a.character_start_times_seconds.push_back(from + step * static_cast<double>(i));
    a.character_end_times_seconds.push_back(from + step * static_cast<double>(i + 1));
  }
  return a;
}

}  // namespace

namespace quorvel_core::transcript {
// GoogleTest finds this overload by argument-dependent lookup, so it has to be in the namespace of
// Word. With it a failed comparison shows text and range; the range excludes its end.
void PrintTo(const Word& w, std::ostream* out) {
  *out << '"' << w.text << "\" [" << w.start_sample << ", " << w.end_sample << ")";
}
}  // namespace quorvel_core::transcript

namespace {

TEST(SecondsToFrame, RoundsClampsAndSaturates) {
  struct Case {
    double seconds;
    uint32_t rate;
    uint64_t frames;
    uint64_t expected;
  };
  // The product is rounded with halves going away from zero, then limited to the clip: 3.0 s at
  // 24000 Hz is 72000 and becomes 48000. Infinity and 1e300 have to be caught before the
  // conversion to an integer, which is undefined for values out of range. A NaN, a negative time
  // or a rate of 0 gives 0.
  const std::vector<Case> cases = {
      {0.5, 24000, 100000, 12000},
      {0.25, 2, 100, 1},   // 0.5 rounds away from zero
      {0.2, 2, 100, 0},    // 0.4
      {1.75, 2, 100, 4},   // 3.5
      {-0.25, 2, 100, 0},  // -0.5: negatives give 0
      {-1e30, 24000, 100, 0},
      {nan, 24000, 100, 0},
      {inf, 24000, 100, 100},
      {-inf, 24000, 100, 0},
      {1e300, 24000, UINT64_MAX, UINT64_MAX},
      {3.0, 24000, 48000, 48000},  // beyond the clip
      {3.0, 0, 48000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seconds_to_frame(c.seconds, c.rate, c.frames), c.expected)
        << c.seconds << " s at " << c.rate << " Hz";
  }
}

TEST(AlignmentJson, ReadsListsByKey) {
  auto value = json::parse(R"({"characters":["H","i"],"character_start_times_seconds":[0,0.1],)"
                           R"("character_end_times_seconds":[0.1,0.25],"extra":{"x":1}})");
  ASSERT_TRUE(value);
  auto read = Alignment::from_value(*value);
  ASSERT_TRUE(read) << read.error().joined();
  EXPECT_EQ(*read, (Alignment{{"H", "i"}, {0, 0.1}, {0.1, 0.25}}));

  // Absent keys leave their lists empty, so an empty object reads as an empty alignment. Unknown
  // keys are ignored, as "extra" above shows.
  auto empty = Alignment::from_value(json::Value::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Alignment{});

  // A key that is present has to hold a list of the right element type. Even null is refused,
  // although leaving the key out is accepted.
  for (const char* text :
       {R"([])", R"({"characters":"Hi"})", R"({"characters":[1]})",
        R"({"character_start_times_seconds":["0"]})", R"({"character_end_times_seconds":null})",
        R"({"character_end_times_seconds":[0.1,null]})"}) {
    // The text itself has to parse, so that the failure expected next comes from from_value and
    // not from the JSON syntax.
    auto bad = json::parse(text);
    ASSERT_TRUE(bad) << text;
    EXPECT_FALSE(Alignment::from_value(*bad)) << text;
  }
}

struct WordsCase {
  const char* name;
  Alignment alignment;
  std::optional<std::vector<Word>> expected;  // none: the alignment is unusable
};

TEST(WordsFromAlignment, SilentClipTable) {
  // A silent clip has no voiced part and no gap worth a new join, so the words are the
  // alignment's own, in frames.
  const std::vector<WordsCase> cases = {
      {"two words", evenly({"H", "i", " ", "y", "o", "u"}, 0.0, 0.1),
       std::vector<Word>{word("Hi", 0, 4800), word("you", 7200, 14400)}},
      {"runs of white space", evenly({" ", "a", " ", " ", "\t", "b", "\n", " "}, 0.0, 0.1),
       std::vector<Word>{word("a", 2400, 4800), word("b", 12000, 14400)}},
      {"Unicode text and separators",
       evenly({"Z", "o", "\xc3\xab", "\xc2\xa0", "\xe6\x97\xa5", "\xe6\x9c\xac", "\xe3\x80\x80",
               "e\xcc\x81"},
              0.0, 0.1),
       std::vector<Word>{word("Zo\xc3\xab", 0, 7200), word("\xe6\x97\xa5\xe6\x9c\xac", 9600, 14400),
                         word("e\xcc\x81", 16800, 19200)}},
      {"empty characters close words", evenly({"a", "", "b"}, 0.0, 0.1),
       std::vector<Word>{word("a", 0, 2400), word("b", 4800, 7200)}},
      {"times of white space are not read",
       Alignment{{"a", " ", "b"}, {0.0, nan, 0.2}, {0.1, -5.0, 0.3}},
       std::vector<Word>{word("a", 0, 2400), word("b", 4800, 7200)}},
      {"start and end beyond the audio clamp to its length",
       Alignment{{"a", "b"}, {0.5, 0.6}, {0.6, 9.0}}, std::vector<Word>{word("ab", 12000, 48000)}},
      {"empty alignment", Alignment{}, std::nullopt},
      {"only white space", evenly({" ", " ", "\t"}, 0.0, 0.1), std::nullopt},
      {"fewer start times", Alignment{{"a", "b"}, {0.0}, {0.1, 0.2}}, std::nullopt},
      {"fewer end times", Alignment{{"a", "b"}, {0.0, 0.1}, {0.1}}, std::nullopt},
      {"fewer characters", Alignment{{"a"}, {0.0, 0.1}, {0.1, 0.2}}, std::nullopt},
      {"start after end", Alignment{{"a", "b"}, {1.0, 1.2}, {1.1, 1.1}}, std::nullopt},
      {"negative start", Alignment{{"a"}, {-0.1}, {0.1}}, std::nullopt},
      {"start not a number", Alignment{{"a", "b"}, {0.0, nan}, {0.1, 0.2}}, std::nullopt},
      {"end not a number", Alignment{{"a"}, {0.0}, {nan}}, std::nullopt},
      {"infinite end", Alignment{{"a"}, {0.0}, {inf}}, std::nullopt},
      {"infinite start", Alignment{{"a"}, {inf}, {inf}}, std::nullopt},
      {"start and end on one frame", Alignment{{"a", "b"}, {0.1, 0.1}, {0.1, 0.10001}},
       std::nullopt},
      {"overlapping words", Alignment{{"a", " ", "b"}, {0.0, 0.1, 0.05}, {0.1, 0.1, 0.2}},
       std::nullopt},
      {"both words beyond the audio", Alignment{{"a", " ", "b"}, {3.0, 3.1, 3.2}, {3.1, 3.2, 3.3}},
       std::nullopt},
  };
  // The clip has 48000 frames and 0.1 s is 2400 of them. An end at 9.0 s is cut to 48000, but a
  // word from 3.0 to 3.1 s ends up with both times at 48000, and an empty word makes the whole
  // alignment unusable. Likewise 0.1 and 0.10001 s both round to frame 2400.
  const Clip clip = silent_clip(2.0);
  for (const WordsCase& c : cases) {
    auto got = words_from_alignment(c.alignment, clip);
    if (!c.expected) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->engine, "elevenlabs");
    EXPECT_EQ(got->locale, "");
    EXPECT_FALSE(got->partial);
    EXPECT_EQ(got->words, *c.expected) << c.name;
  }
}

TEST(WordsFromAlignment, ClipWithoutFramesGivesNone) {
  // Has a sample rate but no frames; the second clip has frames but a rate of 0. Neither gives
  // times a place in the audio.
  Clip empty;
  empty.sample_rate = rate;
  EXPECT_FALSE(words_from_alignment(evenly({"a"}, 0.0, 0.1), empty));
  Clip no_rate = silent_clip(1.0);
  no_rate.sample_rate = 0;
  EXPECT_FALSE(words_from_alignment(evenly({"a"}, 0.0, 0.1), no_rate));
}

TEST(WordsFromAlignment, TrimsOuterWordsToTheVoicedPart) {
  Clip clip = silent_clip(1.0);
  fill_noise(clip, 200 * ms, 800 * ms, 0.3f);
  // The expected words use the range the clip reports, because its edges need not fall exactly on
  // the noise from 200 to 800 ms.
  const auto voiced = clip.voice_range();
  ASSERT_TRUE(voiced);
  // These two bounds make the later case valid: "a" ends at 100 ms and "c" starts at 900 ms, so
  // both have to lie wholly outside the voiced part.
  ASSERT_GT(voiced->first, 100 * ms);
  ASSERT_LT(voiced->second, 900 * ms);

  // Words from 0 to 1 s touching at 0.5 s: the first starts, the last ends where the voice does.
  auto trimmed =
      words_from_alignment(Alignment{{"a", " ", "b"}, {0.0, 0.5, 0.5}, {0.5, 0.5, 1.0}}, clip);
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->words,
            (std::vector<Word>{word("a", voiced->first, 12000), word("b", 12000, voiced->second)}));

  // A single word is trimmed at both ends.
  auto single = words_from_alignment(evenly({"a", "b"}, 0.0, 0.5), clip);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->words, (std::vector<Word>{word("ab", voiced->first, voiced->second)}));

  // Outer words wholly outside the voice, or already inside it, keep their own times.
  auto outside = words_from_alignment(
      Alignment{{"a", " ", "b", " ", "c"}, {0.0, 0.1, 0.3, 0.5, 0.9}, {0.1, 0.3, 0.5, 0.9, 1.0}},
      clip);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->words, (std::vector<Word>{word("a", 0, 2400), word("b", 7200, 12000),
                                               word("c", 21600, 24000)}));
  // The word runs from 300 to 700 ms, within the noise. Trimming only ever shortens a word, so it
  // is not stretched out to the edges of the voice.
  auto inside = words_from_alignment(Alignment{{"a"}, {0.3}, {0.7}}, clip);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->words, (std::vector<Word>{word("a", 7200, 16800)}));
}

// Two words around a gap of `gap` frames starting at 100 ms; the gap's samples come from
// `fill`, everything else is loud noise.
template <class Fill>
std::optional<Transcript> around_gap(uint64_t gap, Fill fill) {
  Clip clip = noise_clip(1.0, 0.2f);
  const uint64_t from = 100 * ms;
  // Only the gap is overwritten. The loud noise around it keeps the voiced part from trimming the
  // outer words.
  fill(clip, from, from + gap);
  // Goes from frames to seconds, and the conversion has to lead back to the same frame: a gap of
  // 11 ms is 264 frames, so the start is 2664 / 24000 = 0.111 s.
  const double start = static_cast<double>(from + gap) / rate;
  return words_from_alignment(Alignment{{"a", " ", "b"}, {0.0, 0.1, start}, {0.1, start, 1.0}},
                              clip);
}

// Gaps of 11 and 161 ms lie just outside the lengths that are joined; the next test moves the
// border in gaps of 12 and 160 ms. A gap that already holds a pause is left alone too, and a quiet
// run of 16 ms counts as one.
TEST(QuietJoin, GapsThatStay) {
  const auto noise = [](Clip& clip, uint64_t a, uint64_t b) { fill_noise(clip, a, b, 0.01f); };
  const auto silence = [](Clip& clip, uint64_t a, uint64_t b) {
    for (uint64_t i = a; i < b; ++i) clip.samples[i] = 0;
  };
  // Noise with a quiet run of 16 ms in it: a pause already.
  const auto with_pause = [](Clip& clip, uint64_t a, uint64_t b) {
    fill_noise(clip, a, b, 0.01f);
    for (uint64_t i = a + 20 * ms; i < a + 36 * ms; ++i) clip.samples[i] = 0.0005f;
  };
  struct Case {
    const char* name;
    uint64_t gap;
    // A plain function pointer is enough because the lambdas above capture nothing. The unary plus
    // in the table turns each of them into one.
    void (*fill)(Clip&, uint64_t, uint64_t);
  };
  const std::vector<Case> cases = {
      {"11 ms of noise", 11 * ms, +noise},
      {"161 ms of noise", 161 * ms, +noise},
      {"40 ms of digital silence", 40 * ms, +silence},
      {"40 ms holding a 16 ms quiet run", 40 * ms, +with_pause},
      {"no gap", 0, +noise},
  };
  for (const Case& c : cases) {
    auto got = around_gap(c.gap, c.fill);
    ASSERT_TRUE(got) << c.name;
    ASSERT_EQ(got->words.size(), 2u) << c.name;
    EXPECT_EQ(got->words[0].end_sample, 100 * ms) << c.name;
    // Both borders are where the alignment put them, so the gap is still open.
    EXPECT_EQ(got->words[1].start_sample, 100 * ms + c.gap) << c.name;
  }
}

TEST(QuietJoin, MovesTheJoinIntoTheQuietestWindow) {
  struct Case {
    const char* name;
    uint64_t gap;
    uint64_t dip;          // where a quieter stretch begins, in ms into the gap
    uint64_t first, last;  // where the join may fall, in frames into the gap
    // Bounds exclude the edges of the stretch, since a join has to have a quiet sample on both
    // sides. For a dip from 14 to 22 ms they are frames 337 to 527 of the gap.
    uint64_t length = 8;   // of the quieter stretch, in ms
    float level = 0.003f;  // of the quieter stretch; above the pause level unless short
  };
  const std::vector<Case> cases = {
      // Windows of 8 ms from 10 to 22 ms into a 40 ms gap are compared.
      {"dip inside the searched span", 40, 14, 14 * ms + 1, 22 * ms - 1},
      {"dip at the latest window", 40, 22, 22 * ms + 1, 30 * ms - 1},
      // A dip in the margin cannot be reached; the closest window holds most of it.
      {"dip in the opening margin", 40, 2, 10 * ms + 1, 18 * ms - 1},
      {"dip in a 12 ms gap", 12, 3, 3 * ms + 1, 9 * ms - 1},
      {"dip in a 160 ms gap", 160, 70, 70 * ms + 1, 78 * ms - 1},
      // 15 ms below the pause level is too short to be a pause of its own.
      {"15 ms quiet run", 40, 12, 12 * ms + 1, 27 * ms - 1, 15, 0.0005f},
  };
  for (const Case& c : cases) {
    const uint64_t dip = c.dip * ms;
    auto got = around_gap(c.gap * ms, [&](Clip& clip, uint64_t a, uint64_t b) {
      fill_noise(clip, a, b, 0.05f);
      // Overwrites part of the louder noise just laid down, so the order of these two calls
      // matters. The minimum keeps the stretch from running into the second word.
      fill_noise(clip, a + dip, std::min(a + dip + c.length * ms, b), c.level);
    });
    ASSERT_TRUE(got) << c.name;
    ASSERT_EQ(got->words.size(), 2u);
    const uint64_t join = got->words[0].end_sample;
    // A moved join closes the gap: the first word ends on the frame where the second begins.
    EXPECT_EQ(got->words[1].start_sample, join) << c.name;
    EXPECT_GE(join, 100 * ms + c.first) << c.name;
    EXPECT_LE(join, 100 * ms + c.last) << c.name;
  }
}

TEST(QuietJoin, EqualEnergyKeepsTheEarliestPoint) {
  Clip clip = silent_clip(1.0);
  // With all samples equal, every window and every pair ties, so the result shows which one wins.
  // The value is not 0 because digital silence would count as a pause and leave the gap open.
  for (float& s : clip.samples) s = 0.01f;
  Word previous = word("a", 0, 100 * ms);
  Word next = word("b", 140 * ms, 200 * ms);
  quiet_join(clip, previous, next);
  // Margin 10 ms, then the first sample pair inside the first window.
  EXPECT_EQ(previous.end_sample, 110 * ms + 1);
  EXPECT_EQ(next.start_sample, 110 * ms + 1);
}

TEST(QuietJoin, FineSearchFindsTheQuietestSamplePair) {
  Clip clip = noise_clip(1.0, 0.05f);
  // Frame 2813, 17 ms and 5 frames into the gap. The extra 5 frames keep it off a whole
  // millisecond, so a search in coarse steps alone would miss it.
  const uint64_t quiet = 100 * ms + 17 * ms + 5;
  clip.samples[quiet - 1] = 0.0001f;
  clip.samples[quiet] = -0.0001f;
  Word previous = word("a", 0, 100 * ms);
  Word next = word("b", 140 * ms, 200 * ms);
  quiet_join(clip, previous, next);
  // A join at frame n lies between samples n - 1 and n, the two that were made quiet above.
  EXPECT_EQ(previous.end_sample, quiet);
  EXPECT_EQ(next.start_sample, quiet);
}

TEST(QuietJoin, PairsUseThePositionsLeftByThePreviousOne) {
  Clip clip = noise_clip(1.0, 0.05f);
  // Three words with 40 ms gaps, each with one quiet pair at its own place.
  const std::vector<uint64_t> quiet = {100 * ms + 25 * ms, 300 * ms + 12 * ms + 5};
  for (uint64_t q : quiet) {
    clip.samples[q - 1] = 0.0001f;
    clip.samples[q] = 0.0001f;
  }
  auto got = words_from_alignment(
      Alignment{
          {"a", " ", "b", " ", "c"}, {0.0, 0.1, 0.14, 0.3, 0.34}, {0.1, 0.14, 0.3, 0.34, 1.0}},
      clip);
  ASSERT_TRUE(got);
  // The middle word is changed twice: the first join moves its start back from 3360 to 3000, and
  // the second moves its end on from 7200 to 7493. The second join has to keep the start set by
  // the first.
  EXPECT_EQ(got->words, (std::vector<Word>{word("a", 0, quiet[0]), word("b", quiet[0], quiet[1]),
                                           word("c", quiet[1], 24000)}));
  EXPECT_TRUE(got->check());
}

TEST(QuietJoin, StereoUsesTheMeanOfTheChannels) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = 2;
  Clip mono = noise_clip(1.0, 0.05f);
  // Counted in frames, 2760 here. In the interleaved stereo samples that frame begins at index
  // 5520, so mixing up the two units would miss the quiet pair.
  const uint64_t quiet = 100 * ms + 15 * ms;
  mono.samples[quiet - 1] = 0.0001f;
  mono.samples[quiet] = 0.0001f;
  for (float s : mono.samples) {
    // Each channel alone stays near 0.3 or -0.3 and is loud throughout, even at the quiet pair.
    // Only the mean of the two shows it, so a search using one channel would settle elsewhere.
    clip.samples.push_back(s + 0.3f);  // the channels cancel out to the mono signal
    clip.samples.push_back(s - 0.3f);
  }
  Word previous = word("a", 0, 100 * ms);
  Word next = word("b", 140 * ms, 200 * ms);
  quiet_join(clip, previous, next);
  EXPECT_EQ(previous.end_sample, quiet);
  EXPECT_EQ(next.start_sample, quiet);
}

}  // namespace
