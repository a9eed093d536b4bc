// Selecting, trashing, restoring, copying and moving takes. Trashing moves a take's file into
// the project's trash; no take audio is ever deleted here.

#include <optional>
#include <string>
#include <utility>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/fragment.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/core/hash.hpp"
#include "writing.hpp"

namespace quorvel_cli::mcp::writing {

namespace core = quorvel_core;
using core::json::Value;

namespace {

// The take rendered with its edits, added to `target` as its new active take with the source's
// words and voice details.
Result<std::string> copy_take(core::Store& store, const std::string& line_id,
                              const std::string& take_id, const Value& arguments) {
  // Source line, take and destination are resolved before rendering, so a wrong id fails early and
  // leaves the store untouched.
  auto line = store.project.line(line_id);
  if (!line) return tl::unexpected(std::move(line.error()));
  const core::Take* take = nullptr;
  for (const core::Take& candidate : (*line)->takes)
    if (candidate.id == take_id && !candidate.trashed) take = &candidate;
  if (take == nullptr) return core::fail("Choose a take outside the trash");
  auto target = args::required_text(arguments, "target");
  if (!target) return tl::unexpected(std::move(target.error()));
  auto destination = store.project.line(*target);
  if (!destination) return tl::unexpected(std::move(destination.error()));
  // The copy will belong to the destination, so it carries the hash of that line's text and not of
  // the source's.
  const std::string text_hash = core::hash((*destination)->text);

  auto clip = quorvel_audio::Clip::render(store.root, *take);
  if (!clip) return tl::unexpected(std::move(clip.error()));
  // Stays empty when the source take has no voice details, so the fragment is built without them.
  std::optional<Value> voice;
  if (const auto found = take->extra.find("voice"); found != take->extra.end())
    voice = found->second;
  // `take` points into the store's project, and this is its last use. The fragment has to be
  // complete before attach, which adds a take and may move the existing ones when the target is
  // the same line.
  const quorvel_audio::fragment::Fragment fragment(std::move(*clip), take->transcript,
                                                   std::move(voice));
  return fragment.attach(store, *target, text_hash);
}

}  // namespace

Result<ToolOutcome> manage_take(Call& call) {
  auto take = args::required_text(call.arguments, "take");
  if (!take) return tl::unexpected(std::move(take.error()));
  auto action = args::required_text(call.arguments, "action");
  if (!action) return tl::unexpected(std::move(action.error()));

  // Starts as the given id, which still holds after an action on the take in place. Moving and
  // copying replace it with the id the store gives back.
  std::string result_take = *take;
  if (*action == "move") {
    // Both ids are read before the store is called, so a missing argument moves nothing.
    auto id = args::required_text(call.arguments, "id");
    if (!id) return tl::unexpected(std::move(id.error()));
    auto target = args::required_text(call.arguments, "target");
    if (!target) return tl::unexpected(std::move(target.error()));
    auto moved = call.store.move_take(*id, *take, *target);
    if (!moved) return tl::unexpected(std::move(moved.error()));
    result_take = std::move(*moved);
  } else if (*action == "copy") {
    auto id = args::required_text(call.arguments, "id");
    if (!id) return tl::unexpected(std::move(id.error()));
    // The arguments are passed along because copy_take reads the target line from them itself.
    auto copied = copy_take(call.store, *id, *take, call.arguments);
    if (!copied) return tl::unexpected(std::move(copied.error()));
    result_take = std::move(*copied);
  } else {
    auto id = args::required_text(call.arguments, "id");
    if (!id) return tl::unexpected(std::move(id.error()));
    // Any action other than move or copy goes to the store as it was given, and the store's error
    // is returned if it refuses.
    if (auto managed = call.store.manage(*id, *take, *action); !managed)
      return tl::unexpected(std::move(managed.error()));
  }

  Value out = Value::object();
  out["action"] = *action;
  out["take"] = std::move(result_take);
  const std::optional<std::string> target = args::text(call.arguments, "target");
  // Names the line where the take ended up: a copy from line A to line B answers with B. Without a
  // target it is the given line. That dereference relies on the three branches above, which return
  // early when `id` is missing.
  out["id"] = target ? *target : *args::text(call.arguments, "id");
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::writing
