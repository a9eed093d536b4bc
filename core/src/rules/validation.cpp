/*
 * Checks a whole project record and returns the first failure as a message, changing nothing.
 * `Project::check` tests the project's own fields, then the episodes, then the lines, which hand
 * their takes to `check_takes`. The two middle passes depend on each other: episodes prove that
 * each track names a line of that episode, and lines prove that each episode line is some
 * episode's track. Parent links are left to `check_parents`, which the caller runs with just the
 * lines it changed.
 */
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "names.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/rules.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_core {

namespace {

bool known_status(std::string_view status) {
  return status == "unrecorded" || status == "recorded" || status == "approved" ||
         status == "needs_rerecord";
}

Status check_episodes(const Project& project) {
  if (project.episodes.empty()) return {};
  // The first line of each id, as `Project::line` finds it; looking every track up by a scan
  // would make validation quadratic in projects with many episodes.
  std::unordered_map<std::string_view, const Line*> lines;
  lines.reserve(project.lines.size());
  for (const Line& line : project.lines) lines.try_emplace(line.id, &line);
  // These sets hold views into the project's own strings, which stay put because the project is
  // const here. Episode ids are compared exactly, while line and take ids are compared without
  // regard to ASCII case.
  std::unordered_set<std::string_view> ids;
  std::unordered_set<std::string_view> tracks;
  ids.reserve(project.episodes.size());
  tracks.reserve(project.episodes.size() * 2);
  for (const episode::Episode& episode : project.episodes) {
    if (auto valid = episode.check(); !valid) return valid;
    if (!ids.insert(episode.id).second) return fail("Duplicate episode");
    for (const std::string& track : episode.tracks) {
      // `tracks` spans all episodes, and `episode.check()` has already refused an episode naming
      // one line twice, so this catches a line shared by two episodes.
      if (!tracks.insert(track).second) return fail("Missing or duplicate podcast track " + track);
      auto line = lines.find(track);
      if (line == lines.end()) return fail("Unknown line " + track);
      // A line with no episode id fails here too, since an empty optional never equals a string.
      if (line->second->episode_id() != episode.id) {
        return fail("Missing or duplicate podcast track " + track);
      }
    }
  }
  return {};
}

// The range must hold at least one sample: 5 to 5 is refused, 5 to 6 passes.
bool valid_edit(const Piece& piece) {
  return piece.source.size() >= 6 && piece.source.starts_with("takes/") &&
         safe_relative(piece.source) && piece.start_sample < piece.end_sample;
}

// Take files are unique across the whole project, in any letter case.
Status check_takes(const Line& line, std::unordered_set<std::string>& files) {
  // Take ids need be unique only within their line, so this set is local, while `files` is shared
  // by the calls for all lines.
  std::unordered_set<std::string> ids;
  // The closing slash matters: without it, a take of line "a" could sit in "takes/ab/".
  const std::string kept = "takes/" + line.id + "/";
  const std::string thrown = "trash/" + line.id + "/";
  for (const Take& take : line.takes) {
    if (!legal(take.id, false) || !ids.insert(rules::ascii_lower(take.id)).second) {
      return fail("Invalid or duplicate take " + take.id);
    }
    const bool placed = take.file.starts_with(take.trashed ? thrown : kept);
    // The insert comes last, so a path enters `files` only after passing the other tests. The full
    // Unicode mapping is used because file names, unlike ids, may hold letters such as "É", which
    // must clash with "é".
    if (!placed || !safe_relative(take.file) || !files.insert(rules::lower(take.file)).second) {
      return fail("Invalid or duplicate take path " + take.file);
    }
    if (take.format.sample_rate == 0 || (take.format.channels != 1 && take.format.channels != 2)) {
      return fail("Invalid take format");
    }
    if (take.transcript) {
      if (auto valid = take.transcript->check(); !valid) return valid;
    }
    if (take.original_transcript) {
      if (auto valid = take.original_transcript->check(); !valid) return valid;
    }
    for (const Piece& piece : take.edits) {
      if (!valid_edit(piece)) return fail("Invalid edit source or range on " + line.id);
    }
  }
  return {};
}

Status check_lines(const Project& project) {
  std::unordered_set<std::string_view> tracks;
  tracks.reserve(project.episodes.size() * 2);
  for (const episode::Episode& episode : project.episodes) {
    tracks.insert(episode.tracks.begin(), episode.tracks.end());
  }
  // The lowered names are temporaries, so these sets own their strings; views would dangle.
  std::unordered_set<std::string> ids;
  std::unordered_set<std::string> files;
  ids.reserve(project.lines.size());
  files.reserve(project.lines.size() * 4);
  for (const Line& line : project.lines) {
    if (!legal(line.id, false) || !ids.insert(rules::ascii_lower(line.id)).second) {
      return fail("Illegal or duplicate ID '" + line.id + "'");
    }
    // `check_episodes` has already matched each track to its line's episode, so finding the id
    // among all tracks is enough here.
    if (line.episode_id() && !tracks.contains(line.id)) return fail("Orphan podcast track");
    const std::string& stem = line.file_stem ? *line.file_stem : line.id;
    if (!legal(stem, true)) return fail("Illegal file stem '" + stem + "'");
    if (unicode::blank(line.text)) return fail("Empty dialogue on " + line.id);
    if (!known_status(line.status)) return fail("Invalid status for " + line.id);
    if (auto valid = check_takes(line, files); !valid) return valid;

    const bool active = line.active() != nullptr;
    const bool untrashed =
        std::any_of(line.takes.begin(), line.takes.end(), [](const Take& t) { return !t.trashed; });
    // A line without an active take must have no `active_take_id` and nothing but trashed takes.
    // An id that names no usable take fails, and so does an untrashed take that nothing selects.
    if (!active && (line.active_take_id || untrashed)) {
      return fail("Invalid active take on " + line.id);
    }
    // "unrecorded" and "needs_rerecord" may stand without an active take; these two may not.
    if (!active && (line.status == "recorded" || line.status == "approved")) {
      return fail("Missing active take on " + line.id);
    }
  }
  return {};
}

}  // namespace

