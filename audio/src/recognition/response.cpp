/*
 * Sends a transcription request to the speech bridge as JSON and turns the answer into a
 * transcript measured in sample frames. The answer is copied out of the bridge's buffer, parsed
 * into a plain body whose field types are checked, and only then interpreted by its status. Words
 * arrive in seconds and leave as ordered, non-overlapping frame ranges inside the audio. Failures
 * travel as results, and standard exceptions raised while building the request or parsing the
 * answer are turned into results too.
 */
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "quorvel/audio/recognition.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/speech/bridge.h"
#include "quorvel/speech/exchange.hpp"

namespace quorvel_audio::speech {
namespace {

using quorvel_core::fail;
using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::Word;
using quorvel_core::transcript::WordRecognition;
namespace json = quorvel_core::json;

// Gives the bridge's text back however the reading ends.
struct BridgeText {
  char* text = nullptr;
  explicit BridgeText(char* given) : text(given) {}
  // Copying is ruled out because two owners would release the same text twice.
  BridgeText(const BridgeText&) = delete;
  BridgeText& operator=(const BridgeText&) = delete;
  ~BridgeText() { quorvel_release_transcript(text); }
};

// Three outcomes are kept apart: a missing or null key is a success holding no text, a string is a
// success holding it, and any other type is an error.
Result<std::optional<std::string>> optional_text(const json::Value& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string())
    return fail(std::string("The speech response's \"") + key + "\" must be text");
  return std::optional<std::string>(it->get<std::string>());
}

Result<double> number_at(const json::Value& word, const char* key) {
  const auto it = word.find(key);
  if (it == word.end())
    return fail(std::string("A word of the speech response has no \"") + key + "\"");
  if (!it->is_number())
    return fail(std::string("A word's \"") + key + "\" in the speech response must be a number");
  return it->get<double>();
}

// Text, start and end are required, while alternatives and confidence may be missing or null. Only
// types are checked here: a negative time or a confidence of 7 passes, and outcome_of() deals with
// the values.
Result<Seconds> read_word(const json::Value& value) {
  if (!value.is_object()) return fail("A word of the speech response must be an object");
  Seconds word;
  const auto text = value.find("text");
  if (text == value.end()) return fail("A word of the speech response has no \"text\"");
  if (!text->is_string()) return fail("A word's \"text\" in the speech response must be text");
  word.text = text->get<std::string>();
  auto start = number_at(value, "start");
  if (!start) return fail(std::move(start.error()));
  word.start = *start;
  auto end = number_at(value, "end");
  if (!end) return fail(std::move(end.error()));
  word.end = *end;

  const auto alternatives = value.find("alternatives");
  if (alternatives != value.end() && !alternatives->is_null()) {
    if (!alternatives->is_array())
      return fail("A word's \"alternatives\" in the speech response must be an array of texts");
    for (const auto& alternative : *alternatives) {
      if (!alternative.is_string())
        return fail("A word's \"alternatives\" in the speech response must be an array of texts");
      word.alternatives.push_back(alternative.get<std::string>());
    }
  }
  const auto confidence = value.find("confidence");
  if (confidence != value.end() && !confidence->is_null()) {
    if (!confidence->is_number())
      return fail("A word's \"confidence\" in the speech response must be a number");
    word.confidence = confidence->get<double>();
  }
  return word;
}

// One malformed word fails the whole response instead of being left out. The status only has to be
// text at this point; its meaning is decided in outcome_of().
Result<ResultBody> read_body(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return fail(std::move(value.error()));
  if (!value->is_object()) return fail("The speech response must be a JSON object");
  ResultBody body;
  const auto status = value->find("status");
  if (status == value->end()) return fail("The speech response has no \"status\"");
  if (!status->is_string()) return fail("The speech response's \"status\" must be text");
  body.status = status->get<std::string>();

  const auto words = value->find("words");
  if (words != value->end() && !words->is_null()) {
    if (!words->is_array()) return fail("The speech response's \"words\" must be an array");
    for (const auto& item : *words) {
      auto word = read_word(item);
      if (!word) return fail(std::move(word.error()));
      body.words.push_back(std::move(*word));
    }
  }
  auto locale = optional_text(*value, "locale");
  if (!locale) return fail(std::move(locale.error()));
  body.locale = std::move(*locale);
  auto message = optional_text(*value, "message");
  if (!message) return fail(std::move(message.error()));
  body.message = std::move(*message);
  return body;
}

std::optional<uint8_t> confidence_percent(const std::optional<double>& confidence) {
  // The condition is negated as a whole so that NaN, which fails every comparison, is rejected as
  // well. A value outside 0 to 1 is dropped, not clamped; 0.875 becomes 87.5 and rounds to 88.
  if (!confidence || !(*confidence >= 0.0 && *confidence <= 1.0)) return std::nullopt;
  return static_cast<uint8_t>(std::round(*confidence * 100.0));
}

}  // namespace

