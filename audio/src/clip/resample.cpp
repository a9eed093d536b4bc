#include "resample.hpp"

#include <soxr.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

namespace quorvel_audio {

using quorvel_core::fail;

namespace {

struct SoxrDelete {
  void operator()(soxr_t converter) const { soxr_delete(converter); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDelete>;

// Frames handed to the converter per call, to keep its internal buffers small.
constexpr size_t kChunkFrames = 65536;

}  // namespace

quorvel_core::Result<std::vector<float>> resample(std::span<const float> frames, uint16_t channels,
                                                  uint32_t from, uint32_t to, uint64_t out_frames) {
  if (channels == 0 || from == 0 || to == 0) return fail("Invalid sample-rate conversion");
  const size_t in_frames = frames.size() / channels;
  std::vector<float> out;
  try {
    out.resize(static_cast<size_t>(out_frames) * channels);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory converting the sample rate");
  } catch (const std::length_error&) {
    return fail("Out of memory converting the sample rate");
  }
  if (out_frames == 0) return out;

  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no threads of its own
  SoxrHandle converter(soxr_create(from, to, channels, &error, &io, &quality, &runtime));
  if (!converter || error) {
    return fail(quorvel_core::Error::message(error ? error : "unknown error")
                    .context("Cannot create the sample-rate converter"));
  }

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
    error = soxr_process(converter.get(), input_left ? frames.data() + fed * channels : nullptr,
                         offer, &used, out.data() + made * channels, out_frames - made, &produced);
    if (error) {
      return fail(quorvel_core::Error::message(error).context("Cannot convert the sample rate"));
    }
    fed += used;
    made += produced;
    if (!input_left && produced == 0) break;  // drained; the rest stays silent
    if (used == 0 && produced == 0 && ++stalls > 16) {
      return fail("The sample-rate converter made no progress");
    }
  }
  return out;
}

}  // namespace quorvel_audio
