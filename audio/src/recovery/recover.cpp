/*
 * Turns a recording that was never finished into saved takes of its line. The file is opened and
 * its header repaired before the timeline reads it, since the sizes in the header have to match
 * the bytes present. A stereo recording on a line with an episode is split into two host takes,
 * and anything else becomes one take with freshly measured levels. The result lists the ids of the
 * lines that received a take.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/recovery.hpp"
#include "quorvel/audio/segment.hpp"
#include "quorvel/audio/split.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/paths.hpp"
#include "repair.hpp"

namespace quorvel_audio::device::recovery {

using quorvel_audio::timeline::Timeline;
using quorvel_core::fail;

namespace {

// Keeps the largest peak over all blocks; a timeline that yields no blocks gives 0.
Result<float> largest_sample(const Timeline& timeline) {
  float peak = 0.0f;
  auto walked = timeline.each_block(timeline.format, [&](const Clip& block) -> Status {
    peak = std::max(peak, peak_of(block.samples));
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  return peak;
}

}  // namespace

Result<std::vector<std::string>> recover_take(quorvel_core::Store& store, std::string_view line,
                                              std::string_view path) {
  auto found = store.project.line(line);
  if (!found) return fail(std::move(found.error()));
  // Copied now, so the later steps do not depend on the line found here while the store changes.
  const std::string text = (*found)->text;
  const std::optional<std::string> episode = (*found)->episode_id();

  if (!path.starts_with("takes/" + std::string(line) + "/.")) return fail(kOtherLineMessage);
  auto absolute = quorvel_core::local(store.root, path);
  if (!absolute) return fail(std::move(absolute.error()));
  // Held until this function returns, on every path.
  auto recording = open_unfinished_recording(*absolute);
  if (!recording) return fail(std::move(recording.error()));

  auto repaired = repair_header(*recording);
  if (!repaired) return fail(std::move(repaired.error()));

  auto timeline = Timeline::file(*absolute);
  if (!timeline) return fail(std::move(timeline.error()));
  const std::string name(path);

  // Both conditions are needed: stereo without an episode is saved below as a single two-channel
  // take.
  if (timeline->format.channels == 2 && episode) {
    split::HostPair pair;
    pair.sources = {name};  // removed once both host takes are saved
    pair.audio = split::HostPair::Stereo{*timeline};
    auto tracks = split::HostPair::attach(std::move(pair), store, *episode);
    if (!tracks) return fail(std::move(tracks.error()));
    return std::vector<std::string>{(*tracks)[0], (*tracks)[1]};
  }

  auto peak = largest_sample(*timeline);
  if (!peak) return fail(std::move(peak.error()));
  quorvel_core::Take take;
  // Whole milliseconds, rounded down: 100 frames at 48000 Hz give 2.
  take.duration_ms = repaired->frames * 1000 / repaired->format.sample_rate;
  take.format = repaired->format;
  take.peak_dbfs = peak_dbfs(*peak);
  take.clipped = is_clipped(*peak);
  // Hashes the line's text as it stands at recovery.
  take.text_sha256 = quorvel_core::hash(text);
  take.xruns = 0;
  if (auto saved = save_segment_take(store, line, name, std::move(take)); !saved) {
    return fail(std::move(saved.error()));
  }
  return std::vector<std::string>{std::string(line)};
}

}  // namespace quorvel_audio::device::recovery
