#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "quorvel/core/transcript.hpp"

namespace quorvel_core::transcript {

namespace {

// True when the text holds something other than Unicode white space.
bool has_content(const std::string& text) {
  int32_t i = 0;
  const int32_t length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return true;
  }
  return false;
}

}  // namespace

Status Transcript::check() const {
  uint64_t previous_end = 0;
  for (const Word& word : words) {
    if (word.start_sample < previous_end || word.end_sample <= word.start_sample ||
        !has_content(word.text)) {
      return fail("Invalid word timing");
    }
    previous_end = word.end_sample;
  }
  return {};
}

}  // namespace quorvel_core::transcript
