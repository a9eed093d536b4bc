// Chapter sequences and episode mixes written as delivery files.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "exports.hpp"
#include "quorvel/audio/export.hpp"
#include "quorvel/cli/jobs.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/job_request.hpp"
#include "quorvel/cli/mcp/selection.hpp"

namespace quorvel_cli::mcp::exports {

namespace core = quorvel_core;
namespace program = quorvel_audio::program;
using core::json::Value;

// Gathers the selected lines in selection order and passes them all on; unlike export_lines, it
// does not filter out podcast host tracks.
Result<ToolOutcome> export_sequence(Call& call) {
  auto selected = select_lines(call.store.project, call.arguments);
  if (!selected) return tl::unexpected(std::move(selected.error()));
  std::vector<const core::Line*> lines;
  // The ids come from a selection on this same project, so the lookup is dereferenced without a
  // test.
  for (const std::string& id : *selected) lines.push_back(*call.store.project.line(id));
  // Any gap past the render's limit is refused by it; a huge one must not wrap to a small one.
  const uint64_t gap = std::min<uint64_t>(args::count(call.arguments, "gap_ms").value_or(350),
                                          std::numeric_limits<uint32_t>::max());
  // Folder and name are settled before the job request is built, so a bad argument ends the call
  // before any rendering starts.
  auto folder = delivery_folder(call.store, call.arguments);
  if (!folder) return tl::unexpected(std::move(folder.error()));
  auto name = args::required_text(call.arguments, "name");
  if (!name) return tl::unexpected(std::move(name.error()));

  const jobs::Request request = job_request(call.context, call.arguments);
  // The cast loses nothing because the gap was capped above: 4294967296 becomes 4294967295 instead
  // of wrapping to 0.
  auto report = program::export_sequence(call.store, lines, *name, static_cast<uint32_t>(gap),
                                         *folder, overwrite(call.arguments),
                                         jobs::sequence_progress(request, call.store));
  if (!report) return tl::unexpected(std::move(report.error()));
  return plain(std::move(*report));
}

// Exports one episode named by id; line selection and gap arguments play no part here.
Result<ToolOutcome> export_episode(Call& call) {
  auto id = args::required_text(call.arguments, "episode_id");
  if (!id) return tl::unexpected(std::move(id.error()));
  // An unknown id fails here, before the folder is resolved.
  auto episode = call.store.project.episode(*id);
  if (!episode) return tl::unexpected(std::move(episode.error()));
  auto folder = delivery_folder(call.store, call.arguments);
  if (!folder) return tl::unexpected(std::move(folder.error()));

  // Episode ids are legal file stems: the files are "{id}_mix.wav" and "{id}_transcript.json".
  const jobs::Request request = job_request(call.context, call.arguments);
  // The episode's own id is passed as the file stem, so the request cannot choose another name.
  // `overwrite` applies as it does for sequences, and the report becomes the tool's answer
  // unchanged.
  auto report = program::export_episode(call.store, **episode, (*episode)->id, *folder,
                                        overwrite(call.arguments),
                                        jobs::episode_mix_progress(request, call.store));
  if (!report) return tl::unexpected(std::move(report.error()));
  return plain(std::move(*report));
}

}  // namespace quorvel_cli::mcp::exports
