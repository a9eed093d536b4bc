// The feeder's side of queued playback: a timeline read a quarter second at a time and pushed
// frame by frame, and a sequence of takes with silence between them.

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "quorvel/audio/play_sequence.hpp"

namespace quorvel_audio::device::sequence {

using quorvel_core::fail;

namespace {

constexpr uint64_t kMaxPosition = std::numeric_limits<uint32_t>::max();

// The two-host episode mix sums its tracks; each gets an equal share so the sum cannot clip.
float mix_gain(const timeline::Timeline& line) {
  if (!line.source) return 1.0f;
  if (const auto* mix = std::get_if<timeline::Source::Mix>(&line.source->kind)) {
    if (mix->tracks.size() > 1) return 1.0f / static_cast<float>(mix->tracks.size());
  }
  return 1.0f;
}

}  // namespace

Result<Fed> sequence_feed(Producer& producer, const Format& render, const timeline::Timeline& line,
                          uint32_t item, uint64_t start, uint64_t end) {
  if (start >= end || end > line.frames) return fail("Move the playhead inside the recording");
  // Positions travel to the callback as 32-bit numbers.
  if (end > kMaxPosition) return fail("This take is too long to play in sequence");
  const uint64_t rate = render.sample_rate;
  const uint64_t source_rate = line.format.sample_rate;
  if (rate == 0 || source_rate == 0 || render.channels == 0 || line.format.channels == 0 ||
      !line.source)
    return fail("No usable audio");

  // end < 2^32 and rate < 2^32, so the products fit in 64 bits.
  const uint64_t first = start * rate / source_rate;
  const uint64_t last = end * rate / source_rate;
  if (first == last) return fail("The playback selection is too short");
  const uint64_t count = last - first;
  const uint64_t span = end - start;
  const float gain = mix_gain(line);
  const uint64_t block = std::max<uint64_t>(rate / 4, 1);
  const Format read{render.sample_rate, std::min(render.channels, line.format.channels), 24};

  auto reader = line.reader_as(read);
  for (uint64_t from = first; from < last; from += block) {
    if (producer.consumer_gone()) return Fed::stopped;
    const uint64_t to = std::min(from + block, last);
    auto read_block = reader.read(from, to);
    if (!read_block) return fail(std::move(read_block.error()));
    const Clip& clip = **read_block;
    const uint64_t channels = clip.channels;
    if (channels == 0) return fail("No usable audio");
    const uint64_t frames = std::min(clip.frames(), to - from);
    const float* samples = clip.samples.data();
    for (uint64_t k = 0; k < frames; ++k) {
      const uint64_t n = from - first + k;
      // (n + 1) x span can pass 64 bits for long ranges at high render rates.
      const auto reached =
          static_cast<uint64_t>(static_cast<unsigned __int128>(n + 1) * span / count);
      const float* frame = samples + k * channels;
      const Frame out{frame[0] * gain, frame[channels - 1] * gain, item,
                      static_cast<uint32_t>(start + reached)};
      if (!push_frame(producer, out)) return Fed::stopped;
    }
  }
  return Fed::finished;
}

Status Queue::render(Producer& producer, const Format& render_format) const {
  for (size_t i = 0; i < items.size(); ++i) {
    if (producer.consumer_gone()) return {};
    const Item& item = items[i];
    const auto index = static_cast<uint32_t>(std::min<size_t>(i, kMaxPosition));
    // Every failure of a take, opening or reading, names the line it belongs to.
    const std::string context = "Cannot play line " + item.line_id;
    auto line = timeline::Timeline::take(root, item.take);
    if (!line) return fail(std::move(line.error()).context(context));
    auto fed = sequence_feed(producer, render_format, *line, index, 0, line->frames);
    if (!fed) return fail(std::move(fed.error()).context(context));
    if (*fed == Fed::stopped) return {};
    if (i + 1 == items.size()) break;
    // The gap keeps the finished item's index and last position, so the playhead rests there.
    const Frame silent{0.0f, 0.0f, index,
                       static_cast<uint32_t>(std::min<uint64_t>(line->frames, kMaxPosition))};
    for (uint64_t g = 0; g < gap; ++g) {
      if (!push_frame(producer, silent)) return {};
    }
  }
  return {};
}

}  // namespace quorvel_audio::device::sequence
