/*
 * Creates and updates two-host episodes in a project, and merges what both hosts said into one
 * list of turns. An episode is tied to two lines of the project through `tracks`, and index 0 or 1
 * means the same host in `hosts`, `tracks` and a turn's `host`. The title and host names are
 * copied into those lines, so both places have to change together. For the transcript, words from
 * each line's active take are converted to milliseconds, sorted by start and folded into turns.
 */
#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "names.hpp"
#include "quorvel/core/episodes.hpp"
#include "quorvel/core/rules.hpp"

namespace quorvel_core {

namespace {

// A host's words join one turn while the pause before the next word stays within this, and
// while the turn's text is no longer than `turn_text_limit` bytes before the word joins.
constexpr uint64_t turn_pause_ms = 1200;
constexpr size_t turn_text_limit = 249;

// A new episode's id, "ep_" and the first free number; its track lines must not clash with any
// line id or file stem in any letter case.
std::string free_episode_id(const Project& project) {
  // Every candidate starts with "ep_", so only such names can clash; the rest of a large
  // project's lines need not be copied.
  const auto candidate_like = [](std::string_view name) {
    // A bare "ep_" is left out because every candidate has a number after the prefix.
    return name.size() > 3 && rules::ascii_lower(name.substr(0, 3)) == "ep_";
  };
  std::unordered_set<std::string> episodes;
  for (const episode::Episode& episode : project.episodes) {
    if (candidate_like(episode.id)) episodes.insert(rules::ascii_lower(episode.id));
  }
  std::unordered_set<std::string> names;
  for (const Line& line : project.lines) {
    if (candidate_like(line.id)) names.insert(rules::ascii_lower(line.id));
    if (line.file_stem && candidate_like(*line.file_stem)) {
      names.insert(rules::ascii_lower(*line.file_stem));
    }
  }
  // Counting starts at 1 on each call, so gaps in the numbering are filled. Both track names must
  // be free as well, since `create_episode` turns them into line ids.
  for (uint64_t n = 1;; ++n) {
    const std::string id = rules::numbered("ep_", n);
    if (!episodes.contains(id) && !names.contains(id + "_a") && !names.contains(id + "_b")) {
      return id;
    }
  }
}

// Multiplies before dividing and rounds down: 66150 samples at 44100 give 1500 ms. The product is
// capped at 64 bits before the division, so huge positions end at the maximum divided by the rate.
// `rate` must not be 0.
uint64_t to_ms(uint64_t sample, uint32_t rate) {
  const unsigned __int128 product = static_cast<unsigned __int128>(sample) * 1000;
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  const uint64_t saturated = product > most ? most : static_cast<uint64_t>(product);
  return saturated / rate;
}

// `text` points into the project's transcript, so these entries must not outlive it or a change to
// its words. `number` counts from 1 separately for each host.
struct HeardWord {
  uint64_t start_ms;
  uint64_t end_ms;
  uint32_t host;
  uint64_t number;
  const std::string* text;
};

}  // namespace

Result<episode::Episode> Project::create_episode(std::string title,
                                                 std::array<std::string, 2> hosts,
                                                 std::string outline, std::string notes) {
  episode::Episode made;
  made.id = free_episode_id(*this);
  made.title = std::move(title);
  made.hosts = std::move(hosts);
  made.tracks = {made.id + "_a", made.id + "_b"};
  made.outline = std::move(outline);
  made.notes = std::move(notes);
  // Checked before anything is added, so a refused episode leaves the project as it was.
  if (auto valid = made.check(); !valid) return tl::unexpected(std::move(valid.error()));

  for (size_t host = 0; host < 2; ++host) {
    Line track;
    track.id = made.tracks[host];
    track.text = made.title;
    track.character = made.hosts[host];
    track.status = "unrecorded";
    // `Line::episode_id` reads this key; with it set, `changed` reports false and takes get no
    // text hashes when the line is revised.
    track.extra["podcast_episode"] = made.id;
    lines.push_back(std::move(track));
  }
  episodes.push_back(made);
  return made;
}

Status Project::update_episode(const episode::Episode& changed) {
  if (auto valid = changed.check(); !valid) return valid;
  auto stored = episode(changed.id);
  if (!stored) return fail(std::move(stored.error()));
  if ((*stored)->tracks != changed.tracks) return fail("Episode track IDs are permanent");
  for (size_t host = 0; host < 2; ++host) {
    auto track = edit(changed.tracks[host]);
    if (!track) return fail(std::move(track.error()));
    (*track)->text = changed.title;
    (*track)->character = changed.hosts[host];
  }
  // Searched again because `episode` hands out a pointer to const, which cannot be assigned
  // through.
  auto place = std::find_if(episodes.begin(), episodes.end(),
                            [&](const episode::Episode& e) { return e.id == changed.id; });
  if (place == episodes.end()) return fail("Missing episode");
  *place = changed;
  return {};
}

// The pointer leads into `episodes` and may dangle once an episode is added or removed.
Result<const episode::Episode*> Project::episode(std::string_view id) const {
  for (const episode::Episode& candidate : episodes) {
    if (candidate.id == id) return &candidate;
  }
  return fail("Choose an episode");
}

Result<std::vector<episode::Turn>> episode::Episode::transcript(const Project& project) const {
  std::vector<HeardWord> heard;
  for (uint32_t host = 0; host < 2; ++host) {
    auto line = project.line(tracks[host]);
    if (!line) return tl::unexpected(std::move(line.error()));
    const Take* take = (*line)->active();
    // A host without a usable take or transcript is skipped, so the result can hold one host
    // alone; a missing line is an error.
    if (!take || !take->transcript) continue;
    // A take without a rate cannot place its words in time (a valid project has none).
    const uint32_t rate = take->format.sample_rate;
    if (rate == 0) continue;
    uint64_t number = 0;
    for (const transcript::Word& word : take->transcript->words) {
      heard.push_back({to_ms(word.start_sample, rate), to_ms(word.end_sample, rate), host, ++number,
                       &word.text});
    }
  }
  // Words that start in the same millisecond keep their order of insertion: host 0 first, and each
  // host's own words in sequence.
  std::stable_sort(heard.begin(), heard.end(),
                   [](const HeardWord& a, const HeardWord& b) { return a.start_ms < b.start_ms; });

  std::vector<Turn> turns;
  for (const HeardWord& word : heard) {
    if (!turns.empty()) {
      Turn& last = turns.back();
      // After a turn ending at 5000, a word at 6200 is near and one at 6201 is not. The first test
      // keeps the addition from wrapping round.
      const bool near = last.end_ms >= std::numeric_limits<uint64_t>::max() - turn_pause_ms ||
                        word.start_ms <= last.end_ms + turn_pause_ms;
      // Only the latest turn can grow, so a word from the other host splits a speech in two. The
      // length is tested before joining: at 249 bytes a turn still takes a word, at 250 it does
      // not.
      if (last.host == word.host && near && last.text.size() <= turn_text_limit) {
        last.last_word = word.number;
        last.end_ms = word.end_ms;
        last.text += ' ';
        last.text += *word.text;
        continue;
      }
    }
    turns.push_back({word.host, word.start_ms, word.end_ms, word.number, word.number, *word.text});
  }
  return turns;
}

json::Value episode::to_json(const Turn& turn) {
  json::Value object = json::Value::object();
  object["host"] = turn.host;
  object["start_ms"] = turn.start_ms;
  object["end_ms"] = turn.end_ms;
  object["first_word"] = turn.first_word;
  object["last_word"] = turn.last_word;
  object["text"] = turn.text;
  return object;
}

json::Value episode::to_json(const std::vector<Turn>& turns) {
  json::Value list = json::Value::array();
  for (const Turn& turn : turns) list.push_back(to_json(turn));
  return list;
}

}  // namespace quorvel_core
