#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::fail;
using timeline::kBlockFrames;

namespace {

struct MeterDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

// LAME fills tables shared by every encoder the first time one starts, so encoders of lines on
// other threads start one at a time.
std::mutex starting;

}  // namespace

Result<Encoded> encode(const Timeline& audio, const layout::Entry& entry, const Settings& settings,
                       const BeforeBlock& before) {
  const uint16_t channels = audio.format.channels;
  if (channels == 0 || audio.format.sample_rate == 0) return fail("No usable audio");
  const encoder::Audio shape{audio.format.sample_rate, channels, audio.format.bit_depth,
                             audio.frames};

  // Every output of the line is made before any audio is pushed: the first that cannot be made
  // ends the export.
  std::vector<encoder::Output> outputs;
  outputs.reserve(entry.destinations.size());
  {
    std::lock_guard lock(starting);
    for (const auto& destination : entry.destinations) {
      auto output = encoder::Output::create(destination.extension, destination.relative,
                                            destination.path, *entry.line, settings, shape);
      if (!output) return fail(std::move(output.error()));
      outputs.push_back(std::move(*output));
    }
  }

  // The manifest reports what the files hold, so the pushed audio itself is measured.
  Meter meter(ebur128_init(channels, audio.format.sample_rate, EBUR128_MODE_I));
  if (!meter) return fail("Could not start the loudness meter");
  float peak = 0.0f;
  auto reader = audio.reader();
  for (uint64_t d = 0; d < audio.frames;) {
    const uint64_t end = std::min(audio.frames, d + kBlockFrames);
    if (auto ok = before(); !ok) return fail(std::move(ok.error()));
    auto read = reader.read(d, end);
    if (!read) return fail(std::move(read.error()));
    const Clip& block = **read;
    const encoder::Block samples{block.samples, channels, audio.format.bit_depth};
    for (auto& output : outputs) {
      if (auto pushed = output.push(samples); !pushed) return fail(std::move(pushed.error()));
    }
    if (ebur128_add_frames_float(meter.get(), block.samples.data(),
                                 block.samples.size() / channels) != EBUR128_SUCCESS) {
      return fail("Could not measure loudness");
    }
    for (const float sample : block.samples) peak = std::max(peak, std::fabs(sample));
    d = end;
  }

  Encoded encoded;
  encoded.frames = audio.frames;
  encoded.sample_rate = audio.format.sample_rate;
  encoded.peak = peak;
  if (ebur128_loudness_global(meter.get(), &encoded.integrated_lufs) != EBUR128_SUCCESS) {
    return fail("Could not measure loudness");
  }
  encoded.files.reserve(outputs.size());
  for (auto& output : outputs) {
    auto finished = output.finish();
    if (!finished) return fail(std::move(finished.error()));
    encoded.files.push_back(std::move(*finished));
  }
  return encoded;
}

}  // namespace quorvel_audio::export_::stages
