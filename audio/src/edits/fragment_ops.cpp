/*
 * Fits a stretch of audio, with its transcript and voice, to the take or line it is meant for.
 * Conversion, edge trimming and slot fitting return new fragments, while level matching scales the
 * samples in place. Splicing converts to the take's format, pads for episode lines, imports the
 * clip and returns an Edit, which the caller still has to apply. Attaching converts to the
 * project's format and hands the clip over together with its adjustment.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <span>

#include "quorvel/audio/fragment.hpp"
#include "quorvel/audio/take.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/rules.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::fragment {

using quorvel_core::fail;
using quorvel_core::Piece;
using quorvel_core::transcript::Transcript;

namespace {

// The speech level of interleaved samples: the RMS of the 10 ms chunks that stand out from the
// quiet around them, none for silence.
std::optional<double> voiced_level(std::span<const float> samples, uint32_t rate,
                                   uint16_t channels) {
  if (channels == 0 || samples.empty()) return std::nullopt;
  const float peak = peak_of(samples);
  // Written as a negated comparison so that a NaN peak is also turned away.
  if (!(peak >= 0.003f)) return std::nullopt;
  // The floor is 4% of the peak but at least 0.002, so a peak of 0.5 gives 0.02. It is squared
  // because the loop compares sums of squares and takes no root per chunk.
  const double floor = std::max(0.04 * static_cast<double>(peak), 0.002);
  const double threshold = floor * floor;
  // At 48000 Hz in stereo a chunk is 480 frames, or 960 values. The minimum of one frame keeps the
  // loop moving at rates below 100.
  const size_t chunk = static_cast<size_t>(std::max<uint32_t>(rate / 100, 1)) * channels;
  double voiced_sum = 0.0;
  uint64_t voiced_count = 0;
  for (size_t first = 0; first < samples.size(); first += chunk) {
    const size_t count = std::min(chunk, samples.size() - first);
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i) {
      const double sample = samples[i];
      sum += sample * sample;
    }
    if (sum > static_cast<double>(count) * threshold) {
      voiced_sum += sum;
      voiced_count += count;
    }
  }
  // Reached when the peak passes but no chunk does. A single sample of 0.5 in a silent 960-value
  // chunk sums to 0.25, below the 0.384 needed.
  if (voiced_count == 0) return std::nullopt;
  return std::sqrt(voiced_sum / static_cast<double>(voiced_count));
}

}  // namespace

Result<Fragment> Fragment::convert(const quorvel_core::Format& format) const {
  const uint64_t old_frames = clip.frames();
  auto converted = Clip::convert(clip, format.sample_rate, format.channels, format.bit_depth);
  if (!converted) return tl::unexpected(converted.error());
  Fragment out(std::move(*converted), transcript, voice);
  // Transcript positions count frames, so they follow the real frame counts before and after
  // conversion.
  if (out.transcript) out.transcript->rescale(old_frames, out.clip.frames());
  return out;
}

Fragment Fragment::clean_edges() const {
  const auto voiced = clip.voice_range(transcript);
  const uint64_t frames = clip.frames();
  // When no voice is found the fragment comes back whole and not emptied.
  if (!voiced || (voiced->first == 0 && voiced->second == frames)) return *this;
  // Both ends are held to start <= end <= frames, which keeps the iterators below inside the
  // samples.
  const uint64_t start = std::min(voiced->first, frames);
  const uint64_t end = std::clamp(voiced->second, start, frames);
  Fragment out;
  out.clip.sample_rate = clip.sample_rate;
  out.clip.channels = clip.channels;
  out.clip.bits = clip.bits;
  out.clip.samples.assign(clip.samples.begin() + static_cast<ptrdiff_t>(start * clip.channels),
                          clip.samples.begin() + static_cast<ptrdiff_t>(end * clip.channels));
  if (transcript) out.transcript = transcript->slice(start, end);
  out.voice = voice;
  return out;
}

// Returns the gain applied in decibels, or none with the samples untouched when either side has no
// voiced level.
Result<std::optional<double>> Fragment::match_voice_level(const Clip& original, uint64_t start,
                                                          uint64_t end) {
  if (start >= end || end > original.frames()) return fail("Select a phrase in the original");
  const std::span<const float> phrase(original.samples.data() + start * original.channels,
                                      static_cast<size_t>((end - start) * original.channels));
  const auto phrase_level = voiced_level(phrase, original.sample_rate, original.channels);
  const std::span<const float> whole(clip.samples.data(),
                                     static_cast<size_t>(clip.frames() * clip.channels));
  const auto own_level = voiced_level(whole, clip.sample_rate, clip.channels);
  if (!phrase_level || !own_level) return std::optional<double>();

  // A phrase at 0.1 against own speech at 0.05 asks for about 6.02 dB. The limits are 9 dB either
  // way.
  double gain = std::clamp(20.0 * std::log10(*phrase_level / *own_level), -9.0, 9.0);
  // Keeps the peak at or below -1 dB of full scale. A peak of 0.5 is about -6.02 dB, which leaves
  // 5.02 dB, so the 6.02 above would be cut to that. As it comes after the clamp, it can also take
  // the gain below -9 dB.
  const double headroom =
      -1.0 - 20.0 * std::log10(std::max(static_cast<double>(peak_of(whole)), 0.000001));
  if (!std::isnan(headroom)) gain = std::min(gain, headroom);
  const auto factor = static_cast<float>(std::pow(10.0, gain / 20.0));
  for (float& sample : clip.samples) sample *= factor;
  return std::optional<double>(gain);
}

// Pads a shorter clip with silence to exactly the given length. A longer one is refused and never
// shortened: 2400 frames too many at 48000 Hz is reported as 0.05 s.
Result<Fragment> Fragment::fit_slot(uint64_t frames) const {
  if (frames == 0) {
    return fail("Select the host audio to replace, or drop onto the host name to add a take.");
  }
  const uint64_t length = clip.frames();
  // Without a rate the audio has no duration to fit.
  if (length < 1 || clip.sample_rate == 0) return fail("No audio to insert");
  if (length > frames) {
    const double excess =
        static_cast<double>(length - frames) / static_cast<double>(clip.sample_rate);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", excess);
    return fail(std::string("The pickup is ") + text +
                " s too long. Select more time or try a shorter read to keep both hosts in sync.");
  }
  if (length == frames) return *this;

  uint64_t samples = 0;
  // The size is checked for overflow, against what a vector can hold and against the WAV limit
  // before memory is asked for.
  if (__builtin_mul_overflow(frames, uint64_t{clip.channels}, &samples) ||
      samples > static_cast<uint64_t>(clip.samples.max_size())) {
    return fail("Selection is too long");
  }
  if (samples > clip_sample_limit(clip.channels)) return fail(kWavSizeLimitMessage);
  Fragment out(clip, transcript, voice);
  try {
    // Cut to whole frames first, so the padding starts on a frame boundary and channels stay
    // aligned.
    out.clip.samples.resize(static_cast<size_t>(length * clip.channels));
    // Fades out the last 2 ms, at most half the clip, so speech does not break off abruptly at the
    // silence. At 48000 Hz that is 96 frames, from 95/96 down to 0 on the last one. With a count
    // of zero the loop, and its division, never runs.
    const uint64_t count = std::min<uint64_t>(clip.sample_rate / 500, length / 2);
    for (uint64_t i = 0; i < count; ++i) {
      const auto scale = static_cast<float>(static_cast<double>(i) / static_cast<double>(count));
      const uint64_t frame = length - 1 - i;
      for (uint16_t c = 0; c < clip.channels; ++c) {
        out.clip.samples[static_cast<size_t>(frame * clip.channels + c)] *= scale;
      }
    }
    out.clip.samples.resize(static_cast<size_t>(samples), 0.0f);
  } catch (const std::bad_alloc&) {
    return fail("Selection is too long");
  }
  return out;
}

// Replaces start to end of the edited take, and an empty range inserts. With 1000 frames, putting
// 400 in place of 200 to 500 gives 1100.
Result<Edit> Fragment::splice(quorvel_core::Store& store, std::string_view line_id, uint64_t start,
                              uint64_t end) const {
  auto line = store.project.line(line_id);
  if (!line) return tl::unexpected(line.error());
  const quorvel_core::Take* take = (*line)->active();
  if (!take) return fail("Select a take first");

  std::vector<Piece> pieces = take->edits;
  uint64_t total = 0;
  if (pieces.empty()) {
    auto length = timeline::edit_length(store.root, *take);
    if (!length) return tl::unexpected(length.error());
    total = *length;
    pieces.push_back(Piece{false, take->file, 0, total});
  } else {
    const auto length = pieces_length(pieces);
    if (!length) return fail("Edit length overflow");
    total = *length;
  }
  if (end > total || end < start) return fail("Selection exceeds the take");

  auto converted = convert(take->format);
  if (!converted) return tl::unexpected(converted.error());
  // Episode lines must keep their length, so the clip is padded to the selection. This follows the
  // conversion because the selection counts frames of the take's format. An empty selection is
  // refused by fit_slot.
  if ((*line)->episode_id()) {
    converted = converted->fit_slot(end - start);
    if (!converted) return tl::unexpected(converted.error());
  }
  const uint64_t frames = converted->clip.frames();
  if (frames < 1) return fail("No audio to insert");

  Edit edit;
  edit.transcript =
      Transcript::splice(take->transcript, total, start, end, converted->transcript, frames);
  // Imported only after the range and length have passed, so a refused selection does not get this
  // far.
  auto imported = converted->clip.import(store, line_id);
  if (!imported) return tl::unexpected(imported.error());
  edit.parts = quorvel_core::slice(pieces, 0, start);
  edit.parts.push_back(std::move(*imported));
  for (auto& piece : quorvel_core::slice(pieces, end, total))
    edit.parts.push_back(std::move(piece));
  return edit;
}

Result<std::string> Fragment::attach(quorvel_core::Store& store, std::string_view line_id,
                                     const std::string& text_hash) const {
  auto line = store.project.line(line_id);
  if (!line) return tl::unexpected(line.error());
  quorvel_core::Format format = store.project.audio;
  // Episode lines are made mono whatever the project says. The format is a copy, so the project's
  // own setting is not changed.
  if ((*line)->episode_id()) format.channels = 1;
  auto converted = convert(format);
  if (!converted) return tl::unexpected(converted.error());
  // Uses the converted transcript, whose positions match the converted clip.
  Adjustment adjustment{adjust::Fragment{converted->transcript, converted->voice}};
  return converted->clip.attach_with(store, line_id, text_hash, adjustment);
}

}  // namespace quorvel_audio::fragment
