#include <sys/stat.h>

#include <string>
#include <vector>

#include "quorvel/core/paths.hpp"
#include "quorvel/core/tool_ops.hpp"

namespace quorvel_core {

namespace {

// A stored path under `from/` gets `to` in place of that first part; any other path stays.
void carry(std::string& path, const std::string& from, const std::string& to) {
  if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
      path[from.size()] == '/')
    path.replace(0, from.size(), to);
}

}  // namespace

Status rename(Store& store, std::string_view old_id, std::string_view new_id) {
  Project& project = store.project;
  auto line = project.edit(old_id);
  if (!line) return tl::unexpected(std::move(line.error()));
  const std::string old_name(old_id);
  const std::string new_name(new_id);
  (*line)->id = new_name;

  for (episode::Episode& episode : project.episodes)
    for (std::string& track : episode.tracks)
      if (track == old_name) track = new_name;

  std::vector<Move> moves;
  for (const char* folder : {"takes", "backups", "trash"}) {
    const std::string from = std::string(folder) + "/" + old_name;
    const std::string to = std::string(folder) + "/" + new_name;
    auto resolved = local(store.root, from);
    if (!resolved) return tl::unexpected(std::move(resolved.error()));
    struct stat info {};
    // The same id again moves nothing: the folder is already where it belongs.
    if (from != to && ::lstat(resolved->c_str(), &info) == 0) moves.push_back({from, to});

    for (Line& each : project.lines) {
      if (each.variant_of == old_name) each.variant_of = new_name;
      for (Take& take : each.takes) {
        carry(take.file, from, to);
        for (Piece& piece : take.edits) carry(piece.source, from, to);
      }
    }
  }
  return store.commit(moves);
}

}  // namespace quorvel_core
