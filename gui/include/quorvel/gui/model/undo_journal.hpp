#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvel/audio/edit.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

// The window's project-wide undo journal, kept in `.quorvel/undo.json` so undo survives a
// reopen. The file names no kinds: each entry is recognised by the shape of its value.
namespace quorvel_gui::journal {

using quorvel_core::Result;
using quorvel_core::Status;

// A line's take choice at one moment.
struct Selection {
  std::string id;
  std::optional<std::string> active;
  std::string status;
  std::string script;

  bool operator==(const Selection&) const = default;
};

// The undo record of one edit of a take's audio; undone only while the take's fingerprint
// still equals `after`.
struct Timeline {
  Selection selection;
  quorvel_audio::fragment::Edit old;
  std::string after;

  bool operator==(const Timeline&) const = default;
};

// What happened at the line that received audio.
struct Insert {
  Timeline timeline;
  bool operator==(const Insert&) const = default;
};
struct Added {
  Selection previous;
  std::string take;
  std::string file;
  bool operator==(const Added&) const = default;
};
struct Move {
  Selection previous;
  Selection origin;
  std::string original_file;
  std::string original_hash;
  uint64_t original_index = 0;
  std::string after;
  bool operator==(const Move&) const = default;
};
using DropTarget = std::variant<Insert, Added, Move>;

struct Transfer {
  std::optional<Timeline> cut;
  DropTarget target;
  bool operator==(const Transfer&) const = default;
};

// A take moved to the trash.
struct Take {
  std::string line;
  std::string take;
  bool operator==(const Take&) const = default;
};
// A line archived by the archive command.
struct Archived {
  std::string line;
  bool operator==(const Archived&) const = default;
};
// A moved line and its index in the line list before the move.
struct Order {
  std::string line;
  uint64_t index = 0;
  bool operator==(const Order&) const = default;
};
// An edit saved into a take's edit history.
struct Edited {
  std::string line;
  std::string take;
  bool operator==(const Edited&) const = default;
};

// The kinds in the order the reader tries them.
using Removed = std::variant<Take, Archived, Order, Transfer, Edited>;

// Entries kept at most; the oldest go first. The journal is replayed against files, so it must
// not grow without end across months of sessions.
inline constexpr size_t max_entries = 500;

class Journal {
 public:
  Journal() = default;
  explicit Journal(std::vector<Removed> entries);

  const std::vector<Removed>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  // Appends after the action's save succeeded.
  void push(Removed entry);
  // The entry the next undo reverses.
  const Removed* newest() const;
  // Removes the newest entry once its reversal succeeded.
  void pop();
  // An edit-history undo of its own: drops the newest `Edited` entry of that take, even when
  // newer entries of other kinds follow it.
  void forget_edit(std::string_view line, std::string_view take);

  bool operator==(const Journal&) const = default;

 private:
  std::vector<Removed> entries_;
};

// The journal in the file: one array element an entry, in order.
quorvel_core::json::Value to_value(const Journal& journal);
std::string journal_text(const Journal& journal);

// The whole text or nothing: an element that fits no kind fails with "data did not match any
// variant of untagged enum Removed".
Result<Journal> decode_journal(std::string_view text);
// Opening never fails on the journal: a missing, unreadable or damaged file gives an empty one.
Journal read_journal(const std::filesystem::path& project_root);

// Checks every file an entry names before it is replayed: each must be a safe path inside the
// project, reached through no symbolic link, and lie under `takes/<line>/` or `trash/<line>/` of
// the line the entry names. The file comes from the project folder, which may have come from
// someone else.
Status check_paths(const std::filesystem::path& project_root, const Removed& entry);

}  // namespace quorvel_gui::journal
