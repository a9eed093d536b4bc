/*
 * Joins audio onto a clip and finds where its voice begins, ends and pauses. append_with_seam adds
 * samples and blends the join through apply_seam_fades. voice_range and find_pause leave the clip
 * unchanged and combine sample levels with word times from an optional transcript; both give
 * half-open frame ranges, or nothing when no frames qualify.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/seam.hpp"

namespace quorvel_audio {

namespace {

// Stops at the maximum, since a wrapped sum would pass for an early frame.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

bool frame_above(const float* frame, uint16_t channels, float threshold) {
  for (uint16_t c = 0; c < channels; ++c) {
    if (std::fabs(frame[c]) > threshold) return true;
  }
  return false;
}

bool has_words(const std::optional<quorvel_core::transcript::Transcript>& transcript) {
  return transcript && !transcript->words.empty();
}

}  // namespace

// `appended` must not view this clip's own samples, which the resize and insert may move.
void Clip::append_with_seam(std::span<const float> appended) {
  const uint64_t before = frames();
  // A trailing partial frame would shift every appended frame; it is dropped first.
  samples.resize(static_cast<size_t>(before * channels));
  const uint64_t added = channels ? appended.size() / channels : 0;
  // At most 5 ms, 240 frames at 48 kHz, and at most half of either side; 0 leaves a plain join.
  const uint64_t len = std::min({uint64_t{sample_rate / 200}, before / 2, added / 2});
  samples.insert(samples.end(), appended.begin(), appended.end());
  apply_seam_fades(Seam{before, len, SeamKind::crossfade}, *this, 0);
}

std::optional<FrameRange> Clip::voice_range(
    const std::optional<quorvel_core::transcript::Transcript>& transcript) const {
  const float peak = peak_of(samples);
  // Follows the peak within fixed limits: a peak of 0.1 gives 0.0006, one above 0.5 stays at 0.003
  // and one below 0.05 at 0.0003.
  const float threshold = std::min(0.003f, std::max(0.0003f, 0.006f * peak));
  const uint64_t count = frames();
  if (count == 0) return std::nullopt;
  const float* x = samples.data();
  uint64_t first = count;
  for (uint64_t f = 0; f < count; ++f) {
    if (frame_above(x + f * channels, channels, threshold)) {
      first = f;
      break;
    }
  }
  if (first == count) return std::nullopt;
  uint64_t last = first;
  // The decrement follows the test, so f runs from count - 1 down to `first` itself.
  for (uint64_t f = count; f-- > first;) {
    if (frame_above(x + f * channels, channels, threshold)) {
      last = f;
      break;
    }
  }
  uint64_t start = first;
  uint64_t end = last + 1;
  // Words only ever widen the range, and a clip with no frame above the threshold has already
  // returned.
  if (has_words(transcript)) {
    start = std::min(start, transcript->words.front().start_sample);
    end = std::max(end, transcript->words.back().end_sample);
  }
  const uint64_t before = sample_rate / 100;
  const uint64_t after = sample_rate / 50;
  start = start > before ? start - before : 0;
  end = std::min(saturating_add(end, after), count);
  return FrameRange{start, end};
}

std::optional<FrameRange> Clip::find_pause(
    const std::optional<quorvel_core::transcript::Transcript>& transcript) const {
  const uint64_t count = frames();
  const uint64_t margin = sample_rate / 100;
  if (has_words(transcript)) {
    const auto& words = transcript->words;
    std::optional<FrameRange> widest;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      const uint64_t s = saturating_add(words[i].end_sample, margin);
      const uint64_t e =
          words[i + 1].start_sample > margin ? words[i + 1].start_sample - margin : 0;
      // What is left after trimming must exceed one more margin. At 48 kHz, words ending at 10000
      // and starting at 12000 leave 10480 to 11520: 1040 frames against a margin of 480.
      if (e > count || saturating_add(s, margin) >= e) continue;
      // With >=, the later of two equally wide gaps wins.
      if (!widest || e - s >= widest->second - widest->first) widest = FrameRange{s, e};
    }
    if (widest) return widest;
  }

  // A lower rate would make the window 0 frames and the divisions by it invalid.
  if (sample_rate < 30) return std::nullopt;
  const uint64_t window = sample_rate / 30;
  if (count / 3 < window) return std::nullopt;  // fewer than three windows
  const float threshold = 0.05f * peak_of(samples);

  // Word spans ordered by start, so the words reaching into each window are found in one pass:
  // a window [a, b) holds a word when the furthest end among words starting before b passes a.
  std::vector<FrameRange> spans;
  if (transcript) {
    for (const auto& word : transcript->words)
      spans.emplace_back(word.start_sample, word.end_sample);
  }
  std::sort(spans.begin(), spans.end());
  size_t next_span = 0;
  uint64_t furthest_end = 0;
  bool any_started = false;

  std::optional<FrameRange> quietest;
  float quietest_peak = 0.0f;
  const uint64_t windows = count / window;
  // The first and last whole windows are left out: of 5 windows, i takes 1 to 3.
  for (uint64_t i = 1; i + 2 <= windows; ++i) {
    const uint64_t a = i * window;
    const uint64_t b = a + window;
    while (next_span < spans.size() && spans[next_span].first < b) {
      furthest_end =
          any_started ? std::max(furthest_end, spans[next_span].second) : spans[next_span].second;
      any_started = true;
      ++next_span;
    }
    if (any_started && furthest_end > a) continue;
    const float level =
        peak_of(std::span<const float>(samples.data() + a * channels, window * channels));
    if (!(level < threshold)) continue;
    if (!quietest || level < quietest_peak) {
      quietest = FrameRange{a, b};
      quietest_peak = level;
    }
  }
  return quietest;
}

}  // namespace quorvel_audio
