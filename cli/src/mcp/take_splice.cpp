/*
 * Puts audio into a line, either over a range of its active take or as a whole new take, and
 * answers with the take that is active afterwards. import_audio resolves the file, line, text hash
 * and range before it writes. A whole file is then streamed through attach_file, while a
 * replacement is read as a clip and goes through splice_take. Both paths end in taken, which must
 * run after the write to describe its result.
 */
#include "quorvel/audio/audit.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/history.hpp"
#include "quorvel/audio/take.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/read_check.hpp"

#include "audio_ops.hpp"

namespace quorvel_cli::mcp::audio_ops {

namespace core = quorvel_core;
using core::json::Value;

// When the project has no check for the line, the answer is JSON null, so callers can store the
// result under a key without testing it.
Value reading_of(const core::Project& project, std::string_view id) {
  const auto reading = project.check_read(id);
  return reading ? quorvel_audio::audit::reading_json(*reading) : Value(nullptr);
}

namespace {

// The answer of a splice or an attachment: the line's active take.
Result<Value> taken(const core::Store& store, std::string_view line_id, bool replaced) {
  // The line is looked up anew, so the answer reflects the store after the write and not a pointer
  // taken before it.
  auto line = store.project.line(line_id);
  if (!line) return tl::unexpected(std::move(line.error()));
  const core::Take* active = (*line)->active();
  if (active == nullptr) return core::fail("Choose a recorded line");
  Value out = Value::object();
  out["id"] = std::string(line_id);
  out["take"] = active->id;
  out["replaced"] = replaced;
  out["duration_ms"] = active->duration();
  return out;
}

}  // namespace

// With a range, the fragment replaces those frames and the edit is saved as a history change.
// Without one, it is attached as a take, and only that path uses text_hash.
Result<Value> splice_take(core::Store& store, std::string_view line_id,
                          const quorvel_audio::fragment::Fragment& fragment,
                          const std::optional<Frames>& range, const std::string& text_hash) {
  std::string take_id;
  if (range) {
    auto edit = fragment.splice(store, line_id, range->first, range->second);
    if (!edit) return tl::unexpected(std::move(edit.error()));
    const quorvel_audio::history::Change change{
        quorvel_audio::history::Change::Edit{std::move(*edit)}};
    if (auto saved = change.save(store, line_id); !saved)
      return tl::unexpected(std::move(saved.error()));
  } else {
    auto attached = fragment.attach(store, line_id, text_hash);
    if (!attached) return tl::unexpected(std::move(attached.error()));
  }
  return taken(store, line_id, range.has_value());
}

Result<ToolOutcome> import_audio(Call& call) {
  auto file = project_file(call.store, call.arguments, "file");
  if (!file) return tl::unexpected(std::move(file.error()));
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto line = call.store.project.line(*id);
  if (!line) return tl::unexpected(std::move(line.error()));
  // The hash is of the line's text before the write and goes along with a newly attached take.
  const std::string text_hash = core::hash((*line)->text);

  std::optional<Frames> range;
  if (const Value* given = args::find(call.arguments, "range")) {
    const core::Take* active = (*line)->active();
    if (active == nullptr) return core::fail("Choose a recorded line");
    // A range only has meaning against a recorded take: its sample rate turns milliseconds into
    // frames, and its length bounds them.
    auto length = take_length(call.store, *active);
    if (!length) return tl::unexpected(std::move(length.error()));
    auto frames = parse_range(*given, *active, *length);
    if (!frames) return tl::unexpected(std::move(frames.error()));
    range = *frames;
  }

  if (!range) {
    // A whole new take is streamed, so a long file never has to fit in memory; it is the take
    // attaching the file's clip would give.
    core::Format format = call.store.project.audio;
    // A line that belongs to an episode gets a mono take whatever the project's channel count.
    // `format` is a copy, so the project's own setting stays as it was.
    if ((*line)->episode_id()) format.channels = 1;
    auto attached = quorvel_audio::attach_file(*file, format, call.store, *id, text_hash,
                                               {quorvel_audio::adjust::Fragment{}});
    if (!attached) return tl::unexpected(std::move(attached.error()));
    auto result = taken(call.store, *id, false);
    if (!result) return tl::unexpected(std::move(result.error()));
    return plain(std::move(*result));
  }
  // Only a replacement gets here. Its file is read into a clip first, because splice_take works on
  // a fragment.
  auto clip = quorvel_audio::Clip::read(*file);
  if (!clip) return tl::unexpected(std::move(clip.error()));
  auto result = splice_take(call.store, *id, quorvel_audio::fragment::Fragment(std::move(*clip)),
                            range, text_hash);
  if (!result) return tl::unexpected(std::move(result.error()));
  return plain(std::move(*result));
}

}  // namespace quorvel_cli::mcp::audio_ops
