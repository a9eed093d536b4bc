// The host split of an imported two-host recording, reported in frames.

#include <utility>

#include "quorvel/audio/split.hpp"
#include "quorvel/cli/jobs.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_cli::jobs {

namespace split = quorvel_audio::split;

// Opens and prepares the two host files first and commits them last, so a failure in the earlier
// steps returns before the commit is reached.
Result<std::array<std::string, 2>> split_hosts(const Request& request, Store& store,
                                               std::string_view episode_id, std::string_view file) {
  auto path = quorvel_core::local(store.root, file);
  if (!path) return quorvel_core::fail(std::move(path.error()));
  auto pair = split::HostPair::open(*path);
  if (!pair) return quorvel_core::fail(std::move(pair.error()));

  split::Progress progress;
  // The callback holds references to the parameters and must not be kept after this call. The
  // guard is off, so a project changed meanwhile does not stop the split at this step.
  progress.frames = [&](uint64_t done, uint64_t total) {
    return step(request, store, kHostSplitProgress, done, total, false);
  };
  auto files = split::HostPair::prepare(std::move(*pair), store, episode_id, &progress);
  if (!files) return quorvel_core::fail(std::move(files.error()));
  return split::HostFiles::commit(std::move(*files), store);
}

}  // namespace quorvel_cli::jobs
