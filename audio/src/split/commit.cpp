/*
 * Adds a prepared pair of host files to the project as one new take per track. add_takes edits the
 * project in memory and passes the file moves to the store; HostFiles::commit wraps it, putting
 * the old project back on failure and deleting the source segments only after success.
 */
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/split.hpp"
#include "quorvel/core/clock.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_audio::split {

using quorvel_core::fail;

namespace {

// The host file as the commit's move names it: relative to the project root, "/"-separated.
Result<std::string> project_relative(const std::filesystem::path& root,
                                     const std::filesystem::path& path) {
  // Works on the path text alone, without resolving links. With the root /p, /p/.quorvel/host-1
  // becomes ".quorvel/host-1", while /p/../q/f becomes "../q/f" and is refused.
  const std::filesystem::path relative = path.lexically_normal().lexically_relative(root);
  const std::string text = relative.generic_string();
  if (relative.empty() || relative.is_absolute() || text == "." || text.starts_with("../") ||
      text == "..") {
    return fail("Host file lies outside the project: " + path.string());
  }
  std::string out = text;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

uint64_t duration_ms(uint64_t frames, uint32_t rate) {
  if (rate == 0) return 0;
  // The 128-bit product cannot overflow, and the division rounds down: 66150 frames at 44100 Hz
  // give 1500 ms.
  const unsigned __int128 ms = static_cast<unsigned __int128>(frames) * 1000 / rate;
  return ms > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ms);
}

quorvel_core::Take host_take(const std::string& id, std::string file, const HostFile& host,
                             Format format, uint64_t dropped, const std::string& stamp) {
  quorvel_core::Take take;
  take.id = id;
  take.file = std::move(file);
  take.recorded_at = quorvel_core::now();
  take.duration_ms = duration_ms(host.frames, format.sample_rate);
  take.format = format;
  take.peak_dbfs = peak_dbfs(host.peak);
  take.clipped = is_clipped(host.peak);
  take.xruns = dropped;
  // Both takes of a pair carry the stamp of their file names.
  take.extra["podcast_pair"] = stamp;
  return take;
}

Status add_takes(HostFiles& files, quorvel_core::Store& store) {
  auto episode = store.project.episode(files.episode);
  if (!episode) return fail(std::move(episode.error()));
  // The tracks were noted when the files were prepared; if the episode names others by now, the
  // takes would land on the wrong hosts.
  if ((*episode)->tracks != files.tracks) return fail(kHostsChangedMessage);

  // Taken once, before the loop, so that both files share it.
  const std::string stamp = quorvel_core::stamp();
  std::vector<quorvel_core::Move> moves;
  for (size_t host = 0; host < 2; ++host) {
    auto source = project_relative(store.root, files.files[host].file.path());
    if (!source) return fail(std::move(source.error()));
    auto line = store.project.edit(files.tracks[host]);
    if (!line) return fail(std::move(line.error()));
    const std::string take_id = (*line)->next_take();
    std::string take_file = "takes/" + (*line)->id + "/" + take_id + "_" + stamp + ".wav";
    // take_file is copied into the move here and given away to the take just below, so this order
    // matters.
    moves.push_back(quorvel_core::Move{std::move(*source), take_file});
    (*line)->takes.push_back(host_take(take_id, std::move(take_file), files.files[host],
                                       files.format, files.dropped[host], stamp));
    (*line)->select(take_id);
  }
  return store.commit(moves);
}

}  // namespace

Result<std::array<std::string, 2>> HostFiles::commit(HostFiles files, quorvel_core::Store& store) {
  // add_takes may fail on the second host after changing the first one's track, so the whole
  // project is saved beforehand.
  const quorvel_core::Project before = store.project;
  if (auto added = add_takes(files, store); !added) {
    // The commit undid its own moves; the host files go with `files`.
    store.project = before;
    return fail(std::move(added.error()));
  }
  // Only after the commit has succeeded; until then the files must still vanish with their owner.
  for (auto& host : files.files) host.file.keep();
  // The segments are redundant now; one left behind is only a stray file.
  for (const std::string& source : files.sources) {
    if (auto path = quorvel_core::local(store.root, source); path) ::unlink(path->c_str());
  }
  return files.tracks;
}

}  // namespace quorvel_audio::split
