/*
 * Mixes an episode down to one WAV and a JSON sheet of its turns, published together. The mix is
 * read twice: first to find its peak, then, scaled if needed, to write it. Target names, existing
 * files and the WAV size limit are checked before the first pass, so a doomed export fails without
 * reading the mix through.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/export.hpp"
#include "quorvel/audio/publish.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/episodes.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"
#include "stages.hpp"
#include "wav_stage.hpp"

namespace quorvel_audio::program {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::json::Value;
using timeline::Timeline;

namespace {

// Finds the largest absolute sample, block by block, so the whole mix need not be in memory. An
// empty mix gives 0. A NaN sample leaves the peak as it was, since std::max keeps its first
// argument when the comparison is false. A failing progress step ends the pass with its error.
Result<float> mix_peak(const Timeline& mix, export_::Progress& progress) {
  float peak = 0.0f;
  auto reader = mix.reader();
  for (uint64_t d = 0; d < mix.frames;) {
    const uint64_t end = std::min(mix.frames, d + timeline::kBlockFrames);
    if (auto ok = progress.step(); !ok) return fail(std::move(ok.error()));
    auto block = reader.read(d, end);
    if (!block) return fail(std::move(block.error()));
    for (const float sample : (*block)->samples) peak = std::max(peak, std::fabs(sample));
    d = end;
  }
  return peak;
}

}  // namespace

Result<Value> export_episode(const quorvel_core::Store& store,
                             const quorvel_core::episode::Episode& episode, std::string_view name,
                             const fs::path& folder, bool overwrite,
                             const export_::ProgressCallback& progress) {
  // The name becomes two file names in the delivery folder.
  if (!quorvel_core::legal(name, true)) return fail("Choose a safe episode filename");
  const export_::stages::WavWithSheet targets{folder / (std::string(name) + "_mix.wav"),
                                              folder / (std::string(name) + "_transcript.json")};
  if (auto ok = export_::stages::check_targets(store.root, targets, overwrite); !ok) {
    return fail(std::move(ok.error()));
  }

  auto mix = Timeline::episode(store, episode);
  if (!mix) return fail(std::move(mix.error()));
  if (auto checked = mix->format.check(); !checked) return fail(std::move(checked.error()));
  if (mix->frames > wav_frame_limit(mix->format.channels, mix->format.bit_depth)) {
    return fail(kWavSizeLimitMessage);
  }
  export_::Progress steps;
  steps.report = progress;
  // Twice the block count, for the peak pass and the writing pass, which share this one progress
  // counter.
  steps.total = 2 * export_::stages::wav_blocks(mix->frames);
  auto peak = mix_peak(*mix, steps);
  if (!peak) return fail(std::move(peak.error()));
  // Two loud hosts can sum past full scale: the whole mix is scaled down rather than clipped.
  const float scale = *peak > 1.0f ? 1.0f / *peak : 1.0f;
  const Timeline levelled = Timeline::window(*mix, 0, mix->frames, false, scale);
  auto reader = levelled.reader();
  auto published = export_::stages::publish_wav_with_sheet(
      store.root, targets, levelled.format, levelled.frames,
      [&](uint64_t start, uint64_t end) { return reader.read(start, end); }, steps,
      [&]() -> Result<Value> {
        auto turns = episode.transcript(store.project);
        if (!turns) return fail(std::move(turns.error()));
        Value document = Value::object();
        document["episode"] = quorvel_core::json::to_value(episode);
        document["turns"] = quorvel_core::episode::to_json(*turns);
        return document;
      },
      overwrite);
  if (!published) return fail(std::move(published.error()));

  Value result = Value::object();
  result["path"] = targets.wav.string();
  result["transcript"] = targets.sheet.string();
  // Widened to 128 bits so that multiplying by 1000 cannot overflow, then rounded down: 72000
  // frames at 48000 Hz give 1500 ms.
  result["duration_ms"] = static_cast<uint64_t>(static_cast<unsigned __int128>(mix->frames) * 1000 /
                                                mix->format.sample_rate);
  return result;
}

}  // namespace quorvel_audio::program
