/*
 * Checks that a transcript's words run in order without overlap, each with a positive length and
 * text that is not blank.
 */
#include "quorvel/core/transcript.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_core::transcript {

Status Transcript::check() const {
  uint64_t previous_end = 0;
  for (const Word& word : words) {
    // Touching words pass: 0 to 100, then 100 to 200.
    if (word.start_sample < previous_end || word.end_sample <= word.start_sample ||
        unicode::blank(word.text)) {
      return fail("Invalid word timing");
    }
    previous_end = word.end_sample;
  }
  return {};
}

}  // namespace quorvel_core::transcript
