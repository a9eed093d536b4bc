/*
 * Reads and edits a timed transcript, a list of words with start and end positions in samples.
 * Ranges are half open, so a word that merely touches a boundary lies outside. splice() builds on
 * slice(), which moves words to a window's own zero point, and then shifts them to their new
 * place. Lost or unknown stretches are recorded in the partial flag instead of failing the
 * operation.
 */
#include <algorithm>

#include "quorvel/core/read_check.hpp"
#include "quorvel/core/transcript.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_core::transcript {

namespace {

// A corrected word longer than this is not a word.
constexpr std::size_t kLongestWord = 256;

// Unsigned overflow wraps to a sum smaller than either operand, which is how it is detected and
// clamped.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum < a ? UINT64_MAX : sum;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ' ';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string Transcript::text() const {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i].text;
  }
  return out;
}

// Joins the words that overlap the range, even those cut by its edge. Skipping and stopping early
// both rely on words being in time order. The index given to the check is the position in the
// whole transcript, not in the range.
std::string Transcript::pickup_text(uint64_t start, uint64_t end, const ReadCheck* check) const {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < words.size() && words[i].end_sample <= start) ++i;
  for (; i < words.size() && words[i].start_sample < end; ++i) {
    std::optional<std::string> suggested;
    if (check != nullptr) suggested = check->suggested_text(i, words[i].text);
    parts.push_back(suggested ? std::move(*suggested) : words[i].text);
  }
  return joined(parts);
}

// Both positions are inclusive. With words at 100-200 and 300-400, choosing 1 then 0 compares
// start 300 with end 200 and is refused. An empty transcript fails at the first check.
Result<std::pair<uint64_t, uint64_t>> Transcript::span(uint64_t first, uint64_t last) const {
  if (first >= words.size()) return fail("Choose the first word");
  if (last >= words.size()) return fail("Choose the last word");
  const uint64_t start = words[first].start_sample;
  const uint64_t end = words[last].end_sample;
  if (start >= end) return fail("Select words in reading order");
  return std::pair{start, end};
}

Transcript Transcript::slice(uint64_t start, uint64_t end) const {
  Transcript out;
  out.engine = engine;
  out.locale = locale;
  out.partial = partial;
  for (const Word& word : words) {
    if (word.end_sample <= start || word.start_sample >= end) continue;
    if (word.start_sample >= start && word.end_sample <= end) {
      Word moved = word;
      // Positions become relative to the window: in 1000-2000, a word at 1200-1500 moves to
      // 200-500.
      moved.start_sample -= start;
      moved.end_sample -= start;
      out.words.push_back(std::move(moved));
    } else {
      out.partial = true;  // a word cut by the window edge is dropped, not split
    }
  }
  return out;
}

// Replaces start to end of the base with the insert and closes or opens the gap. With start 4000,
// end 6000 and an insert of 1000 samples, the tail is placed at 5000, so a base word starting at
// 7000 ends up at 6000.
std::optional<Transcript> Transcript::splice(const std::optional<Transcript>& base,
                                             uint64_t base_length, uint64_t start, uint64_t end,
                                             const std::optional<Transcript>& insert,
                                             uint64_t insert_length) {
  if (!base && !insert) return std::nullopt;
  Transcript out;
  const Transcript& first_known = base ? *base : *insert;
  out.engine = first_known.engine;
  out.locale = first_known.locale;

  struct Piece {
    const std::optional<Transcript>* transcript;
    uint64_t from;
    uint64_t to;
    uint64_t place;
  };
  const uint64_t after_insert = saturating_add(start, insert_length);
  const Piece pieces[] = {
      {&base, 0, start, 0},
      {&insert, 0, insert_length, start},
      {&base, end, base_length, after_insert},
  };
  for (const Piece& piece : pieces) {
    // Empty pieces are skipped before the source is looked at, so a pure deletion without an
    // insert transcript does not count as partial.
    if (piece.to <= piece.from) continue;
    const std::optional<Transcript>& source = *piece.transcript;
    // Audio is there but its words are unknown, so the result has a hole and is marked partial.
    if (!source) {
      out.partial = true;
      continue;
    }
    Transcript sliced = source->slice(piece.from, piece.to);
    if (sliced.partial) out.partial = true;
    if (source->engine != out.engine) out.engine = "mixed";
    for (Word& word : sliced.words) {
      word.start_sample = saturating_add(word.start_sample, piece.place);
      word.end_sample = saturating_add(word.end_sample, piece.place);
      out.words.push_back(std::move(word));
    }
  }
  return out;
}

// Validation comes before any change, so a refused correction leaves the word untouched. The
// length limit counts bytes, not characters.
Status Transcript::correct(uint64_t position, std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty() || trimmed.size() > kLongestWord || unicode::has_white_space(trimmed)) {
    return fail("Enter a single word without spaces");
  }
  if (position >= words.size()) return fail("Choose a word in the transcript");
  Word& word = words[position];
  if (trimmed == word.text) return {};
  if (!word.recognition) {
    word.recognition = WordRecognition{word.text, std::nullopt, {}};
  } else if (!word.recognition->original) {
    // Set on the first correction only; later ones keep it. Heard "cat", changed to "bat" and back
    // to "cat", the word ends with no original.
    word.recognition->original = word.text;
  } else if (*word.recognition->original == trimmed) {
    word.recognition->original.reset();  // corrected back to what was heard
  }
  word.text = std::string(trimmed);
  return {};
}

void Transcript::rescale(uint64_t from, uint64_t to) {
  if (from == 0 || from == to) return;
  const auto scaled = [from, to](uint64_t position) {
    // The product of two 64-bit values needs 128 bits. Adding half of from rounds to the nearest
    // sample.
    const unsigned __int128 value =
        (static_cast<unsigned __int128>(position) * to + from / 2) / from;
    return value > to ? to : static_cast<uint64_t>(value);
  };
  std::vector<Word> kept;
  kept.reserve(words.size());
  for (Word& word : words) {
    word.start_sample = scaled(word.start_sample);
    word.end_sample = scaled(word.end_sample);
    // Rounding can squeeze a short word to nothing: scaling from 3 to 2 puts both 1 and 2 at 1,
    // and the word is dropped.
    if (word.start_sample < word.end_sample) kept.push_back(std::move(word));
  }
  words = std::move(kept);
}

}  // namespace quorvel_core::transcript