Result<ResultBody> ResultBody::parse(std::string_view text) {
  try {
    return read_body(text);
  } catch (const std::exception& error) {
    return fail(std::string("The speech response could not be read: ") + error.what());
  }
}

// Rounds to the nearest frame: 1.5 seconds at 48000 Hz give 72000.
uint64_t seconds_to_frames(double seconds, uint32_t sample_rate) {
  const double frames = std::round(seconds * static_cast<double>(sample_rate));
  // Written this way round so that NaN gives 0 along with zero and negative times. Converting NaN
  // or a negative value of that size to an unsigned integer would be undefined.
  if (!(frames > 0.0)) return 0;
  // 2^64 is exactly representable; anything at or above it saturates.
  if (frames >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(frames);
}

Result<Outcome> outcome_of(const ResultBody& body, std::string_view locale, uint32_t sample_rate,
                           uint64_t total_frames) {
  // The locale named in the response wins over the requested one, both for a transcript and for a
  // missing model.
  std::string heard_locale = body.locale ? *body.locale : std::string(locale);
  if (body.status == "needs_model") return Outcome{NeedsModel{std::move(heard_locale)}};
  // Any status other than the two known ones is a failure, with the response's own message if it
  // has one.
  if (body.status != "ready") return fail(body.message ? *body.message : kCouldNotTranscribe);

  Transcript transcript;
  transcript.engine = kEngine;
  transcript.locale = std::move(heard_locale);
  // End of the last word kept. At 48000 Hz, words at 0.0 to 0.5 s and 0.4 to 0.9 s first give 0 to
  // 24000 and 19200 to 43200; the second start is then raised to 24000 so the two do not overlap.
  uint64_t floor = 0;
  for (const Seconds& heard : body.words) {
    uint64_t start = std::min(seconds_to_frames(heard.start, sample_rate), total_frames);
    start = std::max(start, floor);
    const uint64_t end = std::min(seconds_to_frames(heard.end, sample_rate), total_frames);
    // Checked after clamping, so a word that lies past the end of the audio or wholly under the
    // previous word disappears here. A skipped word leaves the floor where it was.
    if (start >= end || quorvel_core::unicode::blank(heard.text)) continue;
    Word word;
    word.text = heard.text;
    word.start_sample = start;
    word.end_sample = end;
    const std::optional<uint8_t> percent = confidence_percent(heard.confidence);
    // Recognition details are attached only when there is a usable confidence or at least one
    // alternative.
    if (percent || !heard.alternatives.empty())
      word.recognition = WordRecognition{std::nullopt, percent, heard.alternatives};
    transcript.words.push_back(std::move(word));
    floor = end;
  }
  auto checked = transcript.check();
  if (!checked) return fail(std::move(checked.error()));
  return Outcome{Done{std::move(transcript)}};
}

// Takes ownership of the answer, so the caller must not release it or use it afterwards.
Result<Outcome> read_bridge_answer(char* answer, std::string_view locale, uint32_t sample_rate,
                                   uint64_t total_frames) {
  std::string response;
  {
    // The inner block ends the bridge's ownership as soon as the text is copied, before any
    // parsing starts.
    BridgeText owned(answer);
    // A null answer is reported as a timeout.
    if (!owned.text) return fail(kTimedOut);
    try {
      response.assign(owned.text);
    } catch (const std::exception& error) {
      return fail(std::string("On-device speech failed: ") + error.what());
    }
  }
  auto body = ResultBody::parse(response);
  if (!body) return fail(std::move(body.error()));
  return outcome_of(*body, locale, sample_rate, total_frames);
}

// The sample rate and frame count are not part of the request. They serve only to convert and
// limit the times that come back, so they must describe the same audio as the path.
Result<Outcome> transcribe_with_bridge(const std::filesystem::path& path, std::string_view locale,
                                       const std::vector<std::string>& hints, bool install,
                                       uint32_t sample_rate, uint64_t total_frames,
                                       const std::atomic<bool>* stop) {
  try {
    const std::string& native = path.native();
    // The request is JSON text, which cannot carry a path that is not UTF-8.
    if (!quorvel_core::unicode::valid_utf8(native))
      return fail("The audio path is not UTF-8 text, so on-device speech cannot open it");
    json::Value request = json::Value::object();
    request["path"] = native;
    request["locale"] = std::string(locale);
    request["hints"] = hints;
    request["install"] = install;
    const std::string bytes = json::write(request, json::Style::compact);

    // The request string is a named local, so the pointer handed over stays valid until the call
    // returns.
    return read_bridge_answer(QuorvelSpeech::transcribe_until_stopped(bytes.c_str(), stop), locale,
                              sample_rate, total_frames);
  } catch (const std::exception& error) {
    return fail(std::string("On-device speech failed: ") + error.what());
  }
}

}  // namespace quorvel_audio::speech
