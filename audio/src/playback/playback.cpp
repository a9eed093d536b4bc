// Range playback: a clip in memory, converted once before it starts when the device needs
// another rate or fewer channels, read straight by the output callback.

#include "quorvel/audio/playback.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>
#include <variant>

#include "output.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;

namespace {

constexpr const char* kOutsideRecording = "Move the playhead inside the recording";

bool speed_allowed(float speed) {
  return speed >= kMinSpeed && speed <= kMaxSpeed;  // false for NaN
}

// A clip the playback owns outright, or one shared with others.
using HeldClip = std::variant<Clip, std::shared_ptr<const Clip>>;

const Clip& clip_of(const HeldClip& held) {
  if (const auto* owned = std::get_if<Clip>(&held)) return *owned;
  // Dereferenced without a check: Playback::range refuses a null clip before one is held.
  return *std::get<std::shared_ptr<const Clip>>(held);
}

// Samples of frames [start, end): taken over from a clip nothing else holds, copied otherwise.
Result<Clip> cut(HeldClip& held, uint64_t start, uint64_t end) {
  const Clip& clip = clip_of(held);
  const uint64_t channels = clip.channels;
  Clip part;
  part.sample_rate = clip.sample_rate;
  part.channels = clip.channels;
  part.bits = clip.bits;
  try {
    if (auto* owned = std::get_if<Clip>(&held)) {
      part.samples = std::move(owned->samples);
      // The tail is trimmed before the front because end counts from the clip's first frame. For
      // stereo frames 100 to 300, the resize keeps 600 samples and the erase drops the first 200,
      // leaving 400.
      part.samples.resize(end * channels);
      part.samples.erase(part.samples.begin(),
                         part.samples.begin() + static_cast<std::ptrdiff_t>(start * channels));
    } else {
      const auto first = clip.samples.begin() + static_cast<std::ptrdiff_t>(start * channels);
      part.samples.assign(first, first + static_cast<std::ptrdiff_t>((end - start) * channels));
    }
  } catch (const std::exception&) {
    return fail("Out of memory");
  }
  return part;
}

Result<Playback> play_range(HeldClip held, std::string_view device, uint64_t start, uint64_t end,
                            float speed) {
  const Clip& clip = clip_of(held);
  if (start >= end || end > clip.frames()) return fail(kOutsideRecording);
  if (!speed_allowed(speed)) return fail("Invalid playback speed");
  if (clip.sample_rate == 0) return fail("No usable audio");

  auto output = open_output(device, speed);
  if (!output) return fail(std::move(output.error()));
  // Copied now because held may give up its clip below, while the playhead scale still needs the
  // original rate.
  const uint32_t clip_rate = clip.sample_rate;
  const uint16_t played = std::min(clip.channels, output->device_channels);

  RangeSource source;
  // Speed comes from rendering at another rate: at speed 2 a 48000 Hz device has a render rate of
  // 24000, so a 48000 Hz clip is converted to half as many frames. A 24000 Hz clip needs no rate
  // conversion there. A device with more channels than the clip does not force one either.
  if (output->render_rate != clip_rate || output->device_channels < clip.channels) {
    auto part = cut(held, start, end);
    if (!part) return fail(std::move(part.error()));
    const uint16_t bits = part->bits;
    auto converted = Clip::convert(std::move(*part), output->render_rate, played, bits);
    if (!converted) return fail(std::move(converted.error()));
    // The cut already removed everything before start, so the converted clip plays from 0 to its
    // own length.
    source.position = 0;
    source.end = converted->frames();
    source.clip = std::make_shared<const Clip>(std::move(*converted));
  } else {
    // Without conversion the whole clip is kept, and start and end stay positions within it.
    source.position = start;
    source.end = end;
    if (auto* owned = std::get_if<Clip>(&held)) {
      source.clip = std::make_shared<const Clip>(std::move(*owned));
    } else {
      source.clip = std::get<std::shared_ptr<const Clip>>(held);
    }
  }

  Playback playback;
  playback.meter = std::make_shared<Meter>();
  // Clip frames per rendered frame, 48000 / 24000 = 2 in the speed 2 case. origin is kept in clip
  // frames, so playhead adds it after scaling.
  playback.scale = static_cast<double>(clip_rate) / static_cast<double>(output->render_rate);
  playback.origin = start;
  auto state = std::make_unique<StreamState>();
  state->meter = playback.meter;
  state->range = std::move(source);
  auto stream = build_stream(std::move(*output), std::move(state));
  if (!stream) return fail(std::move(stream.error()));
  playback.stream = std::move(*stream);
  if (auto started = start_stream(*playback.stream); !started)
    return fail(std::move(started.error()));
  return playback;
}

uint64_t saturating_frames(double value) {
  // Written as a negated comparison so that NaN ends up here too, along with zero and negative
  // values.
  if (!(value > 0.0)) return 0;
  // As a double this literal rounds up to 2^64, which no uint64_t can hold, so the test must
  // include equality; converting such a value would be undefined behaviour.
  if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

}  // namespace

// Defined here, where output.hpp makes Stream and Feeder complete, because the owning pointers
// must be able to destroy them.
Playback::Playback() = default;
Playback::Playback(Playback&&) noexcept = default;
Playback& Playback::operator=(Playback&&) noexcept = default;

Playback::~Playback() {
  // The device stops first; with it goes the callback's end of the ring, which tells the feeder
  // to end within one block or one 2 ms wait.
  stream.reset();
  // Feeder's destructor joins the thread, so this blocks until the feeder has returned.
  feeder.reset();
}

Result<Playback> Playback::create(Clip clip, std::string_view device, uint64_t start, float speed) {
  // Read before the clip is moved into the held variant.
  const uint64_t end = clip.frames();
  return play_range(HeldClip(std::move(clip)), device, start, end, speed);
}

Result<Playback> Playback::range(std::shared_ptr<const Clip> clip, std::string_view device,
                                 uint64_t start, uint64_t end, float speed) {
  if (!clip) return fail(kOutsideRecording);
  return play_range(HeldClip(std::move(clip)), device, start, end, speed);
}

Playhead Playback::playhead() const {
  // Queued playback takes its position from the shared sequence, already in source frames, so
  // scale and origin apply only to range playback.
  if (sequence) {
    const sequence::Now now = sequence->position();
    return {sequence->single ? 0u : now.item, now.position};
  }
  // A Playback without a meter, such as a default-constructed one, counts as 0 frames played.
  const uint64_t played = meter ? meter->frames.load(std::memory_order_relaxed) : 0;
  const uint64_t moved = saturating_frames(static_cast<double>(played) * scale);
  // Comparing with the room left above origin avoids the wraparound that adding first would cause.
  // With origin 1000, scale 2 and 48000 frames played, the result is 97000.
  const uint64_t frame = moved > std::numeric_limits<uint64_t>::max() - origin
                             ? std::numeric_limits<uint64_t>::max()
                             : origin + moved;
  return {0, frame};
}

}  // namespace quorvel_audio::device
