/*
 * Turns a host pair, either one stereo recording or two separate tracks, into two mono files of
 * equal length. HostPair::prepare works out the length and creates both destinations, then
 * split_stereo or split_tracks fills them, and the finished files go into a HostFiles for
 * HostFiles::commit. Tracks whose frame count differs from their clock are resampled on the way.
 * Errors, cancellation and refusals from the progress callback all travel back as a Status, and
 * the unfinished files are dropped.
 */
#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "quorvel/audio/sinc_resampler.hpp"
#include "quorvel/audio/split.hpp"

namespace quorvel_audio::split {

using quorvel_core::fail;
using timeline::kBlockFrames;

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return product > kMax ? kMax : static_cast<uint64_t>(product);
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  // Compares against the room left, because a + b itself could wrap around.
  return a > kMax - b ? kMax : a + b;
}

uint32_t percent_of(uint64_t part_times_100, uint64_t whole) {
  // Takes the part already multiplied by 100. A whole of 0 counts as 1, which avoids dividing by
  // zero, and the result is capped at 100.
  const uint64_t value = part_times_100 / std::max<uint64_t>(whole, 1);
  return static_cast<uint32_t>(std::min<uint64_t>(value, 100));
}

Status check_cancelled(const Progress* progress) {
  if (progress && progress->cancelled.load()) return fail(kCancelledMessage);
  return {};
}

// Reports the frames written across both hosts; the last step is reported once, when both files
// are complete.
Status report_frames(const Progress* progress, uint64_t done, uint64_t total) {
  // A done equal to total is held back here; prepare reports it after both files are finished.
  if (!progress || !progress->frames || done >= total) return {};
  return progress->frames(done, total);
}

Status write_silence_until(Destination& destination, uint64_t frames) {
  // Frames already in the destination count, so the target is an absolute position: with 300
  // frames written and a target of 500, 200 zeros follow. A target already passed writes nothing.
  while (destination.frames < frames) {
    if (auto written = destination.sample(0.0f); !written) return written;
  }
  return {};
}

// The converter's path: blocks of the source in, fixed chunks to the converter, its lead-in
// dropped, then exactly `clock` samples kept. Silence is fed behind the end until that many came.
Status write_converted(const Timeline& timeline, uint64_t clock, Destination& destination,
                       const BlockDone& block_done) {
  const uint64_t n = timeline.frames;
  auto made = SincResampler::create(clock, n);
  if (!made) return fail(std::move(made.error()));
  SincResampler& resampler = *made;

  uint64_t delay = resampler.delay();
  uint64_t remaining = clock;
  // Tests true as long as nothing has failed, so !failure below means that an error was stored.
  Status failure;
  // Receives each converted value and returns false when no more are wanted. With a delay of 3 and
  // a clock of 5, values 1 to 3 are dropped, 4 to 8 are written, and the eighth returns false.
  auto emit = [&](float value) {
    if (delay > 0) {
      --delay;
      return true;
    }
    if (auto written = destination.sample(value); !written) {
      failure = std::move(written);
      return false;
    }
    return --remaining > 0;
  };

  std::array<float, SincResampler::kChunkFrames> chunk{};
  const std::array<float, SincResampler::kChunkFrames> silence{};
  auto reader = timeline.reader();
  for (uint64_t s = 0; remaining > 0; s = saturating_add(s, kBlockFrames)) {
    // The source is used up but samples are still owed, since the dropped lead-in shifts the
    // output back; silence pushes the rest out of the converter.
    if (s >= n) {
      resampler.process(silence, emit);
    } else {
      auto block = reader.read(s, std::min(s + kBlockFrames, n));
      if (!block) return fail(std::move(block.error()));
      const std::span<const float> samples((*block)->samples);
      for (size_t at = 0; at < samples.size() && remaining > 0 && failure;
           at += SincResampler::kChunkFrames) {
        const size_t count = std::min(SincResampler::kChunkFrames, samples.size() - at);
        std::copy_n(samples.begin() + static_cast<ptrdiff_t>(at), count, chunk.begin());
        // The chunk array is reused, so a short piece must have its tail cleared, or samples of
        // the previous chunk would be converted again.
        std::fill(chunk.begin() + static_cast<ptrdiff_t>(count), chunk.end(), 0.0f);
        resampler.process(chunk, emit);
      }
    }
    if (!failure) return failure;
    // Called for rounds of silence as well, so cancelling still works past the end of the source.
    if (block_done) {
      if (auto going = block_done(); !going) return going;
    }
  }
  return {};
}

}  // namespace

