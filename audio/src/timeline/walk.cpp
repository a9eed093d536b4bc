/*
 * Goes through a timeline in blocks of at most kBlockFrames, so that long audio can be handed to a
 * step, written as WAV or reduced to waveform peaks without being held in memory whole. One
 * Reading serves a whole walk, and a single clip is refilled by each read, so a block's samples
 * last only until the next read. write_wav runs as a step of each_block, and peaks has its own
 * loop behind two shortcuts, while extract and audition read their ranges in one go. The first
 * failure ends the work and is returned, except that a failed shortcut for a take falls back to
 * the block loop.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "frame_math.hpp"
#include "quorvel/audio/timeline.hpp"
#include "reading.hpp"

namespace quorvel_audio::timeline {

using quorvel_core::fail;

namespace {

// Steps come from callers; an exception from one must not unwind through the walk.
Status run_step(const BlockStep& step, const Clip& block) {
  // bad_alloc derives from std::exception, so its handler has to come first to keep its own
  // message.
  try {
    return step(block);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  } catch (const std::exception& e) {
    return fail(std::string("Block step failed: ") + e.what());
  } catch (...) {
    return fail("Block step failed");
  }
}

}  // namespace

Result<fragment::Fragment> Timeline::extract(
    const std::optional<quorvel_core::transcript::Transcript>& transcript, uint64_t start,
    uint64_t end) const {
  auto clip = read(start, end);
  if (!clip) return fail(std::move(clip.error()));
  std::optional<quorvel_core::transcript::Transcript> words;
  try {
    // Cut with the same start and end as the audio, so that words and samples cover the same
    // range.
    if (transcript) words = transcript->slice(start, end);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  return fragment::Fragment(std::move(*clip), std::move(words), std::nullopt);
}

Result<Clip> Timeline::audition(const Clip& clip, uint64_t start, uint64_t end) const {
  // Besides refusing bad ranges, this keeps `frames - end` below from wrapping. An empty range is
  // allowed and puts the clip in at `start` without leaving anything out.
  if (!(start <= end && end <= frames)) return fail("Choose a range in the take");
  // Three quarters of a second on each side, 36000 frames at 48000. With start = 20000 the lead-in
  // begins at 0; with start = 100000 it begins at 64000.
  const uint64_t context = uint64_t{format.sample_rate} * 3 / 4;
  Clip out;
  out.sample_rate = format.sample_rate;
  out.channels = format.channels;
  out.bits = format.bit_depth;
  try {
    if (start > 0) {
      auto before = read(start > context ? start - context : 0, start);
      if (!before) return before;
      out.append_with_seam(before->samples);
    }
    auto inserted = Clip::convert(clip, format.sample_rate, format.channels, format.bit_depth);
    if (!inserted) return inserted;
    out.append_with_seam(inserted->samples);
    if (end < frames) {
      // Comparing what is left with the context, rather than adding first, keeps `end + context`
      // from overflowing near the top of the range.
      auto after = read(end, frames - end > context ? end + context : frames);
      if (!after) return after;
      out.append_with_seam(after->samples);
    }
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  return out;
}

Status Timeline::each_block(Format target, const BlockStep& step) const {
  auto total = frames_as(target.sample_rate);
  if (!total) return fail(std::move(total.error()));
  // One set of open files, converters and buffers for the whole walk.
  detail::Reading reading;
  Clip block;
  for (uint64_t d = 0; d < *total;) {
    // The last block is cut to what remains. A timeline with no frames at this rate never calls
    // the step and still succeeds.
    const uint64_t end = *total - d > kBlockFrames ? d + kBlockFrames : *total;
    if (auto read = detail::read_as_into(*this, reading, target, d, end, block); !read) {
      return read;
    }
    // The step sees a clip that the next read overwrites, so a step that needs the samples later
    // has to copy them.
    if (auto stepped = run_step(step, block); !stepped) return stepped;
    d = end;
  }
  return {};
}

Status Timeline::write_wav(int fd) const {
  // The frame size as the header's block alignment counts it.
  const uint32_t block = uint32_t{format.channels} * (format.bit_depth / 8u);
  // The header's sizes are 32-bit, so the frame count is capped before any writer exists. For
  // 16-bit stereo the block is 4 bytes and the limit is 4294967166 / 4 = 1073741791 frames. A zero
  // block gives a limit of zero, which avoids dividing by it.
  const uint32_t limit = block == 0 ? 0 : static_cast<uint32_t>((uint64_t{1} << 32) - 130) / block;
  if (frames > limit) return fail(kWavSizeLimitMessage);
  auto writer = WavWriter::over(fd, format.sample_rate, format.channels, format.bit_depth,
                                WavWriter::kDefaultBufferBytes);
  if (!writer) return fail(std::move(writer.error()));
  const uint16_t bits = format.bit_depth;
  auto walked = each_block(format, [&](const Clip& clip) -> Status {
    return write_samples(*writer, bits, clip.samples);
  });
  // A walk that stops early leaves the writer unfinalized, so success is reported only for a
  // complete file.
  if (!walked) return walked;
  return writer->finalize();
}

Result<std::vector<float>> Timeline::peaks(uint64_t start, uint64_t end, uint64_t buckets,
                                           const std::optional<CancelToken>& token) const {
  if (buckets == 0 || end > frames) return fail("Invalid waveform range");
  std::vector<float> out;
  if (start >= end) return out;
  const uint64_t span = end - start;
  // Rounding up means there can be fewer buckets than asked for: 9 frames in 6 buckets gives 2
  // frames each and 5 buckets, the last holding 1 frame. It also keeps per_bucket at 1 or more, so
  // the divisions below are sound.
  const uint64_t per_bucket = detail::ceil_div(span, buckets);
  const uint64_t count = detail::ceil_div(span, per_bucket);
  try {
    out.assign(count, 0.0f);
  } catch (const std::exception&) {
    return fail("Out of memory");
  }
  const uint64_t channels = format.channels;

  if (const auto* memory = std::get_if<Source::Memory>(&source->kind)) {
    const auto& samples = memory->clip->samples;
    // Checked once for the whole range, so the spans built in the loop stay inside the samples and
    // `start * channels`, being smaller, cannot overflow either.
    const auto needed = detail::checked_mul(end, channels);
    if (channels != memory->clip->channels || !needed || *needed > samples.size()) {
      return fail("Invalid waveform range");
    }
    const uint64_t chunk = channels * per_bucket;
    const uint64_t first = start * channels;
    const uint64_t last = end * channels;
    for (uint64_t b = 0; b < count; ++b) {
      const uint64_t from = first + b * chunk;
      const uint64_t to = std::min(last, from + chunk);
      out[b] = peak_of(std::span<const float>(samples.data() + from, to - from));
    }
    return out;
  }

  detail::Reading reading;
  // A take read straight from its file, bucket by bucket, without making its samples; anything
  // that file cannot answer goes the long way below, which also says what went wrong.
  if (const auto* take = std::get_if<Source::Take>(&source->kind);
      take && take->take.edits.empty()) {
    bool read_all = true;
    for (uint64_t b = 0; b < count && read_all; ++b) {
      if (token && token->expired()) return fail("Waveform cancelled");
      const uint64_t from = start + b * per_bucket;
      const auto peak = plain_take_peak(take->root, take->take, from,
                                        std::min(end, from + per_bucket), reading.files);
      if (peak) out[b] = *peak;
      read_all = peak.has_value();
    }
    if (read_all) return out;
    // Buckets filled before the failure are cleared, because the loop below only ever raises a
    // value and would keep them.
    std::fill(out.begin(), out.end(), 0.0f);
  }
  Clip block;
  for (uint64_t d = start; d < end;) {
    if (token && token->expired()) return fail("Waveform cancelled");
    const uint64_t block_end = end - d > kBlockFrames ? d + kBlockFrames : end;
    if (auto read = detail::read_into(*this, reading, d, block_end, block); !read) {
      return fail(std::move(read.error()));
    }
    const uint64_t block_channels = block.channels;
    if (block_channels == 0) return fail("No usable audio");
    const uint64_t block_frames = block.samples.size() / block_channels;
    // Bucket by bucket: the part of the block in each bucket is one run of samples.
    for (uint64_t k = 0; k < block_frames;) {
      const uint64_t entry = (d + k - start) / per_bucket;
      // Guards `out` should a block hold more frames than were asked for.
      if (entry >= count) break;
      // With start = 100, per_bucket = 30 and d + k = 150, the entry is 50 / 30 = 1, its bucket
      // ends at 160 and the run is at most 10 frames.
      const uint64_t bucket_end = start + (entry + 1) * per_bucket;  // <= end + per_bucket
      const uint64_t run = std::min(block_frames - k, bucket_end - (d + k));
      const float peak = peak_of(std::span<const float>(block.samples.data() + k * block_channels,
                                                        static_cast<size_t>(run * block_channels)));
      // A bucket can straddle two blocks, so the larger of the peaks found so far is kept.
      if (peak > out[entry]) out[entry] = peak;
      k += run;
    }
    d = block_end;
  }
  return out;
}

}  // namespace quorvel_audio::timeline
