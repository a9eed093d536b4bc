/*
 * Tests how the recognizer bridge's JSON answer becomes an outcome. The text is parsed into a
 * ResultBody with times in seconds, outcome_of turns that into a transcript, a request for a model
 * or an error, and read_bridge_answer joins both steps for text received from the bridge. Times
 * are converted to frames by seconds_to_frames, and words that do not fit the audio are trimmed or
 * dropped.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "quorvel/audio/recognition.hpp"
#include "recognition_fixtures.hpp"

namespace quorvel_audio::speech {
namespace {

using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::WordRecognition;
using recognition_testing::word;

// Half a frame, 0.5 / 48000 s, gives 1, where rounding to even would give 0. Negative and NaN
// times give 0, values too large for 64 bits give the maximum, and a rate of 0 gives 0 instead of
// an error.
TEST(SecondsToFrames, RoundsHalvesAwayAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  struct Case {
    double seconds;
    uint32_t rate;
    uint64_t frames;
  } cases[] = {
      {0.0, 48000, 0},          {1.0, 48000, 48000},     {0.5 / 48000, 48000, 1},
      {0.49 / 48000, 48000, 0}, {1.5 / 48000, 48000, 2}, {-1.0, 48000, 0},
      {-0.4 / 48000, 48000, 0}, {nan, 48000, 0},         {-inf, 48000, 0},
      {inf, 48000, max},        {1e300, 48000, max},     {1.0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(seconds_to_frames(c.seconds, c.rate), c.frames) << c.seconds << " s at " << c.rate;
}

TEST(ResultBodyParse, ReadsEveryKeyAndIgnoresOthers) {
  // The adjacent raw strings join into one JSON text. It mixes known keys with "extra" and "x",
  // which must be ignored, and writes some times as whole numbers, which must be read as doubles.
  auto body = ResultBody::parse(
      R"({"status":"ready","locale":"en-US","message":"m","extra":[1],)"
      R"("words":[{"text":"hi","start":0.5,"end":1,"confidence":0.5,"alternatives":["high"],"x":1},)"
      R"({"text":"there","start":1,"end":2}]})");
  ASSERT_TRUE(body) << body.error().joined();
  EXPECT_EQ(body->status, "ready");
  EXPECT_EQ(body->locale, "en-US");
  EXPECT_EQ(body->message, "m");
  ASSERT_EQ(body->words.size(), 2u);
  EXPECT_EQ(body->words[0], (Seconds{"hi", 0.5, 1.0, {"high"}, 0.5}));
  // A missing confidence stays nullopt, so it can be told apart from a reported confidence of 0.
  EXPECT_EQ(body->words[1], (Seconds{"there", 1.0, 2.0, {}, std::nullopt}));
}

TEST(ResultBodyParse, MissingOptionalKeysTakeTheirDefaults) {
  // The status is the one key the response cannot do without; the table below shows that leaving
  // it out is refused.
  auto body = ResultBody::parse(R"({"status":"ready"})");
  ASSERT_TRUE(body) << body.error().joined();
  EXPECT_TRUE(body->words.empty());
  EXPECT_FALSE(body->locale);
  EXPECT_FALSE(body->message);
}

// A wrong type is an error even for an optional key, and the message names the key at fault. The
// last two rows use the status "error", so the types are checked for failed recognitions as well.
TEST(ResultBodyParse, RefusesMalformedResponses) {
  struct Case {
    const char* text;
    const char* message;  // empty: any JSON reader error
  } cases[] = {
      {"", ""},
      {"{\"status\":", ""},
      {"[]", "The speech response must be a JSON object"},
      {"{}", "The speech response has no \"status\""},
      {R"({"status":3})", "The speech response's \"status\" must be text"},
      {R"({"status":"ready","words":{}})", "The speech response's \"words\" must be an array"},
      {R"({"status":"ready","words":[1]})", "A word of the speech response must be an object"},
      {R"({"status":"ready","words":[{"start":0,"end":1}]})",
       "A word of the speech response has no \"text\""},
      {R"({"status":"ready","words":[{"text":"a","end":1}]})",
       "A word of the speech response has no \"start\""},
      {R"({"status":"ready","words":[{"text":"a","start":0}]})",
       "A word of the speech response has no \"end\""},
      {R"({"status":"ready","words":[{"text":"a","start":"0","end":1}]})",
       "A word's \"start\" in the speech response must be a number"},
      {R"({"status":"ready","words":[{"text":1,"start":0,"end":1}]})",
       "A word's \"text\" in the speech response must be text"},
      {R"({"status":"ready","words":[{"text":"a","start":0,"end":1,"confidence":"x"}]})",
       "A word's \"confidence\" in the speech response must be a number"},
      {R"({"status":"ready","words":[{"text":"a","start":0,"end":1,"alternatives":[2]}]})",
       "A word's \"alternatives\" in the speech response must be an array of texts"},
      {R"({"status":"error","locale":5})", "The speech response's \"locale\" must be text"},
      {R"({"status":"error","message":[]})", "The speech response's \"message\" must be text"},
  };
  for (const Case& c : cases) {
    auto body = ResultBody::parse(c.text);
    ASSERT_FALSE(body) << c.text;
    // Syntax errors come from the JSON reader, so just the presence of a message is required for
    // them and not its wording.
    if (*c.message)
      EXPECT_EQ(body.error().joined(), c.message) << c.text;
    else
      EXPECT_FALSE(body.error().joined().empty()) << c.text;
  }
}

// Builds a word with neither alternatives nor confidence, for tests concerned with text and timing
// alone.
Seconds at(std::string text, double start, double end) {
  return Seconds{std::move(text), start, end, {}, std::nullopt};
}

ResultBody ready(std::vector<Seconds> words) {
  return ResultBody{"ready", std::move(words), std::nullopt, std::nullopt};
}

// Unwraps a finished outcome. On any other result it records a failure and returns an empty
// transcript, so the caller carries on without reading the wrong variant member.
Transcript done(const Result<Outcome>& outcome) {
  EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().joined());
  if (!outcome || !std::holds_alternative<Done>(*outcome)) {
    ADD_FAILURE() << "not done";
    return {};
  }
  return std::get<Done>(*outcome).transcript;
}

// Frames are at 1000 Hz here so that seconds read as milliseconds; the audio holds 5000 frames.
TEST(OutcomeOf, PlacesWordsInFramesInsideTheAudio) {
  // Starts are raised to the end of the last kept word and ends are cut at frame 5000; whatever
  // has no length left is dropped. In the "emptied" case "b" becomes 2000 to 1500 and goes, and
  // the floor stays at 2000, so "c" moves from 1800 to 2000. A NaN start first becomes 0 and is
  // then raised to 1000 in the same way.
  struct Case {
    const char* name;
    std::vector<Seconds> words;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
  } cases[] = {
      {"in order", {at("a", 0.0, 1.0), at("b", 1.0, 2.0)}, {{0, 1000}, {1000, 2000}}},
      {"rounded half away", {at("a", 0.0005, 0.0015)}, {{1, 2}}},
      {"overlap starts at the previous end",
       {at("a", 0.0, 2.0), at("b", 1.5, 3.0)},
       {{0, 2000}, {2000, 3000}}},
      {"emptied by the overlap is dropped, floor stays",
       {at("a", 0.0, 2.0), at("b", 1.0, 1.5), at("c", 1.8, 2.5)},
       {{0, 2000}, {2000, 2500}}},
      {"end cut at the audio's end", {at("a", 4.0, 9.0)}, {{4000, 5000}}},
      {"wholly beyond the audio is dropped",
       {at("a", 1.0, 2.0), at("b", 6.0, 7.0)},
       {{1000, 2000}}},
      {"negative and NaN starts give 0",
       {at("a", -1.0, 1.0), at("b", std::nan(""), 2.0)},
       {{0, 1000}, {1000, 2000}}},
      {"end before start is dropped", {at("a", 2.0, 1.0)}, {}},
      {"zero length is dropped", {at("a", 1.0, 1.0)}, {}},
      {"blank text is dropped",
       {at("  \t", 0.0, 1.0), at("", 1.0, 2.0), at("b", 2.0, 3.0)},
       {{2000, 3000}}},
      {"no words", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The response carries no locale here, so the transcript takes the "en-GB" passed in.
    const Transcript transcript = done(outcome_of(ready(c.words), "en-GB", 1000, 5000));
    EXPECT_EQ(transcript.engine, "pocketsphinx");
    EXPECT_EQ(transcript.locale, "en-GB");
    EXPECT_FALSE(transcript.partial);
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const auto& w : transcript.words) spans.emplace_back(w.start_sample, w.end_sample);
    EXPECT_EQ(spans, c.spans);
  }
}

// Blank words are dropped, but a word with visible text keeps its surrounding spaces; the blank
// test must not trim what is stored.
TEST(OutcomeOf, KeepsTheTextAsReceived) {
  const Transcript transcript =
      done(outcome_of(ready({at(" Hello ", 0.0, 1.0)}), "en-US", 1000, 5000));
  ASSERT_EQ(transcript.words.size(), 1u);
  EXPECT_EQ(transcript.words[0], word(" Hello ", 0, 1000));
}

// Confidence becomes a whole percentage with halves rounded up: 0.875 is 87.5 and gives 88, and
// 0.005 gives 1. A value outside 0 to 1, or NaN, is discarded without losing the alternatives.
// When neither is left the word has no details at all, while a confidence of 0 still counts as
// one.
TEST(OutcomeOf, RecognitionDetailsFromConfidenceAndAlternatives) {
  using Details = std::optional<WordRecognition>;
  struct Case {
    std::optional<double> confidence;
    std::vector<std::string> alternatives;
    Details details;
  } cases[] = {
      {std::nullopt, {}, std::nullopt},
      {0.875, {}, WordRecognition{std::nullopt, 88, {}}},
      {0.0, {}, WordRecognition{std::nullopt, 0, {}}},
      {1.0, {}, WordRecognition{std::nullopt, 100, {}}},
      {0.005, {}, WordRecognition{std::nullopt, 1, {}}},
      {1.2, {}, std::nullopt},
      {-0.1, {}, std::nullopt},
      {std::nan(""), {}, std::nullopt},
      {1.2, {"b", "c"}, WordRecognition{std::nullopt, std::nullopt, {"b", "c"}}},
      {std::nullopt, {"b"}, WordRecognition{std::nullopt, std::nullopt, {"b"}}},
      {0.5, {"b"}, WordRecognition{std::nullopt, 50, {"b"}}},
  };
  for (const Case& c : cases) {
    Seconds heard{"a", 0.0, 1.0, c.alternatives, c.confidence};
    const Transcript transcript = done(outcome_of(ready({heard}), "en-US", 1000, 5000));
    ASSERT_EQ(transcript.words.size(), 1u);
    EXPECT_EQ(transcript.words[0].recognition, c.details)
        << (c.confidence ? std::to_string(*c.confidence) : "no confidence");
  }
}

// The response's locale wins, as it states what was really used; the job's is the fallback. The
// same rule holds for a finished transcript and for a missing model.
TEST(OutcomeOf, LocaleFromTheResponseElseTheJobs) {
  ResultBody body = ready({});
  body.locale = "en-US";
  EXPECT_EQ(done(outcome_of(body, "fr-FR", 1000, 10)).locale, "en-US");
  EXPECT_EQ(done(outcome_of(ready({}), "fr-FR", 1000, 10)).locale, "fr-FR");

  ResultBody missing{"needs_model", {}, std::nullopt, std::nullopt};
  auto outcome = outcome_of(missing, "de-DE", 1000, 10);
  // A missing model is a successful result with its own variant, not an error, so the caller can
  // tell it from a failed recognition.
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(std::holds_alternative<NeedsModel>(*outcome));
  EXPECT_EQ(std::get<NeedsModel>(*outcome).locale, "de-DE");
  missing.locale = "de-AT";
  outcome = outcome_of(missing, "de-DE", 1000, 10);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<NeedsModel>(*outcome).locale, "de-AT");
}

TEST(OutcomeOf, OtherStatusesFailWithTheirMessage) {
  // The word in this body must not rescue it: the status alone decides that the recognition
  // failed.
  ResultBody body{"error", {at("a", 0.0, 1.0)}, std::nullopt, std::nullopt};
  auto outcome = outcome_of(body, "en-US", 1000, 10);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().joined(), "On-device speech could not transcribe this take");
  body.message = "On-device speech is unavailable for this computer or language.";
  outcome = outcome_of(body, "en-US", 1000, 10);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().joined(), *body.message);
  // Status names are matched with their case, so "READY" is treated as a failure.
  body.status = "READY";
  EXPECT_FALSE(outcome_of(body, "en-US", 1000, 10));
}

// The reader takes ownership of the text and releases it, so the tests must hand over a heap copy;
// a string literal could not be freed.
char* bridge_text(const char* text) {
  return ::strdup(text);
}

TEST(ReadBridgeAnswer, NullIsATimeOut) {
  // A null pointer stands for an answer that never came and is handled before any parsing.
  auto outcome = read_bridge_answer(nullptr, "en-US", 1000, 10);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().joined(), "On-device speech timed out");
}

TEST(ReadBridgeAnswer, ReadsAndReleasesTheText) {
  auto outcome = read_bridge_answer(
      bridge_text(R"({"status":"ready","words":[{"text":"a","start":0,"end":0.004}]})"), "en-US",
      1000, 10);
  // At 1000 Hz the end of 0.004 s is frame 4, inside the 10 frames of audio.
  EXPECT_EQ(done(outcome).words, std::vector{word("a", 0, 4)});
  // Text that cannot be parsed is handed over in the same way, so the failing path has to release
  // it too.
  auto bad = read_bridge_answer(bridge_text("not json"), "en-US", 1000, 10);
  EXPECT_FALSE(bad);
}

TEST(TranscribeWithBridge, RefusesAPathThatIsNotUtf8) {
  // The byte 0xff never occurs in UTF-8. The path is judged by its bytes, so no such file needs to
  // exist.
  auto outcome = transcribe_with_bridge("/tmp/take\xff.wav", "en-US", {}, false, 48000, 10);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().joined(),
            "The audio path is not UTF-8 text, so on-device speech cannot open it");
}

}  // namespace
}  // namespace quorvel_audio::speech
