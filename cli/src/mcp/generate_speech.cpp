/*
 * Generates spoken takes for script lines, using one provider's voice or, for `cast`, the voice
 * saved for each speaker. A request first becomes a list of planned items with voice and words
 * fixed, and a summary of that list is the whole answer unless `commit` is true. Billing consent
 * and the key are settled next. The items are then generated one after another and handed to
 * splice_take, with pickups fitted to their take beforehand. An error while planning ends the
 * request before any speech is made, whereas a failed generation or splice is recorded for its
 * line and the loop goes on.
 */
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/speech.hpp"
#include "quorvel/audio/voice.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/elevenlabs.hpp"
#include "quorvel/cli/mcp/progress.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/read_check.hpp"
#include "quorvel/core/unicode.hpp"

#include "audio_ops.hpp"

namespace quorvel_cli::mcp::audio_ops {

namespace core = quorvel_core;
namespace voice = quorvel_audio::voice;
using core::json::Value;

namespace {

// One line's work as settled by plan(); plan_result() describes it and the commit loop carries it
// out, so both use the same voice and words.
struct Planned {
  std::string id;
  std::string speaker;
  voice::Voice chosen;
  std::string text;
  std::optional<Frames> range;  // a pickup over these frames of the active take
};

// Characters as the paid provider counts them: Unicode scalar values.
uint64_t characters(std::string_view text) {
  uint64_t count = 0;
  // UTF-8 continuation bytes have 10 as their top two bits, so counting the other bytes counts
  // scalar values. "café" is five bytes long but gives 4, because its last byte, 0xA9, masks to
  // 0x80.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// For `cast` the request's `voice` and `model` are not read here; generate_speech refuses them
// earlier. For other providers they replace the provider's default voice field by field.
Result<voice::Voice> chosen_voice(const Value& arguments, const std::string& provider,
                                  const core::Project& project, const std::string& speaker) {
  if (provider == "cast") return voice::Voice::assigned(project, speaker);
  voice::Voice out = voice::Voice::for_provider(provider);
  out.provider = provider;
  if (auto id = args::text(arguments, "voice")) {
    out.id = std::move(*id);
    // The name belongs to the default voice, so it must not stay beside a different id.
    out.name.clear();
  }
  if (auto model = args::text(arguments, "model")) out.model = std::move(*model);
  // The check runs after the overrides, so it sees the final mix of provider, id and model.
  if (auto checked = voice::Voice::check(out); !checked)
    return tl::unexpected(std::move(checked.error()));
  return out;
}

// Keeps the selection's order and skips lines that need no work, but the first real error fails
// the whole plan. The result can therefore be empty, yet never partial because of an error.
Result<std::vector<Planned>> plan(const Call& call, const std::string& provider,
                                  const std::vector<std::string>& selected, bool missing_only) {
  const core::Project& project = call.store.project;
  const Value* range = args::find(call.arguments, "range");
  const std::optional<std::string> text = args::text(call.arguments, "text");
  std::vector<Planned> out;
  for (const std::string& id : selected) {
    auto found = project.line(id);
    if (!found) return tl::unexpected(std::move(found.error()));
    const core::Line& line = **found;
    // Podcast host lines are left out of ordinary runs; a range or a text, which generate_speech
    // ties to one explicit id, lets them in.
    if (line.episode_id() && !range && !text) continue;
    // This skip comes before the archived test, so an archived line that already has an active
    // take does not stop a missing-only run.
    if (missing_only && line.active() != nullptr) continue;
    if (line.archived) return core::fail("Restore " + id + " first");

    Planned item{id, line.character.value_or("Narrator"), {}, {}, std::nullopt};
    auto chosen = chosen_voice(call.arguments, provider, project, item.speaker);
    if (!chosen) return tl::unexpected(std::move(chosen.error()));
    item.chosen = std::move(*chosen);

    if (range) {
      const core::Take* take = line.active();
      if (take == nullptr) return core::fail("Choose a recorded line");
      auto length = take_length(call.store, *take);
      if (!length) return tl::unexpected(std::move(length.error()));
      // The range is resolved against the active take and its length, so item.range holds frames
      // of that take.
      auto frames = parse_range(*range, *take, *length);
      if (!frames) return tl::unexpected(std::move(frames.error()));
      item.range = *frames;
    }
    if (text) {
      item.text = *text;
    } else if (item.range) {
      // No null test is needed: item.range is set only after the block above found an active take.
      const core::Take* take = line.active();
      if (!take->transcript)
        return core::fail("Provide the words to speak or transcribe this take first");
      // The read check is optional, and `check` has to stay alive through the call below because
      // pickup_text gets a pointer into it.
      const auto check = project.check_read(id);
      item.text = take->transcript->pickup_text(item.range->first, item.range->second,
                                                check ? &*check : nullptr);
    } else {
      item.text = line.text;
    }
    // Runs for all three sources of words, so blank text is refused before anything is generated
    // or billed.
    if (core::unicode::blank(item.text)) return core::fail("Enter the words to speak for " + id);
    out.push_back(std::move(item));
  }
  return out;
}

// Serves as the dry-run answer and also supplies the billing flag that the commit path reads back.
// With lines of 40 and 25 characters, the second on ElevenLabs, `characters` is 65,
// `elevenlabs_lines` 1, `elevenlabs_characters` 25 and the flag true.
Value plan_result(const std::vector<Planned>& planned) {
  uint64_t total = 0;
  uint64_t paid_lines = 0;
  uint64_t paid_characters = 0;
  Value items = Value::array();
  for (const Planned& item : planned) {
    const uint64_t count = characters(item.text);
    total += count;
    if (item.chosen.provider == "elevenlabs") {
      ++paid_lines;
      paid_characters += count;
    }
    Value entry = Value::object();
    entry["id"] = item.id;
    entry["speaker"] = item.speaker;
    entry["voice"] = item.chosen.to_value();
    entry["text"] = item.text;
    entry["pickup"] = item.range.has_value();
    items.push_back(std::move(entry));
  }
  Value out = Value::object();
  out["committed"] = false;
  out["count"] = planned.size();
  out["characters"] = total;
  out["elevenlabs_lines"] = paid_lines;
  out["elevenlabs_characters"] = paid_characters;
  out["requires_billing_confirmation"] = paid_lines > 0;
  out["plan"] = std::move(items);
  return out;
}

// An entry of the `failed` list; the line's id ties the message to the plan.
Value failure(const std::string& id, std::string text) {
  Value out = Value::object();
  out["id"] = id;
  out["error"] = std::move(text);
  return out;
}

// A pickup made to sit in its take: in the take's format, quiet edges trimmed, the level of the
// words it replaces.
Result<std::pair<quorvel_audio::fragment::Fragment, std::optional<double>>> prepare_pickup(
    const core::Store& store, const Planned& item, quorvel_audio::fragment::Fragment generated,
    bool trim_edges, bool match_level) {
  // The line is looked up again because Planned holds only its id, not a pointer to the line or
  // its take.
  auto line = store.project.line(item.id);
  if (!line) return tl::unexpected(std::move(line.error()));
  const core::Take* take = (*line)->active();
  if (take == nullptr) return core::fail("Choose a recorded line");
  // Conversion comes first, so that trimming and level matching work on audio in the take's own
  // format.
  auto fragment = generated.convert(take->format);
  if (!fragment) return tl::unexpected(std::move(fragment.error()));
  // Trimming precedes the level match, so the quiet edges are no longer part of the fragment being
  // matched.
  if (trim_edges) *fragment = fragment->clean_edges();
  std::optional<double> gain;
  if (match_level) {
    auto original = quorvel_audio::Clip::render(store.root, *take);
    if (!original) return tl::unexpected(std::move(original.error()));
    // item.range must be set here; the caller ensures it by using this function for pickups only.
    auto matched = fragment->match_voice_level(*original, item.range->first, item.range->second);
    if (!matched) return tl::unexpected(std::move(matched.error()));
    gain = *matched;
  }
  return std::pair{std::move(*fragment), gain};
}

}  // namespace

Result<ToolOutcome> generate_speech(Call& call) {
  auto provider = args::required_text(call.arguments, "provider");
  if (!provider) return tl::unexpected(std::move(provider.error()));
  if (*provider == "cast" && (args::find(call.arguments, "voice") != nullptr ||
                              args::find(call.arguments, "model") != nullptr))
    return core::fail(
        "Project cast uses each speaker's saved voice and model. Choose one provider to override "
        "them.");
  auto selected = select_lines(call.store.project, call.arguments);
  if (!selected) return tl::unexpected(std::move(selected.error()));
  const bool pickup = args::find(call.arguments, "range") != nullptr;
  // The default depends on the request: true for whole lines, false with a range. The next test
  // thus fires only when missing_only true is sent along with a range.
  const bool missing_only = args::boolean(call.arguments, "missing_only").value_or(!pickup);
  if (pickup && missing_only) return core::fail("A pickup requires an existing recording");
  if (pickup || args::text(call.arguments, "text")) {
    const Value* ids = args::find(call.arguments, "ids");
    // The id must be spelled out in `ids` and also survive selection; a query that happens to
    // match one line is not enough.
    if (ids == nullptr || !ids->is_array() || ids->size() != 1 || selected->size() != 1)
      return core::fail("Provide one explicit line ID for a pickup or text override");
  }

  auto planned = plan(call, *provider, *selected, missing_only);
  if (!planned) return tl::unexpected(std::move(planned.error()));
  Value summary = plan_result(*planned);
  // Everything up to here only reads the project, so a request without `commit` generates and
  // saves nothing.
  if (!args::is_true(call.arguments, "commit")) return plain(std::move(summary));

  std::optional<std::string> key;
  if (summary["requires_billing_confirmation"].get<bool>()) {
    if (!args::is_true(call.arguments, "confirm_billing"))
      return core::fail("Obtain approval for ElevenLabs usage, then pass confirm_billing true");
    // A cast plan takes its voices from the project, so consent must be tied to a revision. Only
    // the presence of if_revision is tested at this point.
    if (*provider == "cast" && !args::text(call.arguments, "if_revision"))
      return core::fail("Pass if_revision from the reviewed cast plan before using ElevenLabs");
    if (auto access = voice::check_elevenlabs_access(); !access)
      return tl::unexpected(std::move(access.error()));
    auto read = elevenlabs_key();
    if (!read) return tl::unexpected(std::move(read.error()));
    key = std::move(*read);
  }

  const bool trim_edges = args::boolean(call.arguments, "trim_edges").value_or(true);
  const bool match_level = args::boolean(call.arguments, "match_level").value_or(true);
  Value generated = Value::array();
  Value failed = Value::array();
  const uint64_t total = planned->size();
  for (uint64_t i = 0; i < total; ++i) {
    const Planned& item = (*planned)[i];
    if (auto step = report_progress(call.context, i, total, "Generating takes"); !step)
      return tl::unexpected(std::move(step.error()));
    // Asked before each generation, so no speech is made from a plan that no longer fits the
    // project. The loop stops here, and later lines appear in neither list: with five planned and
    // a change seen at the third, `failed` gains one entry and the last two have none.
    if (call.store.changed()) {
      failed.push_back(
          failure(item.id, "The project changed. Refresh and review remaining lines."));
      break;
    }
    // A cast plan can mix providers, so the key is passed only for ElevenLabs items.
    auto made = voice::generate(item.chosen, item.text,
                                item.chosen.provider == "elevenlabs" ? key : std::nullopt);
    if (!made) {
      failed.push_back(failure(item.id, made.error().text()));
      continue;
    }
    // Generation can take a while, so cancellation is tested again before saving; the finished
    // audio is then dropped.
    if (cancelled(call.context)) {
      failed.push_back(failure(item.id, "Generation cancelled before saving this take"));
      continue;
    }
    auto line = call.store.project.line(item.id);
    if (!line) return tl::unexpected(std::move(line.error()));
    // The hash covers the line's script text, not item.text, which can differ for a pickup or a
    // text override.
    const std::string text_hash = core::hash((*line)->text);
    // A placeholder that gives `placed` a value to start from; both branches below overwrite it or
    // leave the iteration.
    Result<Value> placed = core::fail("");
    std::optional<double> gain;
    if (item.range) {
      auto prepared = prepare_pickup(call.store, item, std::move(*made), trim_edges, match_level);
      if (!prepared) {
        failed.push_back(failure(item.id, prepared.error().text()));
        continue;
      }
      gain = prepared->second;
      placed = splice_take(call.store, item.id, prepared->first, item.range, text_hash);
    } else {
      placed = splice_take(call.store, item.id, *made, std::nullopt, text_hash);
    }
    if (!placed) {
      failed.push_back(failure(item.id, placed.error().text()));
      continue;
    }
    // `gain_db` is added only for pickups with level matching on, and is null when the match gave
    // no gain.
    if (item.range && match_level) (*placed)["gain_db"] = gain ? Value(*gain) : Value(nullptr);
    generated.push_back(std::move(*placed));
  }
  if (auto step = report_progress(call.context, total, total, "Takes saved"); !step)
    return tl::unexpected(std::move(step.error()));

  Value out = Value::object();
  out["committed"] = true;
  out["planned"] = total;
  out["generated"] = std::move(generated);
  out["failed"] = std::move(failed);
  out["cancelled"] = cancelled(call.context);
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::audio_ops
