#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_core {

// The default locale of a project.
std::string locale();
// The status of a line that has no take yet.
std::string initial();

struct Format {
  uint32_t sample_rate = 48000;
  uint16_t channels = 1;
  uint16_t bit_depth = 24;

  bool operator==(const Format&) const = default;

  // -- rules --
  // 44100, 48000 or 96000 Hz, 1 or 2 channels, 16, 24 or 32 bits; else "Unsupported audio
  // settings".
  Status check() const;
};

struct Piece {
  bool muted = false;
  std::string source;
  uint64_t start_sample = 0;
  uint64_t end_sample = 0;

  bool operator==(const Piece&) const = default;
};

struct Take {
  std::string id;
  std::string file;
  std::string recorded_at;
  uint64_t duration_ms = 0;
  Format format;
  double peak_dbfs = 0.0;
  bool clipped = false;
  std::string text_sha256;
  bool trashed = false;
  std::string notes;
  uint64_t xruns = 0;
  std::vector<Piece> edits;
  std::optional<transcript::Transcript> transcript;
  std::optional<transcript::Transcript> original_transcript;
  json::Map extra;

  bool operator==(const Take&) const = default;

  // -- rules --
  // Milliseconds: the frames of the edit pieces at the take's rate, or `duration_ms` without
  // pieces. Saturates instead of overflowing; a rate of 0 falls back to `duration_ms`.
  uint64_t duration() const;
};

struct Line {
  std::string id;
  std::string text;
  std::optional<std::string> file_stem;
  std::optional<std::string> chapter;
  std::optional<std::string> scene;
  std::optional<std::string> character;
  std::optional<std::string> locale;
  std::optional<std::string> variant_of;
  std::vector<std::string> tags;
  std::string direction;
  std::string status = initial();
  bool archived = false;
  std::optional<std::string> active_take_id;
  std::vector<Take> takes;
  json::Map extra;

  bool operator==(const Line&) const = default;

  // -- rules --
  // The take named by `active_take_id`, unless it is missing or trashed.
  const Take* active() const;
  Take* active();
  // The active take, or "No take selected".
  Result<const Take*> selected() const;
  Result<Take*> selected();
  // Makes `take_id` active ("recorded"), or clears it ("unrecorded"). The id is not looked up.
  void select(std::optional<std::string> take_id);
  // The script text changed since the active take was recorded (never for a track line).
  bool changed() const;
  // Sets the text; an approved line whose active take was recorded for other words becomes
  // "needs_rerecord".
  void revise(std::string text);
  // Gives takes without a fingerprint the hash of `old_text`, then marks an approved line that
  // no longer matches its active take. Does nothing when the text did not change.
  void keep_take_hashes(const std::string& old_text);
  // "t" and one more than the highest numbered take, at least three digits: t001, t011, t1000.
  std::string next_take() const;
  // The podcast episode of a track line.
  std::optional<std::string> episode_id() const;
  // The active take's transcript held against the text; none for track lines or without one.
  std::optional<transcript::ReadCheck> read_check() const;
  // The listing form: the line's JSON object without "takes", plus "take_count",
  // "duration_ms", "file_stem" and "script_changed".
  json::Value summary() const;

  // -- search --
  // The navigator's key/value filter: "tag", "scene", "chapter", "character" and "status" compare
  // exactly; any other key reads the value as a search query. An empty value matches every line.
  bool matches(std::string_view key, std::string_view value) const;
};

struct Project;

namespace episode {

struct Turn;

struct Episode {
  std::string id;
  std::string title;
  std::array<std::string, 2> hosts;
  std::array<std::string, 2> tracks;
  std::string outline;
  std::string notes;

  bool operator==(const Episode&) const = default;

  // -- episodes --
  // The first broken rule of id, title, host names and tracks.
  Status check() const;
  // The heard words of both hosts' active takes as speaker turns, in conversation order.
  Result<std::vector<Turn>> transcript(const Project& project) const;
};

}  // namespace episode

namespace script {
struct ImportOptions;
struct Report;
}  // namespace script

struct Project {
  uint32_t schema_version = 1;
  std::string name;
  std::string locale = quorvel_core::locale();
  Format audio;
  json::Map export_defaults;
  std::vector<json::Value> chapters;
  std::vector<json::Value> characters;
  std::vector<Line> lines;
  std::vector<episode::Episode> episodes;
  json::Map extra;

  bool operator==(const Project&) const = default;

  // -- rules --
  // A new project named `name` (unchecked), every other field at its default, with
  // "created_at" set to now.
  static Project create(std::string name);
  // The first line with exactly this id, or "Unknown line {}".
  Result<const Line*> line(std::string_view id) const;
  Result<Line*> edit(std::string_view id);
  // The read check of the line's active take; none for an unknown line or one without a take.
  std::optional<transcript::ReadCheck> check_read(std::string_view id) const;
  // The read check of one take of `line`, suggesting another line when the take reads as one.
  std::optional<transcript::ReadCheck> check_take(const Line& line, const Take& take) const;
  // The first rule the project breaks, with the message the user sees.
  Status check() const;
  // Refuses a parent (`variant_of`) of one of `lines` that names no line ("Missing parent: {}"),
  // the line itself or one of its own variants ("Variant cycle: {}"). Writes that set a parent
  // ask this; opening does not, so a project saved with such a reference still opens.
  Status check_parents(const std::vector<const Line*>& lines) const;

  // -- episodes --
  // Adds an episode with the first free "ep_" id and its two track lines; returns a copy.
  Result<episode::Episode> create_episode(std::string title, std::array<std::string, 2> hosts,
                                          std::string outline, std::string notes);
  // Replaces the stored episode of the same id and renames its track lines; tracks are fixed.
  Status update_episode(const episode::Episode& changed);
  // The first episode with exactly this id, or "Choose an episode".
  Result<const episode::Episode*> episode(std::string_view id) const;

  // -- search --
  // Moves the line `id` right before, or with `after` right after, the line `target`.
  Status place_line(std::string_view id, std::string_view target, bool after);

  // -- script --
  // Merges line objects from `script::parse_script` into `lines` (see script.hpp). On error the
  // project is unchanged; saving is the caller's work.
  Result<script::Report> import(const std::vector<json::Value>& rows,
                                const script::ImportOptions& options);
  // The script as "csv", "json" or "md"/"markdown" text, podcast track lines left out.
  Result<std::string> script(std::string_view format) const;
};

}  // namespace quorvel_core
