#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quorvel/audio/edit.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_audio::history {

using quorvel_core::Result;
using quorvel_core::Status;

// Snapshots kept in undo and redo together, and the encoded size above which the oldest go
// (while at least two remain).
inline constexpr size_t kMaxSnapshots = 40;
inline constexpr size_t kMaxEncodedBytes = 8388608;

// One state of a take that undo or redo can return to.
struct Snapshot {
  fragment::Edit edit;
  std::optional<quorvel_core::transcript::Transcript> original;  // restored with this state
  std::optional<std::string> approved_script;  // text hash of a line this state left approved

  bool operator==(const Snapshot&) const = default;
};

// A take's undo and redo steps, valid while `current` is the take's fingerprint. The newest
// entry of each list is at the back.
struct History {
  std::string current;
  std::deque<Snapshot> undo;
  std::deque<Snapshot> redo;

  bool operator==(const History&) const = default;
};

// A change to the active take of a line, saved with its history.
struct Change {
  // A new edit; clears the redo steps.
  struct Edit {
    fragment::Edit edit;
  };
  struct Undo {};
  struct Redo {};
  // New words for the take, without an undo step.
  struct Transcript {
    quorvel_core::transcript::Transcript transcript;
  };

  std::variant<Edit, Undo, Redo, Transcript> kind;

  // Applies the change to the line's active take, saves the take's history under the history
  // lock and commits the project. On failure the project in memory, project.json and the
  // history file are as they were.
  Status save(quorvel_core::Store& store, std::string_view line_id) const;
};

// Applies the change to the line (a copy the caller keeps or drops) and moves `history` along.
Status apply_change(History& history, quorvel_core::Line& line, const Change& change);

// The compact history file, the oldest steps dropped until it fits the caps.
Result<std::string> encode_history(const History& history);
// Reads a history file; anything that does not read as one is an error.
Result<History> decode_history(std::string_view text);

// SHA-256 hex of what makes the take's audio and words: a history is valid only for this value.
std::string take_fingerprint(const quorvel_core::Take& take);
// The history file's name (without ".json") for a take of a line.
std::string history_name(std::string_view line_id, const quorvel_core::Take& take);

}  // namespace quorvel_audio::history
