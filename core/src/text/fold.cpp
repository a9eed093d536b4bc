#include "quorvel/core/fold.hpp"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include "quorvel/core/unicode.hpp"

namespace quorvel_core::transcript {

namespace {

bool is_ascii(std::string_view text) {
  for (const char byte : text) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}

// Appends the full lowercase mapping of one character, which may be several characters long.
void append_lower(UChar32 c, icu::UnicodeString& out) {
  if (c < 0x80) {
    out.append(static_cast<UChar>(ascii_lower(static_cast<char>(c))));
    return;
  }
  UChar source[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, c);
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale is the root one: no language's special casing, each character on its own.
  const int32_t written = u_strToLower(lowered, 8, source, length, "", &status);
  if (U_FAILURE(status) || written > 8) {
    out.append(c);
    return;
  }
  out.append(lowered, 0, written);
}

UChar32 map_punctuation(UChar32 c) {
  if (c == 0x2013 || c == 0x2014) return '-';
  if (c == 0x2018 || c == 0x2019) return '\'';
  return c;
}

// Word boundaries come from one shared rule set; each thread keeps its own iterator, because an
// iterator holds the text it walks.
icu::BreakIterator* word_iterator() {
  static const std::unique_ptr<icu::BreakIterator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  if (!prototype) return nullptr;
  thread_local const std::unique_ptr<icu::BreakIterator> mine(prototype->clone());
  return mine.get();
}

bool holds_alphanumeric(std::string_view segment) {
  for (std::size_t at = 0; at < segment.size();) {
    const unicode::CodePoint next = unicode::decode(segment, at);
    if (next.valid && unicode::is_alphanumeric(next.value)) return true;
    at += next.length;
  }
  return false;
}

void add_word(std::string_view segment, std::vector<std::string_view>& out) {
  if (!segment.empty() && holds_alphanumeric(segment)) out.push_back(segment);
}

// Without the boundary rules: runs of letters and digits, joined by an apostrophe or a full stop.
void plain_words(std::string_view text, std::vector<std::string_view>& out) {
  std::size_t begin = 0;
  std::size_t at = 0;
  bool after_alphanumeric = false;
  while (at < text.size()) {
    const unicode::CodePoint c = unicode::decode(text, at);
    const bool alphanumeric = c.valid && unicode::is_alphanumeric(c.value);
    if (alphanumeric) {
      after_alphanumeric = true;
      at += c.length;
      continue;
    }
    const bool joiner = c.valid && (c.value == '\'' || c.value == '.' || c.value == 0x2019);
    if (joiner && after_alphanumeric && at + c.length < text.size()) {
      const unicode::CodePoint following = unicode::decode(text, at + c.length);
      if (following.valid && unicode::is_alphanumeric(following.value)) {
        at += c.length;
        continue;
      }
    }
    add_word(text.substr(begin, at - begin), out);
    at += c.length;
    begin = at;
    after_alphanumeric = false;
  }
  add_word(text.substr(begin), out);
}

// Folding works character by character (the marks that decomposition could reorder are all
// dropped), so a long text is folded in pieces that ICU's 32-bit lengths can hold, each cut
// before the lead byte of a character.
constexpr std::size_t kFoldPiece = std::size_t{1} << 20;

void fold_piece(std::string_view text, std::string& result) {
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString decomposed;
  if (U_SUCCESS(status)) decomposed = nfkd->normalize(source, status);
  if (U_FAILURE(status)) decomposed = source;

  icu::UnicodeString folded;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) != 0) continue;
    icu::UnicodeString lowered;
    append_lower(c, lowered);
    for (int32_t k = 0; k < lowered.length();) {
      const UChar32 l = lowered.char32At(k);
      k += U16_LENGTH(l);
      folded.append(map_punctuation(l));
    }
  }
  folded.toUTF8String(result);
}

}  // namespace

std::string fold(std::string_view text) {
  std::string result;
  if (is_ascii(text)) {
    result.reserve(text.size());
    for (const char byte : text) result.push_back(ascii_lower(byte));
    return result;
  }
  while (!text.empty()) {
    std::size_t cut = std::min(text.size(), kFoldPiece);
    if (cut < text.size()) {
      // Back up to a byte that starts a character; an invalid run of continuation bytes longer
      // than a character is cut anywhere, which still reads it as the same replacements.
      std::size_t back = cut;
      while (back > cut - 4 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
      if ((static_cast<unsigned char>(text[back]) & 0xC0) != 0x80) cut = back;
    }
    fold_piece(text.substr(0, cut), result);
    text.remove_prefix(cut);
  }
  return result;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.empty()) return out;
  icu::BreakIterator* iterator = word_iterator();
  if (iterator == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX)) {
    plain_words(text, out);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_SUCCESS(status)) iterator->setText(utext, status);
  if (U_FAILURE(status)) {
    utext_close(utext);
    plain_words(text, out);
    return out;
  }
  // Boundaries of a UTF-8 text are byte offsets.
  int32_t begin = iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
       begin = end, end = iterator->next()) {
    add_word(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)),
             out);
  }
  // The iterator holds its own shallow copy of the UText, unused until the next text is set.
  utext_close(utext);
  return out;
}

bool is_english(std::string_view locale) {
  if (locale.empty()) return true;
  const std::size_t cut = locale.find_first_of("-_");
  const std::string_view language = locale.substr(0, cut);
  return language.size() == 2 && ascii_lower(language[0]) == 'e' && ascii_lower(language[1]) == 'n';
}

}  // namespace quorvel_core::transcript
