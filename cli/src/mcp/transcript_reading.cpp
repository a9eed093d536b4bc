/*
 * Reads stored transcripts without changing them. get_transcript pages through the words of one
 * take, and find_audio looks for a phrase in the active takes of the selected lines. Word
 * positions start at 1 in arguments and answers but at 0 inside, so both convert at the edges.
 * Sample positions become milliseconds at the rate of the take they belong to. A cancelled search
 * still answers with the matches found so far and says that it was cancelled.
 */
#include <algorithm>
#include <utility>

#include "frames_ms.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/progress.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/core/read_check.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/search.hpp"
#include "reading.hpp"

namespace quorvel_cli::mcp::reading {

namespace core = quorvel_core;
namespace json = core::json;
using core::transcript::Transcript;
using core::transcript::Word;
using json::Value;

namespace {

// Joins the words from `first` up to but not including `end` with single spaces. `end` may run
// past the list, and a `first` beyond it gives an empty string, so callers can ask for the words
// after a match without checking bounds.
std::string words_text(const std::vector<Word>& words, size_t first, size_t end) {
  std::string out;
  for (size_t i = first; i < end && i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i].text;
  }
  return out;
}

bool needs_transcription(const core::Take& take) {
  // The test for a transcript has to come first, since the other two dereference it.
  return !take.transcript || take.transcript->partial || take.transcript->words.empty();
}

}  // namespace

Result<ToolOutcome> get_transcript(Call& call) {
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto line = call.store.project.line(*id);
  if (!line) return tl::unexpected(std::move(line.error()));
  auto take = choose_take(**line, call.arguments);
  if (!take) return tl::unexpected(std::move(take.error()));
  if (!(*take)->transcript) return core::fail("Transcribe this take first");
  const Transcript& transcript = *(*take)->transcript;
  const uint64_t first = args::count(call.arguments, "first_word").value_or(1);
  if (first == 0) return core::fail("Word positions start at 1");
  auto limit = args::limit(call.arguments, args::kWordPage);
  if (!limit) return tl::unexpected(std::move(limit.error()));

  // May be empty; the words are then listed with a null suggestion and `unexpected` set to false.
  const auto check = call.store.project.check_take(**line, **take);
  const uint32_t rate = (*take)->format.sample_rate;
  const uint64_t total = transcript.words.size();
  Value words = Value::array();
  // With first = 11 and a limit of 10, `i` runs from 10 to 19, which are words 11 to 20. Counting
  // from the start of the page avoids a sum that could overflow for a huge `first`, and a `first`
  // past the end gives an empty list.
  for (uint64_t i = first - 1; i < total && i - (first - 1) < *limit; ++i) {
    const Word& word = transcript.words[i];
    Value item = Value::object();
    item["word"] = i + 1;
    item["text"] = word.text;
    item["start_ms"] = rounded_ms(word.start_sample, rate);
    item["end_ms"] = rounded_ms(word.end_sample, rate);
    item["start_sample"] = word.start_sample;
    item["end_sample"] = word.end_sample;
    item["recognition"] = word.recognition ? json::to_value(*word.recognition) : Value(nullptr);
    std::optional<std::string> suggestion;
    if (check) suggestion = check->suggested_text(i, word.text);
    item["script_suggestion"] = suggestion ? Value(*suggestion) : Value(nullptr);
    // Looks up the index counted from 0, not the position shown to the caller. binary_search needs
    // `unexpected` to be in ascending order.
    item["unexpected"] =
        check && std::binary_search(check->unexpected.begin(), check->unexpected.end(), i);
    words.push_back(std::move(item));
  }
  Value out = Value::object();
  out["id"] = *id;
  out["take"] = (*take)->id;
  out["total"] = total;
  out["engine"] = transcript.engine;
  out["locale"] = transcript.locale;
  out["partial"] = transcript.partial;
  out["sample_rate"] = rate;
  // Stops at the largest value instead of wrapping back to a small position. With first = 11 and a
  // limit of 10 it is 21, offered as the next page if there are 25 words and null if there are 20.
  const uint64_t next = first > UINT64_MAX - *limit ? UINT64_MAX : first + *limit;
  out["next_word"] = next <= total ? Value(next) : Value(nullptr);
  out["words"] = std::move(words);
  return plain(std::move(out));
}

