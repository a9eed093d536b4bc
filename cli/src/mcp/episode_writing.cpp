// Creating and changing podcast episodes, and splitting a two-host recording into their tracks.

#include <string>
#include <utility>

#include "quorvel/cli/jobs.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/job_request.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/core/record_json.hpp"
#include "writing.hpp"

namespace quorvel_cli::mcp::writing {

namespace core = quorvel_core;
using core::json::Value;

// Changes an episode when episode_id is given and creates one otherwise. Both branches alter only
// the project in memory and leave an id behind; the shared tail commits the store and builds the
// reply.
Result<ToolOutcome> save_episode(Call& call) {
  core::Project& project = call.store.project;
  std::string id;
  if (const auto given = args::text(call.arguments, "episode_id")) {
    auto found = project.episode(*given);
    if (!found) return tl::unexpected(std::move(found.error()));
    // The edits go into a copy, so the project's own episode stays as it was until update_episode
    // is called with the result. Fields that are not sent keep their old values, and hosts cannot
    // be changed on this path.
    core::episode::Episode changed = **found;
    if (const auto title = args::text(call.arguments, "title")) changed.title = *title;
    if (const auto outline = args::text(call.arguments, "outline")) changed.outline = *outline;
    if (const auto notes = args::text(call.arguments, "notes")) changed.notes = *notes;
    if (auto updated = project.update_episode(changed); !updated)
      return tl::unexpected(std::move(updated.error()));
    id = changed.id;
  } else {
    // A new episode needs a title and two hosts, while outline and notes fall back to empty text.
    auto title = args::required_text(call.arguments, "title");
    if (!title) return tl::unexpected(std::move(title.error()));
    auto host_a = args::required_text(call.arguments, "host_a");
    if (!host_a) return tl::unexpected(std::move(host_a.error()));
    auto host_b = args::required_text(call.arguments, "host_b");
    if (!host_b) return tl::unexpected(std::move(host_b.error()));
    auto created =
        project.create_episode(std::move(*title), {std::move(*host_a), std::move(*host_b)},
                               args::text(call.arguments, "outline").value_or(""),
                               args::text(call.arguments, "notes").value_or(""));
    if (!created) return tl::unexpected(std::move(created.error()));
    id = created->id;
  }
  // One commit serves both branches. A refused update or creation has already returned, so it
  // never gets this far.
  if (auto saved = call.store.commit(); !saved) return tl::unexpected(std::move(saved.error()));
  // Read back by id, so the reply shows the episode as the project now holds it.
  auto episode = project.episode(id);
  if (!episode) return tl::unexpected(std::move(episode.error()));
  Value out = Value::object();
  out["episode"] = core::json::to_value(**episode);
  return plain(std::move(out));
}

Result<ToolOutcome> import_episode(Call& call) {
  auto id = args::required_text(call.arguments, "episode_id");
  if (!id) return tl::unexpected(std::move(id.error()));
  // The file and the episode are both checked before the job request is built, so a bad argument
  // is reported without starting the split.
  if (auto path = project_file(call.store, call.arguments, "file"); !path)
    return tl::unexpected(std::move(path.error()));
  if (auto episode = call.store.project.episode(*id); !episode)
    return tl::unexpected(std::move(episode.error()));
  // The job receives the store itself, and this function makes no commit of its own. The reply
  // lists the tracks in the order the job returns them.
  auto tracks = jobs::split_hosts(job_request(call.context, call.arguments), call.store, *id,
                                  *args::text(call.arguments, "file"));
  if (!tracks) return tl::unexpected(std::move(tracks.error()));
  Value out = Value::object();
  out["tracks"] = Value::array();
  for (const std::string& track : *tracks) out["tracks"].push_back(track);
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::writing
