/*
 * Applies one audio edit to a line's active take and reports the take that is active afterwards.
 * The request passes through three steps: the line and its take are checked, the action name is
 * turned into a history change, and that change is saved to the store. Undo and redo need nothing
 * but their name, cuts need a range, and insert and replace also render audio from a source line.
 * Errors travel back as results, so a failure before the save step returns without reaching it.
 */
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/edit.hpp"
#include "quorvel/audio/history.hpp"
#include "quorvel/cli/mcp/arguments.hpp"

#include "audio_ops.hpp"

namespace quorvel_cli::mcp::audio_ops {

namespace core = quorvel_core;
namespace history = quorvel_audio::history;
using core::json::Value;

namespace {

// Returns a reference into the arguments or to one shared empty object. The empty object is static
// so that the reference outlives the call, and parse_range then decides what a missing range
// means.
const Value& range_argument(const Value& arguments, std::string_view name) {
  static const Value empty = Value::object();
  const Value* given = args::find(arguments, name);
  return given ? *given : empty;
}

// The audio that insert and replace copy: a range of another line's active take (or the same
// line's), rendered through its own edits, with its words.
Result<quorvel_audio::fragment::Fragment> source_fragment(const core::Store& store,
                                                          const Value& arguments) {
  auto source_id = args::required_text(arguments, "source_id");
  if (!source_id) return tl::unexpected(std::move(source_id.error()));
  auto line = store.project.line(*source_id);
  if (!line) return tl::unexpected(std::move(line.error()));
  const core::Take* take = (*line)->active();
  if (take == nullptr) return core::fail("Choose a recorded line");
  auto length = take_length(store, *take);
  if (!length) return tl::unexpected(std::move(length.error()));
  // Without source_range the whole take is copied, from frame 0 to its length. A given range
  // replaces both ends.
  Frames frames{0, *length};
  if (const Value* given = args::find(arguments, "source_range")) {
    auto read = parse_range(*given, *take, *length);
    if (!read) return tl::unexpected(std::move(read.error()));
    frames = *read;
  }
  auto clip = quorvel_audio::Clip::render_range(store.root, *take, frames.first, frames.second);
  if (!clip) return tl::unexpected(std::move(clip.error()));
  // The words are sliced with the same frames as the audio, so both cover the same stretch. A take
  // without a transcript gives a fragment without words.
  std::optional<core::transcript::Transcript> words;
  if (take->transcript) words = take->transcript->slice(frames.first, frames.second);
  return quorvel_audio::fragment::Fragment(std::move(*clip), std::move(words), std::nullopt);
}

Result<history::Change> change_for(core::Store& store, const std::string& line_id,
                                   const std::string& action, const Value& arguments) {
  // Undo and redo return before any range or length is read, so a range sent with them is ignored.
  if (action == "undo") return history::Change{history::Change::Undo{}};
  if (action == "redo") return history::Change{history::Change::Redo{}};

  auto line = store.project.line(line_id);
  if (!line) return tl::unexpected(std::move(line.error()));
  const core::Take* take = (*line)->active();
  if (take == nullptr) return core::fail("Choose a recorded line");
  auto length = take_length(store, *take);
  if (!length) return tl::unexpected(std::move(length.error()));

  const auto edit_of = [](Result<quorvel_audio::fragment::Edit> edit) -> Result<history::Change> {
    if (!edit) return tl::unexpected(std::move(edit.error()));
    return history::Change{history::Change::Edit{std::move(*edit)}};
  };
  // Revert goes through the same cut call with the range 0 to 0, and the caller's range is not
  // read.
  if (action == "revert")
    return edit_of(quorvel_audio::fragment::Edit::cut(*take, *length, action, 0, 0));

  // Split and insert act at a position rather than over a stretch, and this flag tells parse_range
  // so. Replace takes its range like the remaining actions, although it shares the source step
  // with insert.
  const bool point = action == "split" || action == "insert";
  auto range = parse_range(range_argument(arguments, "range"), *take, *length, point);
  if (!range) return tl::unexpected(std::move(range.error()));
  if (action != "insert" && action != "replace")
    return edit_of(
        quorvel_audio::fragment::Edit::cut(*take, *length, action, range->first, range->second));

  // Only insert and replace get here. The fragment comes from source_id, while the range still
  // refers to the line being edited.
  auto fragment = source_fragment(store, arguments);
  if (!fragment) return tl::unexpected(std::move(fragment.error()));
  return edit_of(fragment->splice(store, line_id, range->first, range->second));
}

}  // namespace

Result<ToolOutcome> edit_audio(Call& call) {
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto action = args::required_text(call.arguments, "action");
  if (!action) return tl::unexpected(std::move(action.error()));
  if (auto line = call.store.project.line(*id); !line)
    return tl::unexpected(std::move(line.error()));
  else if ((*line)->active() == nullptr)
    return core::fail("Choose a recorded line");

  auto change = change_for(call.store, *id, *action, call.arguments);
  if (!change) return tl::unexpected(std::move(change.error()));
  if (auto saved = change->save(call.store, *id); !saved)
    return tl::unexpected(std::move(saved.error()));

  // The line is looked up again because saving may change which take is active. The id, duration
  // and reading below therefore describe the state after the edit.
  auto line = call.store.project.line(*id);
  if (!line) return tl::unexpected(std::move(line.error()));
  const core::Take* active = (*line)->active();
  if (active == nullptr) return core::fail("Choose a recorded line");
  Value out = Value::object();
  out["id"] = *id;
  out["action"] = *action;
  out["take"] = active->id;
  out["duration_ms"] = active->duration();
  out["reading"] = reading_of(call.store.project, *id);
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::audio_ops
