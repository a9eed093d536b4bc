/*
 * Turns per-character timings into a transcript of words placed on a clip's frames. The timings
 * are first read from JSON with their types checked, then words_from_alignment groups characters
 * between blanks, converts seconds to frames and gives up with no transcript when the data is
 * inconsistent. After that the outer words are trimmed to the clip's voiced range, and quiet_join
 * moves the boundary between neighbouring words to a quiet spot in the gap. That order matters, as
 * the joins work on the trimmed words.
 */
#include "quorvel/audio/alignment.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_audio::voice::timing {

namespace json = quorvel_core::json;
using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::Word;

namespace {

Result<std::vector<double>> read_times(const json::Value& value, const char* key) {
  std::vector<double> times;
  const auto found = value.find(key);
  // A missing list reads as empty rather than as an error. The list lengths are compared only in
  // words_from_alignment, which refuses the alignment if there are characters without times.
  if (found == value.end()) return times;
  if (!found->is_array())
    return fail(std::string("Invalid alignment: `") + key + "` is not a list");
  times.reserve(found->size());
  for (const auto& item : *found) {
    if (!item.is_number()) {
      return fail(std::string("Invalid alignment: `") + key +
                  "` holds a value that is not a number");
    }
    times.push_back(item.get<double>());
  }
  return times;
}

}  // namespace

Result<Alignment> Alignment::from_value(const json::Value& value) {
  if (!value.is_object()) return fail("Invalid alignment: not an object");
  Alignment alignment;
  if (const auto found = value.find("characters"); found != value.end()) {
    if (!found->is_array()) return fail("Invalid alignment: `characters` is not a list");
    alignment.characters.reserve(found->size());
    for (const auto& item : *found) {
      if (!item.is_string()) {
        return fail("Invalid alignment: `characters` holds a value that is not text");
      }
      alignment.characters.push_back(item.get<std::string>());
    }
  }
  auto starts = read_times(value, "character_start_times_seconds");
  if (!starts) return tl::unexpected(std::move(starts.error()));
  auto ends = read_times(value, "character_end_times_seconds");
  if (!ends) return tl::unexpected(std::move(ends.error()));
  alignment.character_start_times_seconds = std::move(*starts);
  alignment.character_end_times_seconds = std::move(*ends);
  return alignment;
}

uint64_t seconds_to_frame(double seconds, uint32_t rate, uint64_t frames) {
  // Rounds to the nearest frame and then caps at the clip's length: 0.25 s at 48000 is frame
  // 12000, or 10000 in a clip of 10000 frames. The range is checked before the cast because
  // converting a double that does not fit is undefined.
  const double scaled = std::round(seconds * static_cast<double>(rate));
  if (!(scaled > 0)) return 0;  // negatives and NaN
  // 2^64 is exact as a double; anything at or above it saturates.
  constexpr double limit = 18446744073709551616.0;
  const uint64_t frame =
      scaled >= limit ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(scaled);
  return std::min(frame, frames);
}

namespace {

// One value per frame: the sample itself for mono, the mean of the channels otherwise.
float frame_value(const Clip& clip, uint64_t frame) {
  const size_t channels = clip.channels;
  const float* at = clip.samples.data() + frame * channels;
  if (channels == 1) return at[0];
  double sum = 0;
  for (size_t c = 0; c < channels; ++c) sum += at[c];
  return static_cast<float>(sum / static_cast<double>(channels));
}

// Compared with the absolute sample value; 0.001 is 60 dB below a full scale of 1.0.
constexpr float quiet_level = 0.001f;

}  // namespace

