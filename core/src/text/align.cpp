/*
 * Aligns script tokens with heard tokens by edit distance and reports what is missing, unexpected
 * or substituted. A forward pass fills the cost table row by row, keeping two rows of costs but
 * one move byte for each visited cell. A backward pass then follows those bytes from the last cell
 * to the first and collects the differences in reverse, so they are turned round at the end. Large
 * inputs visit only a band around the diagonal, and both passes must compute the same band limits
 * to find their cells.
 */
#include "align.hpp"

#include <algorithm>

namespace quorvel_core::transcript {

namespace {

// Below this many cells the whole table is filled.
constexpr unsigned __int128 kFullTableCells = 4000001;
// Beyond this many script tokens not even a band is tried.
constexpr uint64_t kMostBandedRows = 749999;
// About the most cells a banded table visits.
constexpr uint32_t kBandedCells = 12000000;
// Limits the half-width, so a banded row has at most 2 * 128 + 1 = 257 cells.
constexpr uint64_t kWidestBand = 128;

// One less than kOutside, so that adding the substitution step gives exactly kOutside and the
// unreachable neighbours compare alike.
constexpr uint64_t kOutsideDiagonal = (uint64_t{1} << 63) - 1;
constexpr uint64_t kOutside = uint64_t{1} << 63;  // the step is already counted

enum Move : uint8_t { kMatch, kMissing, kExtra, kSubstitution };

// The columns visited in each row: half on either side of a centre that runs from 0 to columns,
// clipped to the table. With 4 rows, 8 columns and half 1, row 2 has centre 4 and covers columns 3
// to 5. rows must not be 0.
struct Band {
  uint64_t rows = 0;     // m
  uint64_t columns = 0;  // g
  uint64_t half = 0;

