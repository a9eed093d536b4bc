#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/records.hpp"
#include "quorvel/core/transcript.hpp"

// The search query language: words, field terms (chapter:intro), filters (is:recorded),
// negation with a leading "-" and double quotes around groups of words. Every comparison runs
// on folded text, so case and accents never matter.
namespace quorvel_core::search {

// The alphanumeric form of a text: its letter and digit runs joined by single spaces. An
// apostrophe joins the halves of a word (don't gives dont), any other character separates.
std::string compact(std::string_view text);

struct Term {
  // One of the field names below, or empty for a plain word.
  std::string field;
  // The folded text to look for; never empty.
  std::string value;
  // `compact` of `value`; may be empty.
  std::string compact;
  bool negated = false;

  // One token of an already folded query. A leading "-" negates (a lone "-" is a plain word);
  // "name:rest" takes a field only when the name is a known field and something follows.
  static Term parse(std::string_view token);

  // The fields "is" and "status" select a filter instead of a text.
  bool is_filter() const;

  // Whether `value` occurs in the folded text, or `compact` occurs in its compact form.
  bool hits(std::string_view folded) const;

  // Whether the term matches the line, ignoring `negated`. Without a project, the tests that
  // need one (project locale, chapter and scene titles, character names) are skipped.
  bool matches(const Project* project, const Line& line) const;
};

// A span of word indices into a transcript's words, both ends inclusive.
struct HeardRange {
  std::size_t first = 0;
  std::size_t last = 0;

  bool operator==(const HeardRange&) const = default;
};

struct Search {
  std::vector<Term> terms;
  // Set only by `phrase`: the one term is matched as a whole spoken phrase on word boundaries.
  bool is_phrase = false;

  // Parses a query; never fails. A blank query has no terms and matches everything.
  static Search parse(std::string_view query);

  // A search for one spoken phrase in heard words. No query syntax is interpreted; a blank
  // text gives a search without terms.
  static Search phrase(std::string_view text);

  // Every term holds for the line (a negated term must not match); no terms matches all.
  bool matches(const Project* project, const Line& line) const;

  // Whether the query itself asks for archived lines, or for podcast track lines.
  bool include_archived() const;
  bool include_podcasts() const;

  // The spans of heard words that the plain, heard and transcript terms find.
  std::vector<HeardRange> heard_ranges(std::span<const transcript::Word> words) const;
  std::vector<HeardRange> heard_ranges(const transcript::Transcript& transcript) const;
  std::optional<HeardRange> heard_range(std::span<const transcript::Word> words) const;
  std::optional<HeardRange> heard_range(const transcript::Transcript& transcript) const;

  // Whether a podcast turn, by its host's name and its text, passes the query.
  bool matches_turn(std::string_view speaker, std::string_view text) const;
};

}  // namespace quorvel_core::search
