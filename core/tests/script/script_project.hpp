/*
 * Builds the in-memory projects, lines and import options that script tests start from, and
 * reduces a project to id lists that are easy to compare. sample_project combines the smaller
 * builders into one project with recorded, unrecorded and podcast lines. Times and file names are
 * fixed, so repeated calls build the same data.
 */
#pragma once

#include <string>
#include <vector>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/script.hpp"

namespace quorvel_core::testing {

inline Line make_line(std::string id, std::string text) {
  Line line;
  line.id = std::move(id);
  line.text = std::move(text);
  return line;
}

inline script::ImportOptions options(std::string mode, bool sanitize = false,
                                     bool archive_missing = false) {
  script::ImportOptions options;
  options.mode = std::move(mode);
  options.sanitize = sanitize;
  options.archive_missing = archive_missing;
  return options;
}

// Stores the hash of the given text, which ties the take to the wording it was recorded from. Pass
// the line's current text for a matching take, or another text for one whose script has changed
// since.
inline Take recorded_take(const std::string& line_id, const std::string& take_id,
                          const std::string& text, uint64_t duration_ms = 1500) {
  Take take;
  take.id = take_id;
  take.file = "takes/" + line_id + "/" + take_id + "_20240101T000000000Z.wav";
  take.recorded_at = "2024-01-01T00:00:00Z";
  take.duration_ms = duration_ms;
  take.text_sha256 = hash(text);
  return take;
}

// Lines a (approved, one take), b (no takes), c (recorded, one take), then the two track lines
// of a podcast episode.
inline Project sample_project() {
  Project project = Project::create("Demo");
  Line a = make_line("a", "Old A");
  a.chapter = "c1";
  a.character = "Ada";
  a.takes.push_back(recorded_take("a", "t001", "Old A"));
  a.active_take_id = "t001";
  a.status = "approved";
  Line b = make_line("b", "Old B");
  Line c = make_line("c", "Old C");
  // Take ids repeat between lines: a and c both own a t001, told apart by the line id in the file
  // path.
  c.takes.push_back(recorded_take("c", "t001", "Old C"));
  c.active_take_id = "t001";
  c.status = "recorded";
  Line host_one = make_line("pod_h1", "Host one");
  host_one.extra["podcast_episode"] = "ep_001";
  Line host_two = make_line("pod_h2", "Host two");
  host_two.extra["podcast_episode"] = "ep_001";
  // Copies the lines, so changes to the local variables after this point would not reach the
  // project.
  project.lines = {a, b, c, host_one, host_two};
  episode::Episode episode;
  episode.id = "ep_001";
  episode.title = "Pilot";
  episode.hosts = {"Ann", "Ben"};
  // The link runs both ways: these ids must match the host lines, whose podcast_episode entry
  // names this episode.
  episode.tracks = {"pod_h1", "pod_h2"};
  project.episodes.push_back(episode);
  return project;
}

inline std::vector<std::string> ids(const Project& project) {
  std::vector<std::string> out;
  for (const Line& line : project.lines) out.push_back(line.id);
  return out;
}

// Keeps project order, so a test can compare the whole list at once.
inline std::vector<std::string> archived_ids(const Project& project) {
  std::vector<std::string> out;
  for (const Line& line : project.lines)
    if (line.archived) out.push_back(line.id);
  return out;
}

}  // namespace quorvel_core::testing
