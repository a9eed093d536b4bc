// Recognition with PocketSphinx: one decoder per call, fed one stretch of speech at a time.
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "quorvel/speech/transcribe.hpp"

namespace QuorvelSpeech {
namespace {

using quorvel_core::fail;

// Splitting: a stretch of at least kSplitAfter seconds ends at the first pause of kPauseFrames
// quiet 10 ms frames, and none runs past kHardBound seconds, so lattices stay small.
constexpr std::size_t kFrame = kRecogniserRate / 100;
constexpr std::size_t kSplitAfter = 20 * kRecogniserRate;
constexpr std::size_t kHardBound = 60 * kRecogniserRate;
constexpr std::size_t kPauseFrames = 30;
constexpr double kQuietRms = 100.0;  // about -50 dBFS
// N-best hypotheses looked at beyond the best, at most, to find the other readings.
constexpr int kNbestLimit = 20;

struct ConfigFree {
  void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct DecoderFree {
  void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};
struct NbestFree {
  void operator()(ps_nbest_t* nbest) const { ps_nbest_free(nbest); }
};

void silence_library_log() {
  // The library logs to standard error by default; the agent server's streams stay ours.
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

bool is_filler(std::string_view word) {
  return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

// "read(2)" is the dictionary's second pronunciation of "read".
std::string spelling(std::string_view word) {
  if (!word.empty() && word.back() == ')') {
    const std::size_t open = word.rfind('(');
    if (open != std::string_view::npos && open > 0) return std::string(word.substr(0, open));
  }
  return std::string(word);
}

double frame_rms(const std::vector<int16_t>& samples, std::size_t begin) {
  const std::size_t end = std::min(samples.size(), begin + kFrame);
  if (end <= begin) return 0;
  double sum = 0;
  for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(end - begin));
}

struct Timing {
  double offset;  // seconds of the stretch's first sample
  double frame_rate;
};

TimedRun timed_run(ps_seg_t* seg, const Timing& timing, logmath_t* logmath, bool with_confidence) {
  int first = 0, last = 0;
  ps_seg_frames(seg, &first, &last);
  TimedRun run;
  run.text = spelling(ps_seg_word(seg));
  run.start = timing.offset + first / timing.frame_rate;
  run.end = timing.offset + (double(last) + 1) / timing.frame_rate;
  if (with_confidence) {
    int32 acoustic = 0, language = 0, backoff = 0;
    run.confidence = logmath_exp(logmath, ps_seg_prob(seg, &acoustic, &language, &backoff));
  }
  return run;
}

std::vector<TimedRun> reading(ps_seg_t* seg, const Timing& timing, logmath_t* logmath,
                              bool with_confidence) {
  std::vector<TimedRun> runs;
  for (; seg; seg = ps_seg_next(seg)) {
    const char* word = ps_seg_word(seg);
    if (!word || is_filler(word)) continue;
    runs.push_back(timed_run(seg, timing, logmath, with_confidence));
  }
  return runs;
}

FinalResult final_result(ps_decoder_t* decoder, const Timing& timing) {
  FinalResult result;
  int32 score = 0;
  const char* best = ps_get_hyp(decoder, &score);
  if (!best) return result;
  const std::string best_text = best;
  // Computes the lattice posteriors that the word segments then carry.
  ps_get_prob(decoder);
  logmath_t* logmath = ps_get_logmath(decoder);
  result.text = reading(ps_seg_iter(decoder), timing, logmath, true);

  std::unique_ptr<ps_nbest_t, NbestFree> nbest(ps_nbest(decoder));
  for (int looked = 0;
       nbest && looked < kNbestLimit && result.alternatives.size() < kAlternativeReadings;
       ++looked) {
    int32 nbest_score = 0;
    const char* text = ps_nbest_hyp(nbest.get(), &nbest_score);
    if (text && best_text != text)
      result.alternatives.push_back(reading(ps_nbest_seg(nbest.get()), timing, logmath, false));
    // The iterator frees itself when it runs out.
    nbest.reset(ps_nbest_next(nbest.release()));
  }
  return result;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> utterance_bounds(
    const std::vector<int16_t>& samples) {
  std::vector<std::pair<std::size_t, std::size_t>> bounds;
  std::size_t begin = 0;
  std::size_t quiet = 0;
  for (std::size_t at = 0; at < samples.size(); at += kFrame) {
    quiet = frame_rms(samples, at) < kQuietRms ? quiet + 1 : 0;
    const std::size_t end = std::min(samples.size(), at + kFrame);
    const std::size_t length = end - begin;
    if ((length >= kSplitAfter && quiet >= kPauseFrames) || length >= kHardBound) {
      bounds.emplace_back(begin, end);
      begin = end;
      quiet = 0;
    }
  }
  if (begin < samples.size() || bounds.empty()) bounds.emplace_back(begin, samples.size());
  return bounds;
}

Result<std::vector<FinalResult>> recognise(const Model& model, const std::vector<int16_t>& samples,
                                           const std::atomic<bool>& cancelled) {
  silence_library_log();
  const std::string acoustic = model.acoustic.string();
  const std::string language = model.language.string();
  const std::string dictionary = model.dictionary.string();
  // Silence removal would shift the word times, so the decoder hears every frame.
  std::unique_ptr<cmd_ln_t, ConfigFree> config(
      cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.c_str(), "-lm", language.c_str(),
                  "-dict", dictionary.c_str(), "-remove_silence", "no", "-bestpath", "yes",
                  "-samprate", "16000", nullptr));
  if (!config) return fail("On-device speech could not read its model settings");
  std::unique_ptr<ps_decoder_t, DecoderFree> decoder(ps_init(config.get()));
  if (!decoder) return fail("On-device speech could not load the model in " + acoustic);
  const int32 frame_rate = cmd_ln_int32_r(config.get(), "-frate");
  if (frame_rate <= 0) return fail("On-device speech model has no frame rate");

  std::vector<FinalResult> results;
  if (samples.empty()) return results;
  for (const auto& [begin, end] : utterance_bounds(samples)) {
    if (cancelled.load()) return fail("On-device speech was cancelled");
    if (ps_start_utt(decoder.get()) < 0) return fail("On-device speech could not start");
    // Whole stretches at once: the model normalises each over all its frames, which recognises
    // far better than a running estimate.
    if (ps_process_raw(decoder.get(), samples.data() + begin, end - begin, FALSE, TRUE) < 0) {
      ps_end_utt(decoder.get());
      return fail("On-device speech could not analyse the audio");
    }
    if (ps_end_utt(decoder.get()) < 0)
      return fail("On-device speech could not finish the analysis");
    const Timing timing{double(begin) / kRecogniserRate, double(frame_rate)};
    FinalResult result = final_result(decoder.get(), timing);
    if (!result.text.empty()) results.push_back(std::move(result));
  }
  return results;
}

}  // namespace QuorvelSpeech
