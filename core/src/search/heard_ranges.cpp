#include <algorithm>

#include "characters.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_core::search {

namespace {

// The heard words joined into one text, with the byte where each word starts. Words that add
// nothing to the text (an empty compact form) get no entry.
struct Joined {
  std::string text;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> words;

  void add(std::size_t word, std::string_view piece) {
    if (!text.empty()) text.push_back(' ');
    starts.push_back(text.size());
    words.push_back(word);
    text.append(piece);
  }

  // The word of the last entry that starts at or before the byte.
  std::size_t word_at(std::size_t byte) const {
    const auto after = std::upper_bound(starts.begin(), starts.end(), byte);
    return words[static_cast<std::size_t>(after - starts.begin()) - 1];
  }

  bool entry_starts_at(std::size_t byte) const {
    return std::binary_search(starts.begin(), starts.end(), byte);
  }

  // Every occurrence of the needle, each search resuming after the previous occurrence.
  void find_all(std::string_view needle, std::vector<HeardRange>& ranges) const {
    if (needle.empty() || starts.empty()) return;
    for (auto at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
      ranges.push_back({word_at(at), word_at(at + needle.size() - 1)});
    }
  }
};

bool finds_heard_words(const Term& term) {
  return !term.negated &&
         (term.field.empty() || term.field == "heard" || term.field == "transcript");
}

// The phrase must begin at the start of a word and end at the end of one.
std::vector<HeardRange> phrase_ranges(const Joined& joined, std::string_view phrase) {
  std::vector<HeardRange> ranges;
  for (std::size_t entry = 0; entry < joined.starts.size(); ++entry) {
    const std::size_t start = joined.starts[entry];
    if (joined.text.compare(start, phrase.size(), phrase) != 0) continue;
    const std::size_t end = start + phrase.size();
    if (end != joined.text.size() && !joined.entry_starts_at(end + 1)) continue;
    ranges.push_back({joined.words[entry], joined.word_at(end - 1)});
  }
  return ranges;
}

}  // namespace

std::vector<HeardRange> Search::heard_ranges(std::span<const transcript::Word> words) const {
  std::vector<const Term*> selected;
  for (const auto& term : terms) {
    if (finds_heard_words(term)) selected.push_back(&term);
  }
  if (selected.empty()) return {};

  Joined folded;
  Joined compacted;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const std::string word = detail::fold(words[index].text);
    folded.add(index, word);
    if (std::string word_compact = compact(word); !word_compact.empty()) {
      compacted.add(index, word_compact);
    }
  }

  if (is_phrase) {
    const Term& term = *selected.front();
    if (term.compact.empty()) return {};
    return phrase_ranges(compacted, term.compact);
  }

  std::vector<HeardRange> ranges;
  for (const Term* term : selected) {
    folded.find_all(term->value, ranges);
    compacted.find_all(term->compact, ranges);
  }
  std::sort(ranges.begin(), ranges.end(), [](const HeardRange& a, const HeardRange& b) {
    return a.first != b.first ? a.first < b.first : a.last < b.last;
  });
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
  return ranges;
}

std::vector<HeardRange> Search::heard_ranges(const transcript::Transcript& transcript) const {
  return heard_ranges(std::span<const transcript::Word>(transcript.words));
}

std::optional<HeardRange> Search::heard_range(std::span<const transcript::Word> words) const {
  auto ranges = heard_ranges(words);
  if (ranges.empty()) return std::nullopt;
  return ranges.front();
}

std::optional<HeardRange> Search::heard_range(const transcript::Transcript& transcript) const {
  return heard_range(std::span<const transcript::Word>(transcript.words));
}

}  // namespace quorvel_core::search