Status write_clocked(const Timeline& timeline, uint64_t clock, Destination& destination,
                     const BlockDone& block_done) {
  // Stretching mixes samples of one channel only; several would be interleaved garbage.
  if (timeline.format.channels != 1) return fail("Choose a single input channel per host");
  // Equal lengths need no conversion, so the samples are copied unchanged and without any delay to
  // drop.
  if (timeline.frames == clock) {
    return timeline.each_block(timeline.format, [&](const Clip& block) -> Status {
      for (float value : block.samples) {
        if (auto written = destination.sample(value); !written) return written;
      }
      if (block_done) return block_done();
      return {};
    });
  }
  return write_converted(timeline, clock, destination, block_done);
}

namespace {

Status split_stereo(const Timeline& stereo, Format format, uint64_t n,
                    std::array<Destination, 2>& to, Progress* progress) {
  const Format read_format{format.sample_rate, 2, format.bit_depth};
  return stereo.each_block(read_format, [&](const Clip& block) -> Status {
    if (auto going = check_cancelled(progress); !going) return going;
    if (progress) progress->report(percent_of(saturating_mul(to[0].frames, 100), n));
    // Rounds down to full left and right pairs: 5 samples give 4, which keeps i + 1 inside the
    // block.
    const size_t whole = block.samples.size() / 2 * 2;
    for (size_t i = 0; i < whole; i += 2) {
      if (auto written = to[0].sample(block.samples[i]); !written) return written;
      if (auto written = to[1].sample(block.samples[i + 1]); !written) return written;
    }
    return report_frames(progress, saturating_add(to[0].frames, to[1].frames),
                         saturating_mul(2, n));
  });
}

Status split_tracks(const HostPair::Tracks& tracks, uint64_t total, std::array<Destination, 2>& to,
                    Progress* progress) {
  for (size_t host = 0; host < 2; ++host) {
    Destination& destination = to[host];
    // Each host gets silence up to its offset, then its clocked audio, then silence up to total.
    // With offsets 0 and 4800, clocks of 48000 and a total of 52800, the first host ends with 4800
    // zeros and the second begins with them.
    if (auto written = write_silence_until(destination, tracks.offsets[host]); !written) {
      return written;
    }
    auto block_done = [&]() -> Status {
      if (auto going = check_cancelled(progress); !going) return going;
      if (progress) {
        // The hosts are written one after the other, so the second starts at half: with a total of
        // 1000 and 500 frames in its file, done is 1500 of 2000, or 75 percent.
        const uint64_t done = saturating_add(saturating_mul(host, total), destination.frames);
        progress->report(percent_of(saturating_mul(done, 100), saturating_mul(2, total)));
        return report_frames(progress, done, saturating_mul(2, total));
      }
      return {};
    };
    if (auto written =
            write_clocked(tracks.hosts[host], tracks.clocks[host], destination, block_done);
        !written) {
      return written;
    }
    if (auto written = write_silence_until(destination, total); !written) return written;
  }
  return {};
}

Result<std::array<Destination, 2>> create_destinations(const quorvel_core::Store& store,
                                                       Format format) {
  auto first = Destination::create(store.root, format);
  if (!first) return fail(std::move(first.error()));
  auto second = Destination::create(store.root, format);
  if (!second) return fail(std::move(second.error()));
  return std::array<Destination, 2>{std::move(*first), std::move(*second)};
}

}  // namespace