Result<ToolOutcome> find_audio(Call& call) {
  auto phrase = args::required_text(call.arguments, "phrase");
  if (!phrase) return tl::unexpected(std::move(phrase.error()));
  const core::search::Search search = core::search::Search::phrase(*phrase);
  const core::Project& project = call.store.project;
  auto selected = select_lines(project, call.arguments);
  if (!selected) return tl::unexpected(std::move(selected.error()));
  auto limit = args::limit(call.arguments, args::kMatchPage);
  if (!limit) return tl::unexpected(std::move(limit.error()));
  const uint64_t offset = args::offset(call.arguments);

  Value matches = Value::array();
  // Counts matches outside the page too, so the search goes on after the page is full.
  uint64_t total = 0;
  uint64_t untranscribed = 0;
  bool stopped = false;
  for (size_t done = 0; done < selected->size(); ++done) {
    // Stops between lines and hands back what was found so far.
    if (cancelled(call.context)) {
      stopped = true;
      break;
    }
    if (auto reported =
            report_progress(call.context, done, selected->size(), "Searching recordings");
        !reported) {
      // A report that fails because of a cancel counts as a stop, which keeps the matches; other
      // failures end the call.
      if (!cancelled(call.context)) return tl::unexpected(std::move(reported.error()));
      stopped = true;
      break;
    }
    // The id comes from select_lines on this same project, which is const here, so the lookup is
    // dereferenced directly.
    const core::Line& line = **project.line((*selected)[done]);
    const core::Take* take = line.active();
    if (!take) continue;
    // A take with a partial or empty transcript is counted and not searched, which tells the
    // caller how much the search could not cover.
    if (needs_transcription(*take)) {
      ++untranscribed;
      continue;
    }
    const Transcript& transcript = *take->transcript;
    const uint32_t rate = take->format.sample_rate;
    for (const core::search::HeardRange& range : search.heard_ranges(transcript)) {
      const uint64_t number = total++;
      // With an offset of 20 and a limit of 10, matches numbered 20 to 29 are kept; the others
      // only raise the total.
      if (number < offset || matches.size() >= *limit) continue;
      const std::vector<Word>& words = transcript.words;
      Value match = Value::object();
      match["id"] = line.id;
      match["take"] = take->id;
      match["speaker"] = line.character ? Value(*line.character) : Value(nullptr);
      const auto episode = line.episode_id();
      match["episode_id"] = episode ? Value(*episode) : Value(nullptr);
      // Both ends are inclusive, and the keys are those parse_range reads, so a match can be
      // passed back as a range.
      match["range"] = {{"first_word", range.first + 1}, {"last_word", range.last + 1}};
      match["start_ms"] = rounded_ms(words[range.first].start_sample, rate);
      match["end_ms"] = rounded_ms(words[range.last].end_sample, rate);
      // Up to five words of context. The test keeps the unsigned subtraction from wrapping: a
      // match at index 3 starts its context at 0.
      match["before"] = words_text(words, range.first >= 5 ? range.first - 5 : 0, range.first);
      match["heard"] = words_text(words, range.first, range.last + 1);
      match["after"] = words_text(words, range.last + 1, range.last + 6);
      match["partial"] = transcript.partial;
      matches.push_back(std::move(match));
    }
  }
  // The closing report is sent only after a full pass. A cancel noticed here still marks the
  // answer as cancelled.
  if (!stopped) {
    if (auto reported = report_progress(call.context, selected->size(), selected->size(),
                                        "Searching recordings");
        !reported) {
      if (!cancelled(call.context)) return tl::unexpected(std::move(reported.error()));
      stopped = true;
    }
  }
  // Taken before `matches` is moved into the answer, because the next offset needs it.
  const uint64_t returned = matches.size();
  Value out = Value::object();
  out["matches"] = std::move(matches);
  out["total"] = total;
  out["recordings_needing_transcription"] = untranscribed;
  out["next_offset"] =
      args::next_offset(offset > UINT64_MAX - returned ? UINT64_MAX : offset + returned, total);
  out["cancelled"] = stopped;
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::reading
