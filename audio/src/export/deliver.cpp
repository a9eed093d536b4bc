/*
 * Gathers the encoded files of all lines, adds the manifests that describe them, and publishes
 * everything in a single call. An error before that call publishes nothing.
 */
#include <utility>

#include "quorvel/audio/publish.hpp"
#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::fail;
using quorvel_core::json::Value;

Result<Delivered> deliver(const quorvel_core::Store& store, const layout::Layout& layout,
                          const Settings& settings, std::vector<std::optional<Encoded>>& encoded,
                          bool overwrite) {
  if (encoded.size() != layout.entries.size()) return fail("Export lines do not match the layout");
  std::vector<Value> records;
  std::vector<Staged> staged;
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    if (!encoded[i]) return fail("Export line was not rendered");
    // Records are made while the line still holds its files; the loop below moves them out.
    for (size_t f = 0; f < encoded[i]->files.size(); ++f) {
      records.push_back(record(layout.entries[i], *encoded[i], f));
    }
    for (auto& file : encoded[i]->files) staged.push_back(std::move(file));
  }
  Delivered delivered;
  // Counted before the manifests join the batch, so the reported number covers audio files alone.
  delivered.files = staged.size();

  for (const auto& path : layout.manifests) {
    const bool json = path.filename() == "manifest.json";
    auto file =
        stage(path, json ? manifest_json(store.project, settings, records) : manifest_csv(records));
    if (!file) return fail(std::move(file.error()));
    // Stays unset when the layout has no manifest.json, and the export result then reports null
    // for its path.
    if (json) delivered.manifest = path;
    staged.push_back(std::move(*file));
  }
  if (auto published = publish::publish(store.root, std::move(staged), overwrite); !published) {
    return fail(std::move(published.error()));
  }
  return delivered;
}

}  // namespace quorvel_audio::export_::stages
