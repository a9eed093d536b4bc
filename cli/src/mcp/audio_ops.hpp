#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quorvel/audio/fragment.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/cli/mcp/tools.hpp"

// The operations of the tools that edit, transcribe, import and generate takes.
namespace quorvel_cli::mcp::audio_ops {

using quorvel_core::Result;

Result<ToolOutcome> edit_audio(Call& call);
Result<ToolOutcome> transcribe(Call& call);
Result<ToolOutcome> import_audio(Call& call);
Result<ToolOutcome> generate_speech(Call& call);

// Puts a fragment into a line: spliced over `range` of its active take as one undoable edit,
// or, without a range, added as its new active take. Answers {"id", "take", "replaced",
// "duration_ms"}.
Result<quorvel_core::json::Value> splice_take(quorvel_core::Store& store, std::string_view line_id,
                                              const quorvel_audio::fragment::Fragment& fragment,
                                              const std::optional<Frames>& range,
                                              const std::string& text_hash);

// The line's read check in its JSON form, or null.
quorvel_core::json::Value reading_of(const quorvel_core::Project& project, std::string_view id);

}  // namespace quorvel_cli::mcp::audio_ops