Result<HostFiles> HostPair::prepare(HostPair pair, const quorvel_core::Store& store,
                                    std::string_view episode_id, Progress* progress) {
  auto episode = store.project.episode(episode_id);
  if (!episode) return fail(std::move(episode.error()));
  const std::array<std::string, 2> tracks = (*episode)->tracks;

  Format format;
  // A placeholder error, replaced in both branches before it is used.
  Result<std::array<Destination, 2>> to = fail("No destinations");
  Status written;
  uint64_t episode_frames = 0;
  if (const auto* stereo = std::get_if<Stereo>(&pair.audio)) {
    format = Format{store.project.audio.sample_rate, 1, store.project.audio.bit_depth};
    auto n = stereo->stereo.frames_as(format.sample_rate);
    if (!n) return fail(std::move(n.error()));
    // Checked before any file is created, so audio too long for a WAV file fails without writing.
    if (*n > wav_frame_limit(1, format.bit_depth)) return fail(kWavSizeLimitMessage);
    to = create_destinations(store, format);
    if (!to) return fail(std::move(to.error()));
    episode_frames = *n;
    written = split_stereo(stereo->stereo, format, *n, *to, progress);
  } else {
    const auto& two = std::get<Tracks>(pair.audio);
    uint64_t total = 0;
    for (size_t host = 0; host < 2; ++host) {
      // Tested before the addition, which could otherwise wrap to a small total and slip past the
      // size limit.
      if (two.offsets[host] > kMax - two.clocks[host]) return fail(kWavSizeLimitMessage);
      total = std::max(total, two.offsets[host] + two.clocks[host]);
    }
    format = two.hosts[0].format;
    if (total > wav_frame_limit(format.channels, format.bit_depth)) {
      return fail(kWavSizeLimitMessage);
    }
    to = create_destinations(store, format);
    if (!to) return fail(std::move(to.error()));
    episode_frames = total;
    written = split_tracks(two, total, *to, progress);
  }
  // Any early return from here drops the destinations, which removes their files.
  if (!written) return fail(std::move(written.error()));
  if (progress) progress->report(100);
  // Two empty files are equal in length too, so zero frames is tested separately.
  if ((*to)[0].frames == 0 || (*to)[0].frames != (*to)[1].frames) return fail(kNoSyncMessage);

  auto first = Destination::finish(std::move((*to)[0]));
  if (!first) return fail(std::move(first.error()));
  auto second = Destination::finish(std::move((*to)[1]));
  if (!second) return fail(std::move(second.error()));
  if (progress && progress->frames) {
    // Dropping the finished files removes them, so a refusal here leaves nothing behind.
    const uint64_t total = saturating_mul(2, episode_frames);
    if (auto going = progress->frames(total, total); !going) return fail(std::move(going.error()));
  }

  HostFiles files;
  files.episode = std::string(episode_id);
  files.tracks = tracks;
  files.sources = std::move(pair.sources);
  files.files = {std::move(*first), std::move(*second)};
  files.format = format;
  files.dropped = pair.dropped;
  return files;
}

Result<HostPair> HostPair::open(const std::filesystem::path& path) {
  auto opened = Timeline::file(path);
  if (!opened) return fail(std::move(opened.error()));
  if (opened->format.channels != 2) return fail(kNotStereoMessage);
  HostPair pair;
  // Sets only the audio; the sources and dropped counts keep their defaults.
  pair.audio = Stereo{std::move(*opened)};
  return pair;
}

// Runs both stages in one call: prepare writes the files without touching the project, then commit
// adds them to it.
Result<std::array<std::string, 2>> HostPair::attach(HostPair pair, quorvel_core::Store& store,
                                                    std::string_view episode_id) {
  auto files = prepare(std::move(pair), store, episode_id);
  if (!files) return fail(std::move(files.error()));
  return HostFiles::commit(std::move(*files), store);
}

}  // namespace quorvel_audio::split
