/*
 * Ends a host recording and packages what was captured for the later split by host. stop halts
 * both meters, ends the streams, closes the segments and passes each one through finish, which
 * completes the file and opens it as a timeline. A shared capture becomes one stereo source. Two
 * separate captures become two tracks, and align_hosts works out from their first instants and
 * clock times how far each starts behind the other and how many frames its clock accounts for.
 */
#include <cstdlib>
#include <utility>

#include "quorvel/audio/host_capture.hpp"
#include "quorvel/audio/timeline.hpp"

namespace quorvel_audio::device {

using quorvel_audio::timeline::Timeline;
using quorvel_core::fail;

namespace {

// Frames of `ns` nanoseconds at `rate`, rounded half away from zero (ns is never negative here).
uint64_t frames_of_ns(uint64_t ns, uint32_t rate) {
  // Adding half of the divisor makes the division round: at 48000 Hz, 10417 ns gives 1 frame and
  // 10416 ns gives 0. The 128-bit product is needed because at that rate 64 bits would overflow
  // after about 107 hours.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(ns) * rate + 500000000u;
  const unsigned __int128 frames = scaled / 1000000000u;
  return frames > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(frames);
}

// The closed segment finished on disk and opened for the split.
struct Finished {
  std::string name;
  uint64_t frames = 0;
  Timeline timeline;
};

Result<Finished> finish(ClosedSegment segment) {
  Finished out;
  out.name = segment.file.name;
  out.frames = segment.file.frames;
  // Copied, like the name and frame count, before segment.file is moved away; the timeline is
  // opened from this path once the file is finished.
  const std::filesystem::path path = segment.file.path;
  if (auto finished = finish_segment_file(std::move(segment.file)); !finished) {
    return fail(std::move(finished.error()));
  }
  auto timeline = Timeline::file(path);
  if (!timeline) return fail(std::move(timeline.error()));
  out.timeline = std::move(*timeline);
  return out;
}

}  // namespace

Result<HostAlignment> align_hosts(const std::array<HostTiming, 2>& hosts, uint32_t rate) {
  const Instant start = std::min(hosts[0].first, hosts[1].first);
  HostAlignment alignment;
  for (size_t i = 0; i < 2; ++i) {
    // start is the earlier of the two instants, so the difference is never negative and the
    // earlier host gets offset 0.
    const auto behind = static_cast<uint64_t>(hosts[i].first.total_ns() - start.total_ns());
    alignment.offsets[i] = frames_of_ns(behind, rate);
  }
  const uint64_t limit = uint64_t{30} * rate;
  if (alignment.offsets[0] > limit || alignment.offsets[1] > limit) return fail(kHostsApartMessage);

  for (size_t i = 0; i < 2; ++i) {
    const uint64_t n = hosts[i].frames;
    alignment.clocks[i] = n;
    // Up to ten seconds, the counted frames are kept as they are.
    if (n <= uint64_t{10} * rate) continue;
    const uint64_t expected = frames_of_ns(hosts[i].clock_ns, rate);
    const uint64_t apart = expected > n ? expected - n : n - expected;
    // At 48000 Hz, n = 2880000 with a clock of 60.05 s gives expected = 2882400. They are 2400
    // apart, under n / 100 = 28800, so the clock's figure is used. A gap of 2 frames or less, or
    // of 1 percent or more, leaves n in place.
    if (apart > 2 && apart < n / 100) alignment.clocks[i] = expected;
  }
  return alignment;
}

Result<std::optional<split::HostPair>> HostRecording::stop(HostRecording recording, bool discard) {
  // Both hosts stop taking input at the same moment.
  recording.first.meter->halted.store(true, std::memory_order_release);
  if (recording.second) recording.second->meter->halted.store(true, std::memory_order_release);
  recording.first.end_stream();
  const uint64_t dropped0 = recording.first.meter->dropped.load();
  if (recording.second) recording.second->end_stream();

  auto closed0 = recording.first.close(discard);
  if (!recording.second) {
    if (!closed0) return fail(std::move(closed0.error()));
    // An empty result from close is a success without a pair, not an error.
    if (!*closed0) return std::optional<split::HostPair>();
    auto shared = finish(std::move(**closed0));
    if (!shared) return fail(std::move(shared.error()));
    if (shared->timeline.format.channels != 2) return fail(split::kNotStereoMessage);
    split::HostPair pair;
    pair.sources = {shared->name};
    // Both hosts came through one stream, so its drop count is reported for each.
    pair.dropped = {dropped0, dropped0};
    pair.audio = split::HostPair::Stereo{std::move(shared->timeline)};
    return std::optional<split::HostPair>(std::move(pair));
  }

  // The second capture is closed before either result is checked, so an error from the first
  // cannot skip it.
  auto closed1 = recording.second->close(discard);
  if (!closed0) return fail(std::move(closed0.error()));
  if (!closed1) return fail(std::move(closed1.error()));
  if (!*closed0 || !*closed1) return std::optional<split::HostPair>();
  auto host0 = finish(std::move(**closed0));
  if (!host0) return fail(std::move(host0.error()));
  auto host1 = finish(std::move(**closed1));
  if (!host1) return fail(std::move(host1.error()));

  const Meter& meter0 = *recording.first.meter;
  const Meter& meter1 = *recording.second->meter;
  const auto first0 = meter0.first_instant();
  if (!first0) return fail(kNoAudioHostOneMessage);
  const auto first1 = meter1.first_instant();
  if (!first1) return fail(kNoAudioHostTwoMessage);
  // One rate serves both hosts, since start opens both mono captures at the project's sample rate.
  const uint32_t rate = host0->timeline.format.sample_rate;
  auto alignment = align_hosts({HostTiming{*first0, meter0.clock_ns.load(), host0->frames},
                                HostTiming{*first1, meter1.clock_ns.load(), host1->frames}},
                               rate);
  if (!alignment) return fail(std::move(alignment.error()));

  split::HostPair pair;
  pair.sources = {host0->name, host1->name};
  pair.dropped = {dropped0, meter1.dropped.load()};
  pair.audio = split::HostPair::Tracks{{std::move(host0->timeline), std::move(host1->timeline)},
                                       alignment->clocks,
                                       alignment->offsets};
  return std::optional<split::HostPair>(std::move(pair));
}

}  // namespace quorvel_audio::device
