/*
 * Converts interleaved float samples between rates with libsoxr, either a whole buffer at once
 * through convert or piece by piece through start, push and finish. Both ways share one soxr
 * handle, which prepare keeps, clears or replaces, and each soxr_process call goes through
 * process. A convert in the middle of a stream therefore discards that stream's state. In
 * streaming, start comes first, push may follow many times, and finish signals the end of input
 * and collects the tail.
 */
#include <soxr.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "quorvel/audio/conversion.hpp"

namespace quorvel_audio {

using quorvel_core::fail;

namespace {

// Frames handed to the converter per call, to keep its internal buffers small.
constexpr size_t kChunkFrames = 65536;
// Room for the converter's output in the streaming calls.
constexpr size_t kStreamFrames = 8192;
// Fruitless calls are counted over a whole convert or push and the count is not reset by progress,
// so the 17th one fails instead of looping forever.
constexpr int kMaxStalls = 16;

tl::unexpected<quorvel_core::Error> converter_error(soxr_error_t error, const char* what) {
  return fail(quorvel_core::Error::message(error ? error : "unknown error").context(what));
}

}  // namespace

RateConverter::RateConverter(RateConverter&& other) noexcept {
  *this = std::move(other);
}

// The source is left with a null handle, so its push and finish refuse until it is started again.
// Its output buffer is not carried over, since room sizes one on demand.
RateConverter& RateConverter::operator=(RateConverter&& other) noexcept {
  if (this != &other) {
    if (handle_) soxr_delete(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    channels_ = other.channels_;
    from_ = other.from_;
    to_ = other.to_;
    fresh_ = other.fresh_;
  }
  return *this;
}

RateConverter::~RateConverter() {
  if (handle_) soxr_delete(handle_);
}

Status RateConverter::prepare(uint16_t channels, uint32_t from, uint32_t to) {
  if (handle_ && channels == channels_ && from == from_ && to == to_) {
    // Nothing has gone through the converter since it was made or cleared, so clearing it again
    // would be wasted work.
    if (fresh_) return {};
    // Reset to the state of a new converter; should that fail, a new one is made.
    if (soxr_clear(handle_) == nullptr) {
      fresh_ = true;
      return {};
    }
  }
  // The member is nulled before the new converter is made, so a failed creation leaves no dangling
  // handle for the destructor to free twice.
  if (handle_) soxr_delete(std::exchange(handle_, nullptr));
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no threads of its own
  soxr_t made = soxr_create(from, to, channels, &error, &io, &quality, &runtime);
  if (!made || error) {
    if (made) soxr_delete(made);
    return converter_error(error, "Cannot create the sample-rate converter");
  }
  handle_ = made;
  channels_ = channels;
  from_ = from;
  to_ = to;
  fresh_ = true;
  return {};
}

Status RateConverter::process(const float* in, size_t frames, size_t* used, float* out, size_t room,
                              size_t* made) {
  // Set before the call, so that even a failed one makes the next prepare clear the converter.
  fresh_ = false;
  if (soxr_error_t error = soxr_process(handle_, in, frames, used, out, room, made)) {
    return converter_error(error, "Cannot convert the sample rate");
  }
  return {};
}

Status RateConverter::convert(std::span<const float> in, uint16_t channels, uint32_t from,
                              uint32_t to, uint64_t out_frames, std::vector<float>& out) {
  if (channels == 0 || from == 0 || to == 0) return fail("Invalid sample-rate conversion");
  // Samples short of a whole frame at the end are ignored: 7 samples in 2 channels give 3 frames.
  const size_t in_frames = in.size() / channels;
  try {
    out.resize(static_cast<size_t>(out_frames) * channels);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory converting the sample rate");
  } catch (const std::length_error&) {
    return fail("Out of memory converting the sample rate");
  }
  if (out_frames == 0) return {};
  if (auto prepared = prepare(channels, from, to); !prepared) return prepared;

  // soxr trims its own filter delay: output frame k lines up with input time k x from / to, and
  // draining it at the end of input yields the tail.
  size_t fed = 0;
  size_t made = 0;
  int stalls = 0;
  while (made < out_frames) {
    const bool input_left = fed < in_frames;
    const size_t offer = input_left ? std::min(kChunkFrames, in_frames - fed) : 0;
    size_t used = 0;
    size_t produced = 0;
    // A null input tells soxr that the input has ended, so it is passed only once every frame has
    // been taken.
    if (auto processed = process(input_left ? in.data() + fed * channels : nullptr, offer, &used,
                                 out.data() + made * channels, out_frames - made, &produced);
        !processed) {
      return processed;
    }
    fed += used;
    made += produced;
    if (!input_left && produced == 0) break;  // drained; the rest stays silent
    if (used == 0 && produced == 0 && ++stalls > kMaxStalls) {
      return fail("The sample-rate converter made no progress");
    }
  }
  // The caller's vector may arrive with old samples, which resize keeps, so the part not produced
  // is zeroed explicitly.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(made * channels), out.end(), 0.0f);
  return {};
}

Status RateConverter::start(uint16_t channels, uint32_t from, uint32_t to) {
  if (channels == 0 || from == 0 || to == 0) return fail("Invalid sample-rate conversion");
  return prepare(channels, from, to);
}

Status RateConverter::push(std::span<const float> in, const Sink& out) {
  if (!handle_) return fail("Invalid sample-rate conversion");
  const size_t frames = in.size() / channels_;
  if (frames == 0) return {};  // no input is not the end of input
  if (auto grown = room(); !grown) return grown;
  const size_t space = buffer_.size() / channels_;
  size_t fed = 0;
  int stalls = 0;
  // Runs on after all input is taken while the output comes back full: 8192 frames made in a space
  // of 8192 may mean more are waiting. The input pointer is then still non-null with a length of
  // 0, which does not end the stream.
  while (true) {
    size_t used = 0;
    size_t made = 0;
    if (auto processed =
            process(in.data() + fed * channels_, frames - fed, &used, buffer_.data(), space, &made);
        !processed) {
      return processed;
    }
    if (made > 0) {
      if (auto taken = out(std::span<const float>(buffer_.data(), made * channels_)); !taken) {
        return taken;
      }
    }
    fed += used;
    // All input taken and room to spare: the converter has given all it can for now.
    if (fed >= frames && made < space) return {};
    if (used == 0 && made == 0 && ++stalls > kMaxStalls) {
      return fail("The sample-rate converter made no progress");
    }
  }
}

// Here wanted counts samples, not frames, and is checked only between blocks, so the sink can
// receive more than that. With 2 channels and 1000 wanted, one full block still delivers 16384
// samples.
Status RateConverter::finish(const Sink& out, size_t wanted) {
  if (!handle_) return fail("Invalid sample-rate conversion");
  if (auto grown = room(); !grown) return grown;
  const size_t space = buffer_.size() / channels_;
  size_t given = 0;
  while (given < wanted) {
    size_t used = 0;
    size_t made = 0;
    if (auto processed = process(nullptr, 0, &used, buffer_.data(), space, &made); !processed) {
      return processed;
    }
    if (made == 0) break;
    if (auto taken = out(std::span<const float>(buffer_.data(), made * channels_)); !taken) {
      return taken;
    }
    given += made * channels_;
  }
  return {};
}

// Sizes the output buffer for the current channel count, 16384 samples for 2 channels, and leaves
// it alone when it already fits.
Status RateConverter::room() {
  const size_t samples = kStreamFrames * channels_;
  if (buffer_.size() == samples) return {};
  try {
    buffer_.assign(samples, 0.0f);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory converting the sample rate");
  }
  return {};
}

}  // namespace quorvel_audio