  uint64_t centre(uint64_t row) const {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(row) * columns / rows);
  }
  uint64_t first(uint64_t row) const {
    const uint64_t c = centre(row);
    return c > half ? c - half : 0;
  }
  uint64_t last(uint64_t row) const { return std::min(centre(row) + half, columns); }
  uint64_t width(uint64_t row) const { return last(row) - first(row) + 1; }
};

// Removes adjacent repeats only: 3, 3, 5, 3 becomes 3, 5, 3.
void collapse_runs(std::vector<uint64_t>& positions) {
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

}  // namespace

Alignment align(std::span<const Token> script, std::span<const Token> heard) {
  Alignment out;
  const uint64_t m = script.size();
  const uint64_t g = heard.size();
  if (m == 0 || g == 0) {
    out.gave_up = true;
    return out;
  }

  // With half equal to g, each row spans columns 0 to g, which is the full table.
  Band band{m, g, g};
  const unsigned __int128 table = static_cast<unsigned __int128>(m + 1) * (g + 1);
  if (table >= kFullTableCells) {
    out.banded = true;
    if (m > kMostBandedRows) {
      out.gave_up = true;
      return out;
    }
    // Longer scripts get a narrower band: m = 99999 gives 12000000 / 100000 / 2 = 60, and the
    // longest script allowed gives 8.
    band.half = std::min<uint64_t>(kBandedCells / static_cast<uint32_t>(m + 1) / 2, kWidestBand);
    // The centre shifts by about g / m columns per row; a steeper slope could leave neighbouring
    // rows without shared columns.
    if (g / m > band.half) {
      out.gave_up = true;
      return out;
    }
  }

  // Rows near the corners are clipped, so the widths are summed and not assumed equal.
  uint64_t cells = 0;
  for (uint64_t i = 0; i <= m; ++i) cells += band.width(i);
  out.cells = cells;
  std::vector<uint8_t> moves(cells);
  const uint64_t widest = std::min(2 * band.half + 1, g + 1);
  std::vector<uint64_t> previous(widest);
  std::vector<uint64_t> current(widest);

  uint64_t offset = 0;
  uint64_t previous_first = 0;
  uint64_t previous_last = 0;
  for (uint64_t i = 0; i <= m; ++i) {
    const uint64_t first = band.first(i);
    const uint64_t last = band.last(i);
    for (uint64_t j = first; j <= last; ++j) {
      const uint64_t at = j - first;
      uint64_t cost = 0;
      Move move = kExtra;
      if (i == 0) {
        cost = j;
        move = kExtra;
      } else if (j == 0) {
        cost = i;
        move = kMissing;
      } else {
        // Costs are stored relative to each row's first column. The range tests also keep stale
        // values from earlier rows, left behind by the swap, from being read.
        const uint64_t up =
            j >= previous_first && j <= previous_last ? previous[j - previous_first] + 1 : kOutside;
        const uint64_t left = j > first ? current[at - 1] + 1 : kOutside;
        const uint64_t diagonal = j - 1 >= previous_first && j - 1 <= previous_last
                                      ? previous[j - 1 - previous_first]
                                      : kOutsideDiagonal;
        const bool equal = script[i - 1].text == heard[j - 1].text;
        if (equal && diagonal <= std::min(up, left)) {
          cost = diagonal;
          move = kMatch;
        } else {
          // An equal pair gets here only when its diagonal costs more than up or left, so one of
          // those wins and it is not recorded as a substitution.
          const uint64_t sub = equal ? diagonal : diagonal + 1;
          const uint64_t best = std::min(left, sub);
          if (up <= best) {
            cost = up;
            move = kMissing;
          } else {
            cost = best;
            // The strict comparison lets an extra token win a tie with a substitution.
            move = sub < left ? kSubstitution : kExtra;
          }
        }
      }
      current[at] = cost;
      moves[offset + at] = move;
    }
    offset += last - first + 1;
    std::swap(previous, current);
    previous_first = first;
    previous_last = last;
  }

  // The last row always ends at column g.
  out.distance = previous[g - previous_first];
  // Substituting the shorter list and adding the rest costs max(m, g) at most, so a larger value
  // means the band held no usable path.
  if (out.distance >= kOutsideDiagonal || out.distance > std::max(m, g)) {
    out.gave_up = true;
    return out;
  }

  uint64_t i = m;
  uint64_t j = g;
  uint64_t first = band.first(i);
  uint64_t last = band.last(i);
  uint64_t row_offset = cells - (last - first + 1);
  while (i > 0 || j > 0) {
    if (j < first || j > last) {  // a way out of the band cannot cost less than the limits above
      out.gave_up = true;
      return out;
    }
    // Columns 0 and g are real table borders; only a limit set by the band counts as an edge.
    if (out.banded && ((j == first && first != 0) || (j == last && j != g))) {
      out.touched_edge = true;
    }
    const Move move = static_cast<Move>(moves[row_offset + (j - first)]);
    // A match or substitution uses up a token on both sides, a missing one only a script token, an
    // extra one only a heard token.
    const bool up = move != kExtra;
    const bool back = move != kMissing;
    if ((up && i == 0) || (back && j == 0)) {
      out.gave_up = true;
      return out;
    }
    if (move == kMissing || move == kSubstitution) {
      out.missing.emplace_back(script[i - 1].source);
    }
    if ((move == kExtra || move == kSubstitution) && heard[j - 1].word) {
      out.unexpected.push_back(*heard[j - 1].word);
    }
    if (move == kSubstitution && script[i - 1].whole && heard[j - 1].whole && heard[j - 1].word) {
      out.substitutions[*heard[j - 1].word] = std::string(script[i - 1].source);
    }
    if (back) --j;
    // Rows lie end to end in moves, so stepping up subtracts the width of the row being entered.
    if (up) {
      --i;
      first = band.first(i);
      last = band.last(i);
      row_offset -= last - first + 1;
    }
  }

  std::reverse(out.missing.begin(), out.missing.end());
  std::reverse(out.unexpected.begin(), out.unexpected.end());
  collapse_runs(out.unexpected);
  return out;
}

}  // namespace quorvel_core::transcript
