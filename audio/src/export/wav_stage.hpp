#pragma once

#include <filesystem>
#include <functional>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/publish.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio::export_::stages {

// Hands out the audio of frames [start, end) of a whole, one block at a time; the block is the
// source's own and need only last until the next call.
using BlockSource = std::function<Result<const Clip*>(uint64_t start, uint64_t end)>;

// Writes `frames` frames in `format` into a staged WAV file for `target`, reading them from
// `source` in blocks of 131072 frames with `progress` before each; refuses audio too long for a
// WAV file before anything is written.
Result<Staged> stage_wav(const std::filesystem::path& target, const quorvel_core::Format& format,
                         uint64_t frames, const BlockSource& source, Progress& progress);

// The blocks `stage_wav` reads for `frames` frames, as progress steps.
uint64_t wav_blocks(uint64_t frames);

// A WAV file and the JSON document beside it (a transcript, a cue sheet), published together.
struct WavWithSheet {
  std::filesystem::path wav;
  std::filesystem::path sheet;
};

// Refuses either target when it may not be written, before any work is done.
quorvel_core::Status check_targets(const std::filesystem::path& root, const WavWithSheet& targets,
                                   bool overwrite);

// Stages the WAV file as `stage_wav` does and reports the closing step, so a caller can still
// refuse before anything is published; then stages the document `sheet` makes and publishes both.
using SheetSource = std::function<Result<quorvel_core::json::Value>()>;
quorvel_core::Status publish_wav_with_sheet(const std::filesystem::path& root,
                                            const WavWithSheet& targets,
                                            const quorvel_core::Format& format, uint64_t frames,
                                            const BlockSource& source, Progress& progress,
                                            const SheetSource& sheet, bool overwrite);

}  // namespace quorvel_audio::export_::stages
