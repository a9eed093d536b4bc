#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_core::episode {

// One stretch of speech by one host, computed from the hosts' transcripts; never stored.
struct Turn {
  uint32_t host = 0;        // 0 or 1, the index into the episode's hosts and tracks
  uint64_t start_ms = 0;    // start of the first word, from the start of that host's take
  uint64_t end_ms = 0;      // end of the word that joined last
  uint64_t first_word = 0;  // words of the host's transcript, counted from 1, both included
  uint64_t last_word = 0;
  std::string text;  // the words joined by single spaces

  bool operator==(const Turn&) const = default;
};

// {"host", "start_ms", "end_ms", "first_word", "last_word", "text"} in that order.
json::Value to_json(const Turn& turn);
// An array of turn objects.
json::Value to_json(const std::vector<Turn>& turns);

}  // namespace quorvel_core::episode
