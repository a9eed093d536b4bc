/*
 * Checks that two ways of folding text agree: the search's own `fold` and `transcript::fold`. One
 * pass walks blocks of code points, and a second joins pieces at random, so both single characters
 * and their neighbours are compared.
 */
#include <gtest/gtest.h>

#include <random>

#include "../../src/search/characters.hpp"
#include "quorvel/core/fold.hpp"

namespace quorvel_core::search::detail {
namespace {

// Encodes by the value's range alone, so it also encodes surrogates, as three bytes. U+00E9 takes
// the second branch and becomes C3 A9.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The search folds character by character with a per-thread memo; it must give exactly what
// folding the whole text gives, also where neighbours decompose, combine or lower-case oddly.
TEST(SearchFold, CharacterWiseFoldingEqualsWholeTextFolding) {
  for (char32_t from = 0x80; from < 0x20000; from += 48) {
    // Looks only at the block's start: the block from 0xD7F0 still runs to 0xD81F.
    if (from >= 0xD800 && from < 0xF900) continue;
    std::string text = "Ab ";
    // A capital follows each code point divisible by three, so characters meet ASCII as well as
    // each other.
    for (char32_t c = from; c < from + 48; ++c) text += utf8(c) + (c % 3 ? "" : "Z");
    ASSERT_EQ(fold(text), transcript::fold(text)) << "block at " << static_cast<uint32_t>(from);
  }

  // The bare \xff and the cut-off \xe2\x82 put invalid UTF-8 between valid pieces.
  const std::vector<std::string> pieces = {
      "A",      "z",      " ",      "HELLO world ",  "\u00c9", "e\u0301", "\u0301", "\ufb01",
      "\u0130", "\u00df", "\u03a3", "\u2013",        "\u2019", "\u00a0",  "\u65e5", "\xff",
      "\u212b", "\u01c5", "\u1e9e", "x\u0323\u0307", "\u00bd", "\uff21",  "\u2460", "\xe2\x82",
  };
  // The fixed seed repeats the same texts on each run with the same standard library.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += pieces[pick(random)];
    ASSERT_EQ(fold(text), transcript::fold(text)) << text;
  }
}

}  // namespace
}  // namespace quorvel_core::search::detail
