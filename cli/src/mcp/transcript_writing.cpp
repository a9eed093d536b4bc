// Correcting a heard word and replacing a take's words with timed words from elsewhere. Both go
// through the take's edit history, so the application and edit_audio can undo them.

#include <string>
#include <utility>

#include "audio_ops.hpp"
#include "quorvel/audio/edit.hpp"
#include "quorvel/audio/history.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/core/unicode.hpp"
#include "writing.hpp"

namespace quorvel_cli::mcp::writing {

namespace core = quorvel_core;
namespace history = quorvel_audio::history;
using core::json::Value;
using core::transcript::Transcript;

namespace {

// The take belongs to the project, so the pointer must not be used after a change that could move
// or remove it.
Result<const core::Take*> active_take(const core::Project& project, const std::string& id) {
  auto line = project.line(id);
  if (!line) return tl::unexpected(std::move(line.error()));
  const core::Take* take = (*line)->active();
  if (take == nullptr) return core::fail("Choose a recorded line");
  return take;
}

// A word time in frames of the take, rounded to the nearest frame.
Result<uint64_t> frame_at(const Value& word, const char* name, uint32_t rate, uint64_t length) {
  const std::optional<uint64_t> ms = args::count(word, name);
  if (!ms) return core::fail("Provide timestamps in milliseconds");
  // 1500 ms at 48000 Hz is (72000000 + 500) / 1000 = 72000 frames. The wide type keeps a huge time
  // from wrapping to a small frame that would pass the length test.
  const unsigned __int128 frames = (static_cast<unsigned __int128>(*ms) * rate + 500) / 1000;
  // A word may end exactly at the end of the take; one frame more is refused and not pulled back.
  if (frames > length) return core::fail("Word time extends past the end of the take");
  return static_cast<uint64_t>(frames);
}

// Last step of both tools: saves the whole transcript as one history change on the line, then
// completes the caller's answer.
Result<ToolOutcome> saved(Call& call, const std::string& id, const Transcript& transcript,
                          Value out) {
  const history::Change change{history::Change::Transcript{transcript}};
  if (auto done = change.save(call.store, id); !done)
    return tl::unexpected(std::move(done.error()));
  // Has to follow the save, so the reading is made from the new words.
  out["reading"] = audio_ops::reading_of(call.store.project, id);
  return plain(std::move(out));
}

}  // namespace

Result<ToolOutcome> correct_word(Call& call) {
  const std::optional<uint64_t> word = args::count(call.arguments, "word");
  if (!word) return core::fail("Choose a word");
  // Refuses 0 before the subtraction further down, where it would wrap to a huge index.
  if (*word < 1) return core::fail("Word positions start at 1");
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto take = active_take(call.store.project, *id);
  if (!take) return tl::unexpected(std::move(take.error()));
  // A copy of the transcript as it stands with the take's edits. The correction changes this copy,
  // so the store keeps its words until `saved` runs.
  std::optional<Transcript> transcript = quorvel_audio::fragment::Edit::current(**take).transcript;
  if (!transcript) return core::fail("Transcribe this take first");
  auto text = args::required_text(call.arguments, "text");
  if (!text) return tl::unexpected(std::move(text.error()));
  if (auto corrected = transcript->correct(*word - 1, *text); !corrected)
    return tl::unexpected(std::move(corrected.error()));

  Value out = Value::object();
  out["id"] = *id;
  return saved(call, *id, *transcript, std::move(out));
}

// Builds a complete new transcript from the given words and replaces the old one with it. One bad
// word or time rejects the whole list before anything is saved, and the take needs no earlier
// transcript.
Result<ToolOutcome> set_transcript(Call& call) {
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto take = active_take(call.store.project, *id);
  if (!take) return tl::unexpected(std::move(take.error()));
  auto length = take_length(call.store, **take);
  if (!length) return tl::unexpected(std::move(length.error()));
  const Value* words = args::find(call.arguments, "words");
  // An empty array passes this test and the loop, which leaves transcript.check to accept or
  // refuse it.
  if (!words || !words->is_array()) return core::fail("Provide a list of timed words");

  const uint32_t rate = (*take)->format.sample_rate;
  Transcript transcript;
  transcript.engine = "external";
  // active_take has already found this id in the same project, so the lookup is dereferenced
  // directly.
  const core::Line& line = **call.store.project.line(*id);
  // The caller's locale comes first, then the line's own, then the project's.
  transcript.locale = args::text(call.arguments, "locale")
                          .value_or(line.locale.value_or(call.store.project.locale));
  for (const Value& given : *words) {
    auto text = args::required_text(given, "text");
    if (!text) return tl::unexpected(std::move(text.error()));
    const std::string_view trimmed = core::unicode::trim(*text);
    // Trimming comes first, so " hello " is accepted as "hello" while "two words" is refused.
    if (core::unicode::has_white_space(trimmed))
      return core::fail("Provide one word per timestamp");
    auto start = frame_at(given, "start_ms", rate, *length);
    if (!start) return tl::unexpected(std::move(start.error()));
    auto end = frame_at(given, "end_ms", rate, *length);
    if (!end) return tl::unexpected(std::move(end.error()));
    // `trimmed` is only a view of `text`, which ends with this pass of the loop, so the word gets
    // its own string.
    transcript.words.push_back({std::nullopt, std::string(trimmed), *start, *end});
  }
  // Runs once the list is complete, so it can judge the words together, and before the save, so a
  // refused list leaves the take as it was.
  if (auto checked = transcript.check(); !checked)
    return tl::unexpected(std::move(checked.error()));

  Value out = Value::object();
  out["id"] = *id;
  out["words"] = static_cast<uint64_t>(transcript.words.size());
  return saved(call, *id, transcript, std::move(out));
}

}  // namespace quorvel_cli::mcp::writing
