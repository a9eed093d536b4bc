#include <limits>

#include "quorvel/core/rules.hpp"

namespace quorvel_core {

namespace {

using Wide = unsigned __int128;
constexpr uint64_t most = std::numeric_limits<uint64_t>::max();

uint64_t length(const Piece& piece) {
  return piece.end_sample > piece.start_sample ? piece.end_sample - piece.start_sample : 0;
}

}  // namespace

Status Format::check() const {
  const bool rate = sample_rate == 44100 || sample_rate == 48000 || sample_rate == 96000;
  const bool layout = channels == 1 || channels == 2;
  const bool depth = bit_depth == 16 || bit_depth == 24 || bit_depth == 32;
  if (rate && layout && depth) return {};
  return fail("Unsupported audio settings");
}

uint64_t Take::duration() const {
  if (edits.empty()) return duration_ms;
  // A project file could hold a rate of 0; there is no length to compute from it then.
  if (format.sample_rate == 0) return duration_ms;
  // Pieces read from a file may add up past 64 bits. 128 bits hold the exact sum times 1000
  // for fewer than 2^54 pieces, far more than memory can hold, so only the result saturates.
  Wide frames = 0;
  for (const Piece& piece : edits) frames += length(piece);
  const Wide ms = frames * 1000 / format.sample_rate;
  return ms > most ? most : static_cast<uint64_t>(ms);
}

std::vector<Piece> slice(const std::vector<Piece>& pieces, uint64_t from, uint64_t to) {
  std::vector<Piece> out;
  // The running position can pass 64 bits on pieces read from a file; 128 bits hold any sum
  // of as many pieces as memory can hold, so the cut stays exact.
  Wide position = 0;
  for (const Piece& piece : pieces) {
    const uint64_t size = length(piece);
    const Wide offset = from > position ? from - position : 0;
    const Wide room = to > position ? to - position : 0;
    const Wide limit = room < size ? room : size;
    if (offset < limit) {
      Piece part = piece;
      // offset < limit <= size, so both ends stay within the piece's own range.
      part.start_sample = piece.start_sample + static_cast<uint64_t>(offset);
      part.end_sample = piece.start_sample + static_cast<uint64_t>(limit);
      out.push_back(std::move(part));
    }
    position += size;
  }
  return out;
}

}  // namespace quorvel_core
