#include <memory>
#include <utility>
#include <vector>

#include "quorvel/audio/timeline.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

namespace {

using quorvel_audio::timeline::Timeline;
using Token = std::weak_ptr<std::atomic<bool>>;

// Whether a job started under `token` may still deliver: the flag it was given is the one the
// track state holds now, and nobody raised it.
bool current(const tracks::TrackState& state, const Token& token) {
  const auto flag = token.lock();
  return flag && flag == state.peaks_cancel && !flag->load();
}

}  // namespace

tracks::Peaks Studio::track_peaks(std::size_t index) {
  const auto& lines = store.project.lines;
  if (index >= lines.size()) return nullptr;
  const quorvel_core::Take* take = lines[index].active();
  if (!take) return nullptr;
  std::string key = tracks::peaks_key(*take);
  if (const auto found = tracks.peaks.find(key); found != tracks.peaks.end()) {
    return found->second;
  }
  // The pending entry keeps a row drawn every frame from starting a second job.
  tracks.peaks.emplace(key, nullptr);
  Token token = tracks.peaks_cancel;
  run_job<Studio, std::vector<float>>(
      services.executor, shared_from_this(),
      [root = store.root, take = *take, token]() -> quorvel_core::Result<std::vector<float>> {
        auto timeline = Timeline::take(root, take);
        if (!timeline) return tl::unexpected(timeline.error());
        return timeline->peaks(0, timeline->frames, tracks::kPeakBuckets,
                               quorvel_audio::timeline::CancelToken(token));
      },
      [key = std::move(key), token](Studio& studio,
                                    quorvel_core::Result<std::vector<float>> result) {
        if (!current(studio.tracks, token)) return;
        const auto entry = studio.tracks.peaks.find(key);
        if (entry == studio.tracks.peaks.end() || entry->second) return;
        // A take that cannot be read draws flat rather than asking again every frame.
        entry->second = std::make_shared<const std::vector<float>>(result ? std::move(*result)
                                                                          : std::vector<float>{});
      });
  return nullptr;
}

tracks::Peaks Studio::editor_peaks() {
  if (!take_view.timeline) return nullptr;
  const auto& timeline = *take_view.timeline;
  const auto range =
      waveform::visible_range(timeline.frames, take_view.zoom, take_view.first_sample);
  const auto take = active_take();
  std::string key = take ? tracks::peaks_key(**take) : std::string();
  auto& cached = tracks.editor_peaks;
  if (cached && cached->key == key && cached->first == range.first && cached->end == range.end) {
    return cached->peaks;
  }
  // Until the new range arrives the old peaks would be drawn at the wrong places.
  cached = tracks::RangePeaks{key, range.first, range.end, nullptr};
  Token token = tracks.peaks_cancel;
  run_job<Studio, std::vector<float>>(
      services.executor, shared_from_this(),
      [timeline, range, token]() -> quorvel_core::Result<std::vector<float>> {
        return timeline.peaks(range.first, range.end, tracks::kPeakBuckets,
                              quorvel_audio::timeline::CancelToken(token));
      },
      [key = std::move(key), range, token](Studio& studio,
                                           quorvel_core::Result<std::vector<float>> result) {
        if (!current(studio.tracks, token)) return;
        auto& now = studio.tracks.editor_peaks;
        // A result for a range no longer shown never replaces the peaks of the newer one.
        if (!now || now->key != key || now->first != range.first || now->end != range.end) return;
        now->peaks = std::make_shared<const std::vector<float>>(result ? std::move(*result)
                                                                       : std::vector<float>{});
      });
  return nullptr;
}

tracks::LiveLevels Studio::live_levels() const {
  tracks::LiveLevels live;
  if (!recording || !recording->capture) return live;
  const auto& capture = *recording->capture;
  if (capture.meter) {
    live.captured = capture.meter->frames.load();
    live.paused = capture.meter->halted.load();
  }
  live.segment_start = capture.segment_start;
  live.sample_rate = capture.format.sample_rate;
  live.levels.assign(recorder.history.begin(), recorder.history.end());
  live.latest = recorder.level;
  live.clip = recorder.clipped;
  return live;
}

uint64_t Studio::recording_ms() const {
  return tracks::recording_ms(live_levels());
}

}  // namespace quorvel_gui
