/*
 * Reads a range of a timeline as samples, whatever the timeline is made of. read_into picks the
 * reader for the kind of source, and read_as_into adds a change of format; mixes, windows and
 * conversions call back into these two for the timelines inside them. A Reading travels down
 * through the calls with the open files, the rate converters and one set of scratch buffers per
 * nesting depth. Timeline::read and read_as make a new Reading for each call, while a Reader keeps
 * one across calls.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <numeric>
#include <optional>
#include <type_traits>
#include <utility>

#include "frame_math.hpp"
#include "quorvel/audio/timeline.hpp"
#include "reading.hpp"

namespace quorvel_audio::timeline {

using quorvel_core::fail;

namespace {

constexpr const char* kOutsideRange = "Choose a range inside the recording";

void set_format(Clip& clip, const Format& format) {
  clip.sample_rate = format.sample_rate;
  clip.channels = format.channels;
  clip.bits = format.bit_depth;
}

// Relies on read_into having checked that start is below end, so a test of `end` covers both.
Status read_memory(const Source::Memory& memory, const Format& format, uint64_t start, uint64_t end,
                   Clip& out) {
  set_format(out, format);
  const uint64_t channels = format.channels;
  // The fields of a timeline are plain values; never trust them to match the clip.
  const auto needed = detail::checked_mul(end, channels);
  if (channels != memory.clip->channels || !needed || *needed > memory.clip->samples.size()) {
    return fail(kOutsideRange);
  }
  // Neither product can overflow: end * channels passed the check above and start is smaller.
  const auto first = memory.clip->samples.begin() + static_cast<std::ptrdiff_t>(start * channels);
  const auto last = memory.clip->samples.begin() + static_cast<std::ptrdiff_t>(end * channels);
  try {
    out.samples.assign(first, last);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  return {};
}

// Goes through reading.files, so later reads with the same Reading find the file's entry again.
Status read_file(const Source::File& file, const Format& format, uint64_t start, uint64_t end,
                 detail::Reading& reading, Clip& out) {
  set_format(out, format);
  return read_range_into(file.path, start, end, reading.files, out);
}

// Starts from silence and adds each track, so a track that ends early adds nothing past its end.
// Tracks are read in the mix's format and may themselves be mixes or conversions.
Status read_mix(const Source::Mix& mix, const Format& format, uint64_t start, uint64_t end,
                detail::Reading& reading, Clip& out) {
  set_format(out, format);
  const auto samples = detail::checked_mul(end - start, format.channels);
  if (!samples) return fail(kOutsideRange);
  try {
    // assign throws std::length_error rather than bad_alloc when the count is beyond what a vector
    // can hold, hence the wide catch below.
    out.samples.assign(*samples, 0.0f);
  } catch (const std::exception&) {
    return fail("Out of memory");
  }
  // `part` belongs to this depth alone; a nested mix or conversion claims the next set of buffers
  // and leaves it intact.
  detail::Reading::Level level(reading);
  Clip& part = level->input;
  for (const auto& track : mix.tracks) {
    auto length = track.frames_as(format.sample_rate);
    if (!length) return fail(std::move(length.error()));
    // For frames 400 to 1000 of a track 700 long, 400 to 700 are read and added to the first 300
    // frames of `out`.
    const uint64_t e = std::min(end, *length);
    if (start >= e) continue;
    if (auto read = detail::read_as_into(track, reading, format, start, e, part); !read) {
      return read;
    }
    // Tracks are summed as they are; levelling the mix is the exporter's business.
    const size_t count = std::min(part.samples.size(), out.samples.size());
    for (size_t i = 0; i < count; ++i) out.samples[i] += part.samples[i];
  }
  return {};
}

// Linear fades over the first 5 ms and the last 10 ms of a window of `frames` frames, applied to
// `clip`, which holds window frames from `start` on.
void fade_window_edges(Clip& clip, uint64_t start, uint64_t frames) {
  const uint64_t rate = clip.sample_rate;
  uint64_t fade_in = rate * 5 / 1000;
  uint64_t fade_out = rate * 10 / 1000;
  // Keeps the divisors below from being 0 at very low rates.
  if (fade_in < 2) fade_in = 1;
  if (fade_out < 2) fade_out = 1;
  const uint64_t channels = clip.channels;
  if (channels == 0 || frames == 0) return;
  const uint64_t count = clip.samples.size() / channels;
  for (uint64_t k = 0; k < count; ++k) {
    // Counted from the start of the window, not of the clip, so reading in blocks gives the same
    // fades as reading all at once.
    const uint64_t i = start + k;
    // Past the last frame, frames - 1 - i would wrap round to a huge number.
    if (i >= frames) break;
    const double rising = static_cast<double>(i) / static_cast<double>(fade_in);
    const double falling = static_cast<double>(frames - 1 - i) / static_cast<double>(fade_out);
    // The lower ramp wins where the fades overlap in a short window. At 48 kHz, frame 60 of a long
    // window gets 60 / 240 = 0.25; the first and last frames get 0.
    const double factor = std::min({rising, falling, 1.0});
    if (factor >= 1.0) continue;
    for (uint64_t c = 0; c < channels; ++c) {
      float& sample = clip.samples[k * channels + c];
      sample = static_cast<float>(sample * factor);
    }
  }
}

// Shifts the range by the window's offset and reads the inner timeline straight into `clip`: with
// an offset of 1000, frames 0 to 500 come from 1000 to 1500. The fade still takes the unshifted
// `start`, as it is measured from the window's edges.
Status read_window(const Source::Window& window, uint64_t frames, uint64_t start, uint64_t end,
                   detail::Reading& reading, Clip& clip) {
  const auto inner_start = detail::checked_add(start, window.offset);
  const auto inner_end = detail::checked_add(end, window.offset);
  if (!inner_start || !inner_end) return fail(kOutsideRange);
  if (auto read = detail::read_into(window.inner, reading, *inner_start, *inner_end, clip); !read) {
    return read;
  }
  if (window.fade) fade_window_edges(clip, start, frames);
  if (window.gain != 1.0f) {
    for (float& sample : clip.samples) sample *= window.gain;
  }
  return {};
}

}  // namespace

namespace detail {

// A block is a whole number of frames at both rates, so `skip` is exact. From 48000 to 44100 the
// units are 160 and 147, and 7 of them make blocks of 1120 input and 1029 output frames. Output
// frames 5000 to 6000 then need blocks 3 to 7, which are input frames 3360 to 7840, with a skip of
// 3087.
ConversionSpan conversion_span(uint32_t input_rate, uint32_t output_rate, uint64_t input_frames,
                               uint64_t start, uint64_t end) {
  const uint64_t g = std::gcd(input_rate, output_rate);
  const uint64_t in_unit = input_rate / g;
  const uint64_t out_unit = output_rate / g;
  const uint64_t units = ceil_div(1024, in_unit);
  // units <= 1024 and each unit is below 2^32: both block sizes fit easily.
  const uint64_t in_block = units * in_unit;
  const uint64_t out_block = units * out_unit;
  // Blocks 0 and 1 both start at block 0, as there is nothing earlier to settle on and the
  // subtraction must not wrap.
  const uint64_t first_block = start < out_block ? 0 : start / out_block - 1;
  const uint64_t last_block = end / out_block + (end % out_block != 0 ? 1 : 0) + 1;
  ConversionSpan span;
  // On overflow the span begins at the end of the input and comes out empty, which read_into
  // refuses.
  span.first = checked_mul(first_block, in_block).value_or(input_frames);
  span.end = std::min(checked_mul(last_block, in_block).value_or(input_frames), input_frames);
  span.skip = first_block * out_block;  // <= start
  return span;
}

// Finds the converter for these channels and rates or makes one. Each is allocated on its own, so
// a returned reference survives the list growing.
RateConverter& Reading::converter(uint16_t channels, uint32_t from, uint32_t to) {
  for (auto& keyed : converters_) {
    if (keyed->channels == channels && keyed->from == from && keyed->to == to) {
      return keyed->converter;
    }
  }
  converters_.push_back(std::make_unique<Keyed>(Keyed{channels, from, to, RateConverter()}));
  return converters_.back()->converter;
}

// Claims the buffers of the current depth, making them the first time that depth is reached.
// depth_ rises only after the allocation has succeeded, and the buffers stay in place when levels_
// grows.
Reading::Level::Level(Reading& reading)
    : reading_(reading), buffers_([&]() -> Buffers& {
        if (reading.levels_.size() <= reading.depth_) {
          reading.levels_.push_back(std::make_unique<Buffers>());
        }
        return *reading.levels_[reading.depth_++];
      }()) {}

// The one range check the readers below depend on: an empty range is refused, as is one running
// past the timeline. A Converted source needs no reader of its own, since its format becomes the
// target of read_as_into.
Status read_into(const Timeline& timeline, Reading& reading, uint64_t start, uint64_t end,
                 Clip& out) {
  if (start >= end || end > timeline.frames) return fail(kOutsideRange);
  const Format& format = timeline.format;
  return std::visit(
      [&](const auto& kind) -> Status {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Source::Memory>) {
          return read_memory(kind, format, start, end, out);
        } else if constexpr (std::is_same_v<Kind, Source::Take>) {
          return render_range_into(kind.root, kind.take, start, end, reading.files, out);
        } else if constexpr (std::is_same_v<Kind, Source::File>) {
          return read_file(kind, format, start, end, reading, out);
        } else if constexpr (std::is_same_v<Kind, Source::Mix>) {
          return read_mix(kind, format, start, end, reading, out);
        } else if constexpr (std::is_same_v<Kind, Source::Converted>) {
          return read_as_into(kind.inner, reading, format, start, end, out);
        } else {
          return read_window(kind, timeline.frames, start, end, reading, out);
        }
      },
      timeline.source->kind);
}

// `start` and `end` are frames at the target rate. With equal rates the audio goes straight into
// `out`; otherwise a wider input range is read into scratch, converted there, and only the wanted
// part copied out. In that second case `out` is untouched until the conversion has succeeded.
Status read_as_into(const Timeline& timeline, Reading& reading, Format target, uint64_t start,
                    uint64_t end, Clip& out) {
  const Format& format = timeline.format;
  if (target.sample_rate == format.sample_rate) {
    if (auto read = read_into(timeline, reading, start, end, out); !read) return read;
    // The rate stays: channels are mapped in place and the bits relabelled, nothing copied.
    auto converted =
        Clip::convert(std::move(out), target.sample_rate, target.channels, target.bit_depth);
    if (!converted) return fail(std::move(converted.error()));
    out = std::move(*converted);
    return {};
  }
  if (start >= end) return fail(kOutsideRange);
  // conversion_span divides by values derived from both rates, so neither may be 0.
  if (format.sample_rate == 0 || target.sample_rate == 0) return fail("No usable audio");
  auto length = timeline.frames_as(target.sample_rate);
  if (!length) return fail(std::move(length.error()));
  if (*length < end) return fail(kOutsideRange);

  const auto span =
      conversion_span(format.sample_rate, target.sample_rate, timeline.frames, start, end);
  Reading::Level level(reading);
  Clip& input = level->input;
  if (auto read = read_into(timeline, reading, span.first, span.end, input); !read) return read;
  // Fetched after the nested read, which may have used the same converter for a conversion further
  // down; the two uses never overlap.
  RateConverter& converter =
      reading.converter(target.channels, format.sample_rate, target.sample_rate);
  if (auto converted = convert_into(input, target.sample_rate, target.channels, target.bit_depth,
                                    converter, level->spare);
      !converted) {
    return converted;
  }

  const uint64_t channels = target.channels;
  // Drops the output made only to settle the converter. With a skip of 3087, frames 5000 to 6000
  // lie at 1913 to 2913, or samples 3826 to 5826 in stereo. Neither subtraction wraps, as skip is
  // at most `start`.
  const auto first = checked_mul(start - span.skip, channels);
  const auto last = checked_mul(end - span.skip, channels);
  if (!first || !last || input.samples.size() < *last) {
    return fail("Unexpected end of converted audio");
  }
  set_format(out, target);
  try {
    out.samples.assign(input.samples.begin() + static_cast<std::ptrdiff_t>(*first),
                       input.samples.begin() + static_cast<std::ptrdiff_t>(*last));
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  return {};
}

}  // namespace detail

// Files and converters last for this call only; for many reads in a row, a Reader keeps them.
Result<Clip> Timeline::read(uint64_t start, uint64_t end) const {
  detail::Reading reading;
  Clip out;
  if (auto read = detail::read_into(*this, reading, start, end, out); !read) {
    return fail(std::move(read.error()));
  }
  return out;
}

Result<Clip> Timeline::read_as(Format target, uint64_t start, uint64_t end) const {
  detail::Reading reading;
  Clip out;
  if (auto read = detail::read_as_into(*this, reading, target, start, end, out); !read) {
    return fail(std::move(read.error()));
  }
  return out;
}

// The reader gets its own copy of the Timeline object, so it does not refer back to this one.
Timeline::Reader Timeline::reader() const {
  return Reader(*this, std::nullopt);
}

Timeline::Reader Timeline::reader_as(Format target) const {
  return Reader(*this, target);
}

Timeline::Reader::Reader(Timeline timeline, std::optional<Format> format)
    : timeline_(std::move(timeline)), format_(format) {}
Timeline::Reader::Reader(Reader&&) noexcept = default;
Timeline::Reader& Timeline::Reader::operator=(Reader&&) noexcept = default;
Timeline::Reader::~Reader() = default;

// The clip returned is the reader's own block_: the next read writes over it, and it must not be
// used once the reader is gone. reading_ is made on first use, which also serves a reader whose
// state was moved away.
Result<const Clip*> Timeline::Reader::read(uint64_t start, uint64_t end) {
  if (!reading_) {
    try {
      reading_ = std::make_unique<detail::Reading>();
    } catch (const std::bad_alloc&) {
      return fail("Out of memory");
    }
  }
  // The same reads as `read` and `read_as`, into the reader's own state instead of a new one.
  auto read = format_ ? detail::read_as_into(timeline_, *reading_, *format_, start, end, block_)
                      : detail::read_into(timeline_, *reading_, start, end, block_);
  if (!read) return fail(std::move(read.error()));
  return &block_;
}

}  // namespace quorvel_audio::timeline
