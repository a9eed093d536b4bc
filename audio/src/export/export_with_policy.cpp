/*
 * Runs a whole export of lines into an existing delivery folder and returns a JSON summary. The
 * folder is resolved and checked, a layout of files is planned, leftovers are swept, and then the
 * takes are opened, rendered by run_lines and delivered together. Results of the rendering are
 * held by entry index, which ties takes, estimates and encoded files to the layout. An error at
 * any stage ends the export before the later ones start.
 */
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "quorvel/audio/export.hpp"
#include "quorvel/audio/publish.hpp"
#include "stages.hpp"

namespace quorvel_audio::export_ {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::json::Value;
using timeline::Timeline;

namespace {

// A status that cannot be read is returned as an error, not taken to mean that the path is free.
Status refuse_existing(const fs::path& path) {
  auto status = layout::entry_status(path);
  if (!status) return fail(std::move(status.error()));
  if (fs::exists(*status)) {
    return fail("A file already exists at " + path.string() + ". Choose a new delivery folder.");
  }
  return {};
}

// Stops at the first path already taken, manifests first, so the message names one file even if
// several exist.
Status refuse_existing(const layout::Layout& layout) {
  for (const auto& manifest : layout.manifests) {
    if (auto ok = refuse_existing(manifest); !ok) return ok;
  }
  for (const auto& entry : layout.entries) {
    for (const auto& destination : entry.destinations) {
      if (auto ok = refuse_existing(destination.path); !ok) return ok;
    }
  }
  return {};
}

}  // namespace

Result<Value> export_with_policy(const quorvel_core::Store& store,
                                 const std::vector<const quorvel_core::Line*>& lines,
                                 const Settings& settings, const fs::path& folder, bool overwrite,
                                 const Job& job) {
  std::error_code error;
  // Resolves symbolic links, so the check below judges the real location and the planned paths are
  // built on it. canonical fails if the folder does not exist, so a missing one is reported, not
  // created.
  const fs::path delivery = fs::canonical(folder, error);
  if (error) return fail_os("Cannot open the delivery folder " + folder.string(), error.value());
  // Tests the folder through a name inside it, whether or not a manifest.json will be written.
  // This has to come before the sweep, which removes files.
  if (auto allowed = store.check_output(delivery / "manifest.json"); !allowed) {
    return fail(std::move(allowed.error()));
  }
  auto layout = layout::Layout::create(lines, settings, delivery);
  if (!layout) return fail(std::move(layout.error()));
  // A killed export into this folder left its staging files; they go before anything is checked.
  std::set<fs::path> folders;
  // A set, because many destinations share a folder and it then goes to the sweep once.
  for (const auto& manifest : layout->manifests) folders.insert(manifest.parent_path());
  for (const auto& entry : layout->entries)
    for (const auto& destination : entry.destinations)
      folders.insert(destination.path.parent_path());
  if (auto swept = publish::sweep(store.root, folders); !swept)
    return fail(std::move(swept.error()));
  // Refuses before the costly rendering. The flag is also passed to deliver, since a file may
  // appear while the lines are being encoded.
  if (!overwrite) {
    if (auto ok = refuse_existing(*layout); !ok) return fail(std::move(ok.error()));
  }

  // Every take is opened before any audio is read, which also gives the progress total.
  std::vector<Timeline> takes;
  std::vector<uint64_t> estimate;
  takes.reserve(layout->entries.size());
  estimate.reserve(layout->entries.size());
  for (const auto& entry : layout->entries) {
    auto take = Timeline::take(store.root, *entry.take);
    // One take that cannot be opened ends the export here, before any line has been rendered.
    if (!take) return fail(std::move(take.error()).context("Audio decoding error"));
    auto work = take->work(settings);
    if (!work) return fail(std::move(work.error()));
    takes.push_back(std::move(*take));
    estimate.push_back(*work);
  }

  // Sized in advance with an empty slot for each entry. A job fills just the slot of its own index
  // and the vector does not grow, so jobs on different threads need no lock around it.
  std::vector<std::optional<stages::Encoded>> encoded(layout->entries.size());
  auto rendered = stages::run_lines(
      layout->entries.size(), job.jobs, estimate, job.progress, job.lines,
      [&](size_t i, const stages::BeforeBlock& before) -> Status {
        auto line = stages::export_line(takes[i], layout->entries[i], settings, before);
        if (!line) return fail(std::move(line.error()));
        encoded[i] = std::move(*line);
        return {};
      });
  if (!rendered) return fail(std::move(rendered.error()));

  // Reached once all lines have rendered, so a failed line leaves no part of the export published.
  auto delivered = stages::deliver(store, *layout, settings, encoded, overwrite);
  if (!delivered) return fail(std::move(delivered.error()));

  Value result = Value::object();
  result["ok"] = true;
  result["output_dir"] = delivery.string();
  result["manifest_path"] =
      delivered->manifest ? Value(delivered->manifest->string()) : Value(nullptr);
  // Lines left out of the layout are subtracted: 10 lines with 3 skipped report 7 exported. This
  // counts lines, whereas file_count counts audio files, and a line may have several destinations.
  result["exported_count"] = lines.size() - layout->skipped;
  result["skipped_unrecorded"] = layout->skipped;
  result["file_count"] = delivered->files;
  result["warnings"] = Value::array();
  return result;
}

}  // namespace quorvel_audio::export_