Status episode::Episode::check() const {
  if (!legal(id, false)) return fail("Invalid episode ID");
  if (unicode::blank(title)) return fail("Give the episode a title");
  if (unicode::blank(hosts[0]) || unicode::blank(hosts[1])) return fail("Name both hosts");
  if (tracks[0] == tracks[1]) return fail("Choose two separate tracks");
  return {};
}

// Follows `variant_of` upwards from each changed line. A changed line's direct parent must exist,
// but a missing parent further up just ends the chain, so old gaps do not block an unrelated edit.
Status Project::check_parents(const std::vector<const Line*>& changed) const {
  if (changed.empty()) return {};
  std::unordered_map<std::string_view, const Line*> by_id;
  by_id.reserve(lines.size());
  for (const Line& line : lines) by_id.try_emplace(line.id, &line);
  // Lines whose chain of parents is known to end without coming back, so long chains that many
  // changed lines share are walked once.
  std::unordered_set<std::string_view> ends;
  for (const Line* line : changed) {
    if (!line->variant_of) continue;
    if (!by_id.contains(*line->variant_of)) return fail("Missing parent: " + *line->variant_of);
    std::unordered_set<std::string_view> walked{line->id};
    std::vector<std::string_view> chain;
    const Line* at = line;
    bool ended = true;
    while (at->variant_of) {
      const auto parent = by_id.find(*at->variant_of);
      if (parent == by_id.end() || ends.contains(parent->first)) break;
      // This also catches a line that names itself, on the first step.
      if (parent->first == line->id) return fail("Variant cycle: " + line->id);
      // A loop further up that this line only leads into was there before; it is that loop's
      // lines' writes that are refused.
      if (!walked.insert(parent->first).second) {
        // Nothing from this walk may go into `ends`: a later changed line inside the loop would
        // then stop early and pass. With x to a to b to a, x passes, but a is refused if it
        // changed too.
        ended = false;
        break;
      }
      chain.push_back(parent->first);
      at = parent->second;
    }
    if (ended) {
      // After a to b to c, all three are recorded, so a later walk from b stops at its first step.
      ends.insert(line->id);
      ends.insert(chain.begin(), chain.end());
    }
  }
  return {};
}

Status Project::check() const {
  if (schema_version != 1) return fail("Unsupported schema. Upgrade Quorvel");
  if (auto valid = audio.check(); !valid) return valid;
  if (unicode::blank(name)) return fail("Empty project title");
  if (auto valid = check_episodes(*this); !valid) return valid;
  return check_lines(*this);
}

}  // namespace quorvel_core
