#pragma once

#include <filesystem>
#include <functional>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/publish.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio::export_::stages {

// Hands out the audio of frames [start, end) of a whole, one block at a time.
using BlockSource = std::function<Result<Clip>(uint64_t start, uint64_t end)>;

// Writes `frames` frames in `format` into a staged WAV file for `target`, reading them from
// `source` in blocks of 131072 frames with `progress` before each; refuses audio too long for a
// WAV file before anything is written.
Result<Staged> stage_wav(const std::filesystem::path& target, const quorvel_core::Format& format,
                         uint64_t frames, const BlockSource& source, Progress& progress);

}  // namespace quorvel_audio::export_::stages
