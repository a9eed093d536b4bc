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

  // -- search --
};

namespace episode {

struct Episode {
  std::string id;
  std::string title;
  std::array<std::string, 2> hosts;
  std::array<std::string, 2> tracks;
  std::string outline;
  std::string notes;

  bool operator==(const Episode&) const = default;

  // -- episodes --
};

}  // namespace episode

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

  // -- episodes --

  // -- search --

  // -- script --
};

}  // namespace quorvel_core
