#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/leftovers.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_core {

// A file move carried by a commit: both paths are project-relative ("/"-separated).
struct Move {
  std::string source;
  std::string destination;

  bool operator==(const Move&) const = default;
};

// Whether a name in the project folder is a temporary file of a `project.json` (or one-time
// backup) write, which a writer killed mid-write leaves behind.
bool project_temporary(std::string_view name);
// Whether a name in `.quorvel` is a temporary file of the record a commit keeps of its moves.
bool journal_temporary(std::string_view name);

// Whether a file name is that of an imported clip: "clip-" + six letters or digits + ".wav".
bool imported_clip_name(std::string_view name);

// Imported clips (takes/<line>/imports/clip-*.wav) that neither `project`, nor `saved` (the text
// of project.json), nor any edit history names, and that no live import holds: what an import
// killed before its commit leaves. With `remove` they are deleted. Gives what was found.
Leftovers stray_clips(const std::filesystem::path& root, const Project& project,
                      std::string_view saved, bool remove);

// The open project folder: the record in memory and `project.json` exactly as this store last
// read or wrote it. Only `commit` writes `project.json`; it refuses when another program saved
// since, so two programs on one folder never overwrite each other's work.
struct Store {
  std::filesystem::path root;  // canonical (absolute, links resolved)
  Project project;
  std::string bytes;  // empty for a store made by `init` until its first commit

  // Opens an existing project: reads, normalises in memory and validates. Writes nothing.
  static Result<Store> open(const std::filesystem::path& folder);
  // Creates the folder and its standard subfolders and saves `project` as a new project; refuses
  // with "Project already exists" when the folder holds one.
  static Result<Store> init(const std::filesystem::path& folder, Project project);

  // True when `project.json` on disk differs from `bytes` or cannot be read.
  bool changed() const;

  // Validates and saves under the project lock, applying `moves` first. On failure the moves
  // are undone and `updated_at` restored; the caller's other changes to `project` stay. A move
  // that cannot be put back is named in the error, each of them, before the original cause.
  // Moves keep their old names until project.json is written, so a commit killed at any instant
  // leaves a project.json that names only existing files; the next commit finishes or takes back
  // what the killed one left (from a record in `.quorvel/commit.json`).
  Status commit(const std::vector<Move>& moves = {});

  // Trashes, restores or selects a take ("trash", "restore", "select") and saves.
  Status manage(std::string_view line_id, std::string_view take_id, std::string_view action);

  // Moves the active take of one line to another line under a new id and saves; returns the new
  // take id. On failure the record is as it was before the call.
  Result<std::string> move_take(std::string_view from_line, std::string_view take_id,
                                std::string_view to_line);

  // Refuses an export file that would land in the project's own folders (anything outside the
  // project and anything under `exports/` is fine), then creates its folder.
  Status check_output(const std::filesystem::path& output) const;

  // The pretty-printed text of `project.json`.
  static std::string encode(const Project& project);

  // Applies `moves` in order under `root`, then writes `encoded` to `project.json` and removes
  // the moves' old names. Every move that succeeded is appended to `completed` as (source,
  // destination) absolute paths, so a caller can undo them.
  static Status apply_moves(
      const std::filesystem::path& root, const std::vector<Move>& moves, std::string_view encoded,
      std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& completed);
};

}  // namespace quorvel_core
