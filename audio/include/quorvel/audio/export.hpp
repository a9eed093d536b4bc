#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::export_ {

// How an export runs besides what it exports.
struct Job {
  // Called with (blocks done, blocks total) before blocks of audio are read, and once more with
  // (total, total) when every file is written and before anything is published. An error from it
  // (a cancelled or outdated job) ends the export with that error and nothing is published. It
  // is only ever called on the caller's thread, one call at a time.
  ProgressCallback progress;
  // Lines rendered at once, each on a worker thread of its own; 0 uses every processor core and 1
  // renders on the caller's thread with a call of `progress` before every block.
  unsigned jobs = 0;
  // Called on the caller's thread with (lines finished, lines to render) as lines finish.
  std::function<void(uint64_t done, uint64_t total)> lines;
};

// Renders the recorded lines among `lines`, in order, into `folder` (an existing folder), writes
// the manifests and publishes every file together; with `overwrite` off an existing file is
// refused before any audio is read. The result object is the export's report.
Result<quorvel_core::json::Value> export_with_policy(
    const quorvel_core::Store& store, const std::vector<const quorvel_core::Line*>& lines,
    const Settings& settings, const std::filesystem::path& folder, bool overwrite,
    const Job& job = {});

}  // namespace quorvel_audio::export_

namespace quorvel_audio::program {

using quorvel_core::Result;

// Gaps between the lines of a sequence are at most this long.
inline constexpr uint32_t kMaxGapMs = 10000;

// One WAV file "{name}.wav" of the recorded lines' takes in the given order with `gap_ms` of
// silence between them, in the project's audio format, and its cue sheet "{name}.json".
Result<quorvel_core::json::Value> export_sequence(
    const quorvel_core::Store& store, const std::vector<const quorvel_core::Line*>& lines,
    std::string_view name, uint32_t gap_ms, const std::filesystem::path& folder, bool overwrite,
    const export_::ProgressCallback& progress = {});

// The mix of an episode's two host tracks "{name}_mix.wav", scaled down as a whole when it would
// pass full scale, and the conversation's transcript "{name}_transcript.json".
Result<quorvel_core::json::Value> export_episode(const quorvel_core::Store& store,
                                                 const quorvel_core::episode::Episode& episode,
                                                 std::string_view name,
                                                 const std::filesystem::path& folder,
                                                 bool overwrite,
                                                 const export_::ProgressCallback& progress = {});

}  // namespace quorvel_audio::program
