#include "script_text.hpp"

#include <cstdint>
#include <limits>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quorvel_core::script::detail {

std::string lower(std::string_view text) {
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // ICU takes 32-bit lengths; a longer text (never a header or heading) keeps its other letters.
  if (ascii || text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return ascii_lower(text);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace quorvel_core::script::detail
