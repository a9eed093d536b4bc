/*
 * Answers one speech request: it matches the locale to a model folder, reads the audio file as
 * 16-bit samples, recognises them and gathers the words of the final results. The locale and the
 * model are settled before any audio is read, so those answers cost no decoding. An unknown locale
 * or an absent model is an ordinary response, whereas failed reading, failed recognition,
 * cancellation and an install asked for an absent model come back as errors.
 */
#include "quorvel/speech/transcribe.hpp"

#include <cmath>
#include <limits>

#include "quorvel/audio/clip.hpp"

namespace QuorvelSpeech {
namespace {

using quorvel_core::fail;

int16_t to_sample(float value) {
  if (std::isnan(value)) return 0;
  // Full scale is not symmetric: 0.5 gives 16384 and -1.0 gives -32768, but 1.0 gives 32768, one
  // more than int16_t holds. Both ends are therefore clamped before the cast, which is undefined
  // for values out of range. NaN has to leave earlier because it fails both comparisons.
  const float scaled = std::round(value * 32768.0f);
  if (scaled >= 32767.0f) return std::numeric_limits<int16_t>::max();
  if (scaled <= -32768.0f) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(scaled);
}

Result<std::vector<int16_t>> read_samples(const std::string& path) {
  auto clip = quorvel_audio::Clip::read(path);
  if (!clip) return fail(std::move(clip.error()));
  auto converted = quorvel_audio::Clip::convert(std::move(*clip), kRecogniserRate, 1, 16);
  if (!converted) return fail(std::move(converted.error()));
  std::vector<int16_t> samples;
  samples.reserve(converted->samples.size());
  for (const float value : converted->samples) samples.push_back(to_sample(value));
  return samples;
}

std::string install_refusal(const LocaleModel& found) {
  std::string text = "On-device speech cannot install a model from Quorvel. ";
  if (auto package = model_package(found.locale))
    text += "Install the package " + *package + ", or put";
  else
    text += "Put";
  text += " a PocketSphinx model for " + found.locale + " in " + found.folder.string() + ".";
  return text;
}

}  // namespace

// The braces fill status, locale, words and message by position, so this factory and the three
// below depend on the order of Response's fields.
Response Response::ready(std::string locale, std::vector<Word> words) {
  return {"ready", std::move(locale), std::move(words), std::nullopt};
}
Response Response::needs_model(std::string locale) {
  return {"needs_model", std::move(locale), {}, std::nullopt};
}
Response Response::unavailable() {
  return {"unavailable", std::nullopt, {}, kUnavailableMessage};
}
Response Response::error(std::string message) {
  return {"error", std::nullopt, {}, std::move(message)};
}

Result<Response> transcribe(const Request& request, const std::filesystem::path& model_root,
                            const std::atomic<bool>& cancelled) {
  const std::optional<LocaleModel> found = find_locale(model_root, request.locale);
  if (!found) return Response::unavailable();
  if (!found->model) {
    if (!request.install) return Response::needs_model(found->locale);
    // Models come as system packages; the program has no way to install one itself.
    return fail(install_refusal(*found));
  }
  // Without a path the request only asks whether the locale is ready, so the word list is empty.
  if (!request.path) return Response::ready(found->locale);

  auto samples = read_samples(*request.path);
  if (!samples) return fail(std::move(samples.error()));
  // A caller that gave up while the file was decoded needs no model loaded for it.
  if (cancelled.load()) return fail("On-device speech was cancelled");
  auto results = recognise(*found->model, *samples, cancelled);
  if (!results) return fail(std::move(results.error()));
  std::vector<Word> words;
  for (const FinalResult& result : *results) collect_words(result, words);
  return Response::ready(found->locale, std::move(words));
}

}  // namespace QuorvelSpeech
