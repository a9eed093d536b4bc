// Remembering a speaker's voice in the project.

#include <utility>

#include "quorvel/audio/voice.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "writing.hpp"

namespace quorvel_cli::mcp::writing {

namespace core = quorvel_core;
namespace voice = quorvel_audio::voice;
using core::json::Value;

// All three required arguments are read before anything is touched, so a missing one returns its
// error with the project unchanged.
Result<ToolOutcome> set_voice(Call& call) {
  auto speaker = args::required_text(call.arguments, "speaker");
  if (!speaker) return tl::unexpected(std::move(speaker.error()));
  auto provider = args::required_text(call.arguments, "provider");
  if (!provider) return tl::unexpected(std::move(provider.error()));
  auto id = args::required_text(call.arguments, "voice");
  if (!id) return tl::unexpected(std::move(id.error()));

  // The provider's default voice is the starting point, so a call that gives no model keeps the
  // default's model even when it names another id.
  voice::Voice chosen = voice::Voice::for_provider(*provider);
  // The default's display name belongs to the default voice only.
  if (chosen.id != *id) chosen.name.clear();
  chosen.id = *id;
  if (const auto model = args::text(call.arguments, "model")) chosen.model = *model;
  // assign works on the project in memory and commit saves it, so a refused assignment returns
  // before anything is written.
  if (auto assigned = voice::Voice::assign(chosen, call.store.project, *speaker); !assigned)
    return tl::unexpected(std::move(assigned.error()));
  if (auto saved = call.store.commit(); !saved) return tl::unexpected(std::move(saved.error()));

  Value out = Value::object();
  out["speaker"] = *speaker;
  out["voice"] = chosen.to_value();
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::writing
