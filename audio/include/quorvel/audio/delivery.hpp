#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio::export_::layout {

// One file of a recorded line inside the delivery folder.
struct Destination {
  std::string relative;  // inside the delivery folder, "/"-separated
  std::filesystem::path path;
  std::string extension;  // "wav" or "mp3"
};

// A recorded line with its active take (both borrowed from the project) and its files.
struct Entry {
  const quorvel_core::Line* line = nullptr;
  const quorvel_core::Take* take = nullptr;
  std::vector<Destination> destinations;
};

// Where every file of a delivery goes, decided before anything is rendered.
struct Layout {
  std::vector<Entry> entries;                    // lines with an active take, in the given order
  std::vector<std::filesystem::path> manifests;  // manifest.json, then manifest.csv, when enabled
  uint64_t skipped = 0;                          // lines without an active take

  // Validates the settings, then places every file; refuses names that clash or would leave the
  // delivery folder. Nothing is created.
  static Result<Layout> create(const std::vector<const quorvel_core::Line*>& lines,
                               const Settings& settings, const std::filesystem::path& folder);
};

// What stands at `path`, links not followed: `not_found` when nothing does, an error only when
// the entry cannot be looked at.
Result<std::filesystem::file_status> entry_status(const std::filesystem::path& path);

// The paged JSON plan shown before an export starts: `offset` is the index of the first file
// shown, `limit` the files a page (1 to 500).
Result<quorvel_core::json::Value> plan_export(const std::filesystem::path& root,
                                              const std::vector<const quorvel_core::Line*>& lines,
                                              const Settings& settings,
                                              const std::filesystem::path& folder, uint64_t offset,
                                              uint64_t limit);

}  // namespace quorvel_audio::export_::layout

namespace quorvel_audio::program {

// The file stem of a chapter sequence.
std::string chapter_stem(const std::optional<std::string>& title);

}  // namespace quorvel_audio::program
