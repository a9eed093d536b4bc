// Clip::read: a whole file decoded into a clip.

#include <algorithm>
#include <new>

#include "decoder.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using namespace decode_detail;

namespace {

// Appends one decoded buffer to the clip as interleaved floats; the buffer's rate and channel
// count become the clip's.
Status append_frame(const AVFrame& frame, Clip& clip, Scratch& scratch) {
  auto format = buffer_format(frame);
  if (!format) return fail(std::move(format.error()));
  clip.sample_rate = format->sample_rate;
  clip.channels = format->channels;
  if (frame.nb_samples <= 0) return {};

  const size_t total = static_cast<size_t>(frame.nb_samples) * clip.channels;
  const uint64_t limit = clip_sample_limit(clip.channels);
  const uint64_t needed = uint64_t{clip.samples.size()} + total;
  if (needed > limit) return fail(kWavSizeLimitMessage);
  try {
    // Grow the way the vector would, but never past the limit: doubling near the end would
    // otherwise allocate up to twice what a clip may hold.
    if (needed > clip.samples.capacity()) {
      const uint64_t doubled = 2 * uint64_t{clip.samples.capacity()};
      clip.samples.reserve(static_cast<size_t>(std::min(std::max(needed, doubled), limit)));
    }
    return each_piece(frame, scratch, [&](std::span<const float> piece) -> Status {
      clip.samples.insert(clip.samples.end(), piece.begin(), piece.end());
      return {};
    });
  } catch (const std::bad_alloc&) {
    return fail("Out of memory decoding audio");
  }
}

}  // namespace

Result<Clip> Clip::read(const std::filesystem::path& path) {
  // Decoding runs on the caller's thread only.
  auto decoder = Decoder::open(path, 1);
  if (!decoder) return fail(std::move(decoder.error()));
  Clip clip;
  clip.sample_rate = 48000;
  clip.channels = 1;
  clip.bits = (*decoder)->stated_bits();
  (*decoder)->reserve_for(clip);

  Scratch scratch;
  auto decoded =
      (*decoder)->run([&](const AVFrame& frame) { return append_frame(frame, clip, scratch); });
  if (!decoded) return fail(std::move(decoded.error()));

  if (clip.samples.empty() || clip.channels == 0 || clip.sample_rate == 0) {
    return fail(kNoUsableSamples);
  }
  // A container that claimed far more than it held leaves a reservation worth giving back.
  if (clip.samples.capacity() > 2 * clip.samples.size()) {
    try {
      clip.samples.shrink_to_fit();
    } catch (const std::exception&) {
    }
  }
  return clip;
}

}  // namespace quorvel_audio
