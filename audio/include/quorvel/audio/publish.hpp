#pragma once

#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

#include "quorvel/audio/encoder.hpp"
#include "quorvel/core/error.hpp"

namespace quorvel_audio::export_ {

// A file written completely into a hidden temporary file beside its target, waiting to be
// published; dropping it unpublished removes the temporary file. Audio files come from the
// encoder in the same form.
using Staged = encoder::Finished;

// Writes `bytes` (manifests, cue sheets, transcripts) into a new temporary file in the target's
// folder and syncs it to disk.
Result<Staged> stage(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quorvel_audio::export_

namespace quorvel_audio::export_::publish {

// Checks one target before publishing: an allowed export path, not a link, and either new or,
// with `overwrite`, an existing regular file.
Status check_target(const std::filesystem::path& root, const std::filesystem::path& target,
                    bool overwrite);

// Removes what killed exports left in `folders` (staging files no export holds, set-aside
// copies of replaced files) under `.quorvel/export.lock`.
Status sweep(const std::filesystem::path& root, const std::set<std::filesystem::path>& folders);

// Moves every staged file onto its target under `.quorvel/export.lock`, keeping replaced files
// aside until all are in place; when one move fails, everything is put back.
Status publish(const std::filesystem::path& root, std::vector<Staged> staged, bool overwrite);

}  // namespace quorvel_audio::export_::publish
