#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_audio::fragment {

using quorvel_core::Result;
using quorvel_core::Status;

// A take's new edit list and the words that go with it. Computing one never touches the take;
// saving it with undo and redo is `history::Change::save`.
struct Edit {
  std::vector<quorvel_core::Piece> parts;                          // empty: the unedited take file
  std::optional<quorvel_core::transcript::Transcript> transcript;  // frames of the edited take

  bool operator==(const Edit&) const = default;

  // The named operation ("cut", "delete", "trim", "mute", "split", "revert") over [start, end) of
  // a take `frames` long.
  static Result<Edit> cut(const quorvel_core::Take& take, uint64_t frames, std::string_view op,
                          uint64_t start, uint64_t end);
  // Grows the first piece earlier or the last piece later by `frames`, the end not beyond
  // `limit`; none when nothing can be added.
  static std::optional<Edit> extend(const quorvel_core::Take& take, bool at_start, uint64_t frames,
                                    uint64_t limit);
  // The take's pieces and transcript as they are.
  static Edit current(const quorvel_core::Take& take);

  // Writes the edit into the take, keeping the recording's own transcript aside while edited.
  void apply(quorvel_core::Take& take) const;
  // Applies the edit to the line's selected take; an approved line whose pieces change becomes
  // "recorded".
  Status apply_to(quorvel_core::Line& line) const;
};

// The compact JSON object {"parts":[...],"transcript":...}.
std::string encode_edit(const Edit& edit);
// Reads that object, or the array [parts, transcript].
Result<Edit> decode_edit(std::string_view text);

// Sum of the pieces' lengths (negative lengths count 0), none when it passes 64 bits.
std::optional<uint64_t> pieces_length(const std::vector<quorvel_core::Piece>& pieces);

}  // namespace quorvel_audio::fragment
