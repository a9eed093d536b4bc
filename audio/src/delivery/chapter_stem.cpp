/*
 * Builds a file stem from an optional chapter title: a blank title gets a fixed name, a short
 * legal one is kept as it is, and any other is reduced to ASCII letters and digits with a hash
 * added.
 */
#include <algorithm>
#include <string>

#include "quorvel/audio/delivery.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_audio::program {

namespace {

constexpr size_t kLegalTitleLimit = 120;
constexpr size_t kPiecesLimit = 108;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string chapter_stem(const std::optional<std::string>& title) {
  const bool blank = !title || std::all_of(title->begin(), title->end(), is_space);
  if (blank) return "narration_chapter";
  if (title->size() <= kLegalTitleLimit && quorvel_core::legal(*title, true)) {
    return *title + "_chapter";
  }
  std::string pieces;
  std::string piece;
  // Runs one step past the end so that the last piece is stored too.
  for (size_t i = 0; i <= title->size(); ++i) {
    if (i < title->size() && is_alnum((*title)[i])) {
      piece += (*title)[i];
      continue;
    }
    if (!piece.empty()) {
      if (!pieces.empty()) pieces += "_";
      pieces += piece;
      piece.clear();
    }
  }
  if (pieces.empty()) pieces = "narration";
  if (pieces.size() > kPiecesLimit) pieces.resize(kPiecesLimit);
  // The hash covers the full title, so "A/B" and "A?B", both reduced to "A_B", still differ.
  return pieces + "_" + quorvel_core::hash(*title).substr(0, 8) + "_chapter";
}

}  // namespace quorvel_audio::program
