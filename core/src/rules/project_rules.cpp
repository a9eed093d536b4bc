#include <algorithm>

#include "quorvel/core/clock.hpp"
#include "quorvel/core/fold.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/rules.hpp"

namespace quorvel_core {

namespace {

// The suggested-line search runs only for poor, complete readings of a usual length.
constexpr uint8_t good_match = 75;
constexpr size_t fewest_heard = 3;
constexpr size_t most_heard = 256;
// A candidate's word count within this share (in percent) of the heard count.
constexpr uint64_t count_share = 80;
// A suggestion must score this well, this much above the take's own line and this much above
// the runner-up.
constexpr unsigned best_needed = 85;
constexpr unsigned lead_over_own = 25;
constexpr unsigned lead_over_second = 10;

bool close_in_length(uint64_t words, uint64_t heard) {
  const uint64_t smaller = std::min(words, heard);
  const uint64_t larger = std::max(words, heard);
  return smaller * 100 >= larger * count_share;
}

}  // namespace

Project Project::create(std::string name) {
  json::Value object = json::Value::object();
  object["name"] = name;
  object["schema_version"] = 1;
  object["created_at"] = now();
  object["lines"] = json::Value::array();
  // Reading the object gives every other field the default a file without it would get.
  if (auto read = json::from_value<Project>(object)) return std::move(*read);
  Project project;
  project.name = std::move(name);
  project.extra["created_at"] = std::move(object["created_at"]);
  return project;
}

Result<const Line*> Project::line(std::string_view id) const {
  for (const Line& candidate : lines) {
    if (candidate.id == id) return &candidate;
  }
  return fail("Unknown line " + std::string(id));
}

Result<Line*> Project::edit(std::string_view id) {
  for (Line& candidate : lines) {
    if (candidate.id == id) return &candidate;
  }
  return fail("Unknown line " + std::string(id));
}

std::optional<transcript::ReadCheck> Project::check_read(std::string_view id) const {
  auto found = line(id);
  if (!found) return std::nullopt;
  const Take* take = (*found)->active();
  if (!take) return std::nullopt;
  return check_take(**found, *take);
}

std::optional<transcript::ReadCheck> Project::check_take(const Line& of, const Take& take) const {
  if (of.episode_id() || !take.transcript) return std::nullopt;
  const transcript::Transcript& heard = *take.transcript;
  transcript::ReadCheck check = transcript::compare(of.text, heard);
  const size_t heard_count = heard.words.size();
  if (check.match_percent >= good_match || check.partial || heard_count < fewest_heard ||
      heard_count > most_heard) {
    return check;
  }

  unsigned best = 0;
  unsigned second = 0;
  const Line* best_line = nullptr;
  for (const Line& candidate : lines) {
    if (candidate.id == of.id || candidate.archived || candidate.episode_id()) continue;
    if (!close_in_length(transcript::words(candidate.text).size(), heard_count)) continue;
    const unsigned score = transcript::compare(candidate.text, heard).match_percent;
    if (score > best) {
      second = best;
      best = score;
      best_line = &candidate;
    } else {
      second = std::max(second, score);
    }
  }
  if (best_line && best >= best_needed && best >= check.match_percent + lead_over_own &&
      best >= second + lead_over_second) {
    check.suggested_line = best_line->id;
  }
  return check;
}

}  // namespace quorvel_core