void quiet_join(const Clip& clip, Word& previous, Word& next) {
  // Overlapping words are left alone, which also keeps the subtraction below from wrapping. The
  // second test keeps every frame read from the gap inside the clip.
  if (next.start_sample < previous.end_sample || next.start_sample > clip.frames()) return;
  // About one millisecond in frames, and at least 1 so that the search step below is never zero.
  // At 48000 it is 48, so only gaps of 576 to 7680 frames are handled.
  const uint64_t w = std::max<uint64_t>(1, clip.sample_rate / 1000);
  const uint64_t gap = next.start_sample - previous.end_sample;
  if (gap < 12 * w || gap > 160 * w) return;
  const uint64_t base = previous.end_sample;

  std::vector<float> s(static_cast<size_t>(gap));
  for (uint64_t i = 0; i < gap; ++i) s[i] = frame_value(clip, base + i);

  // A quiet run long enough is a pause already, which the join should not be moved out of.
  const uint64_t pause = std::min(16 * w, gap / 2);
  uint64_t run = 0;
  for (const float v : s) {
    run = std::fabs(v) <= quiet_level ? run + 1 : 0;
    if (run >= pause) return;
  }

  // The search window is up to 8 ms long and stays a quarter of the gap away from both words. For
  // a gap of 4800 at 48000, n = 384 and m = 1200, so windows start from 1200 to 3216 in steps of
  // 48.
  const uint64_t n = std::min(8 * w, gap / 2);
  const uint64_t m = gap / 4;
  if (gap - m - n < m) return;

  uint64_t best = m;
  double best_energy = std::numeric_limits<double>::infinity();
  for (uint64_t o = m; o <= gap - m - n; o += w) {
    double energy = 0;
    for (uint64_t i = o; i < o + n; ++i) energy += static_cast<double>(s[i]) * s[i];
    // The strict comparison keeps the earliest of equally quiet windows.
    if (energy < best_energy) {
      best_energy = energy;
      best = o;
    }
  }

  uint64_t join = best;
  double least = std::numeric_limits<double>::infinity();
  // Inside the quietest window, the cut goes between the two neighbouring samples whose absolute
  // values have the smallest sum, which keeps the step at the join small.
  for (uint64_t k = best + 1; k < best + n && k < gap; ++k) {
    const double sum =
        std::fabs(static_cast<double>(s[k])) + std::fabs(static_cast<double>(s[k - 1]));
    if (sum < least) {
      least = sum;
      join = k;
    }
  }
  // Both words get the same frame, so they now touch without overlapping. Only these two facing
  // edges move.
  previous.end_sample = base + join;
  next.start_sample = base + join;
}

std::optional<Transcript> words_from_alignment(const Alignment& alignment, const Clip& clip) {
  const auto& characters = alignment.characters;
  const auto& starts = alignment.character_start_times_seconds;
  const auto& ends = alignment.character_end_times_seconds;
  if (characters.size() != starts.size() || characters.size() != ends.size()) return std::nullopt;

  const uint64_t frames = clip.frames();
  Transcript transcript;
  transcript.engine = "elevenlabs";
  std::vector<Word>& words = transcript.words;
  std::optional<Word> open;
  for (size_t i = 0; i < characters.size(); ++i) {
    if (quorvel_core::unicode::blank(characters[i])) {
      if (open) words.push_back(std::move(*open));
      // Moving the word out leaves the optional engaged, so without the reset the next character
      // would be added to the moved-from word.
      open.reset();
      continue;
    }
    const double start = starts[i];
    const double end = ends[i];
    // A time that is not a number or infinite has no place in the clip; such an alignment is
    // as unusable as one whose character ends before it starts.
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || start > end) {
      return std::nullopt;
    }
    if (!open) {
      open.emplace();
      // The start is set by a word's first character only, while the end follows each further
      // character, so the word spans from its first start to its last end.
      open->start_sample = seconds_to_frame(start, clip.sample_rate, frames);
    }
    open->text += characters[i];
    open->end_sample = seconds_to_frame(end, clip.sample_rate, frames);
  }
  if (open) words.push_back(std::move(*open));
  if (!transcript.check()) return std::nullopt;
  if (words.empty()) return std::nullopt;

  if (const auto voiced = clip.voice_range()) {
    const auto [vstart, vend] = *voiced;
    Word& first = words.front();
    // The start only moves later, and only if the word keeps some length. For a word at 0-4800,
    // voice from 1200 moves it to 1200, but voice from 6000 leaves it as it is. The last word's
    // end is treated the same way in reverse, and a lone word gets both.
    if (vstart < first.end_sample) first.start_sample = std::max(first.start_sample, vstart);
    Word& last = words.back();
    if (vend > last.start_sample) last.end_sample = std::min(last.end_sample, vend);
  }
  for (size_t i = 1; i < words.size(); ++i) quiet_join(clip, words[i - 1], words[i]);
  return transcript;
}

}  // namespace quorvel_audio::voice::timing
