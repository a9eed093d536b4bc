/*
 * Turns a typed query into terms and tests lines or transcript turns against them. The query is
 * folded first and then split at white space outside quotes. Every term must pass, and a negated
 * one passes when its test fails, so a search with no terms matches everything.
 */
#include <algorithm>

#include "characters.hpp"
#include "quorvel/core/search.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_core::search {

Search Search::parse(std::string_view query) {
  Search search;
  const std::string folded = detail::fold(query);
  std::string token;
  bool in_quotes = false;
  const auto end_token = [&] {
    if (!token.empty()) search.terms.push_back(Term::parse(token));
    token.clear();
  };
  for (std::size_t at = 0; at < folded.size();) {
    const unicode::CodePoint next = unicode::decode(folded, at);
    if (next.valid && next.value == U'"') {
      // The quote mark is dropped but does not end the token, so tag:"big room" becomes the single
      // term tag:big room.
      in_quotes = !in_quotes;
    } else if (next.valid && !in_quotes && unicode::is_white_space(next.value)) {
      end_token();
    } else {
      token.append(folded, at, next.length);
    }
    at += next.length;
  }
  if (!in_quotes) {
    end_token();
  } else {
    // An unclosed quote groups everything to the end of the query.
    token.push_back(' ');
    const std::string_view trimmed = unicode::trim(token);
    if (!trimmed.empty()) search.terms.push_back(Term::parse(trimmed));
  }
  return search;
}

Search Search::phrase(std::string_view text) {
  Search search;
  // The text is taken whole: quotes, colons and a leading minus have no special meaning here,
  // unlike in parse.
  std::string folded = detail::fold(unicode::trim(text));
  if (folded.empty()) return search;
  Term term;
  term.field = "heard";
  // This has to come before folded is moved into the value below.
  term.compact = compact(folded);
  term.value = std::move(folded);
  search.terms.push_back(std::move(term));
  search.is_phrase = true;
  return search;
}

bool Search::matches(const Project* project, const Line& line) const {
  return std::all_of(terms.begin(), terms.end(),
                     [&](const Term& term) { return term.matches(project, line) != term.negated; });
}

namespace {

bool asks_for(const std::vector<Term>& terms, std::string_view filter) {
  return std::any_of(terms.begin(), terms.end(), [&](const Term& term) {
    // A negated term such as -is:archived does not count as asking for archived lines.
    return !term.negated && term.is_filter() && term.value == filter;
  });
}

}  // namespace

bool Search::include_archived() const {
  return asks_for(terms, "archived");
}
bool Search::include_podcasts() const {
  return asks_for(terms, "podcast");
}

bool Search::matches_turn(std::string_view speaker, std::string_view text) const {
  if (terms.empty()) return true;
  const std::string folded_speaker = detail::fold(speaker);
  const std::string folded_text = detail::fold(text);
  return std::all_of(terms.begin(), terms.end(), [&](const Term& term) {
    bool hit = false;
    if (term.field == "heard" || term.field == "transcript") {
      hit = term.hits(folded_text);
    } else if (term.field == "speaker" || term.field == "character") {
      hit = term.hits(folded_speaker);
    } else {
      // A turn has only a speaker and a text, so other fields are not told apart: tag:two looks
      // for two in both.
      hit = term.hits(folded_text) || term.hits(folded_speaker);
    }
    return hit != term.negated;
  });
}

}  // namespace quorvel_core::search
