/*
 * Builds a JSON preview of an export: the files it lays out, one page at a time, and which of
 * their paths already exist. The layout comes first, then each entry's trims are checked against
 * its recording's length, and only then are destinations and manifests counted and listed. The
 * counts cover the whole export, so each page walks all entries again whatever its offset.
 */
#include <string>
#include <utility>

#include "quorvel/audio/delivery.hpp"
#include "quorvel/audio/timeline.hpp"

namespace quorvel_audio::export_::layout {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::json::Value;

namespace {

// The refusal message in plan_export spells this number out, so the two have to change together.
constexpr uint64_t kPageLimit = 500;

}  // namespace

Result<Value> plan_export(const fs::path& root, const std::vector<const quorvel_core::Line*>& lines,
                          const Settings& settings, const fs::path& folder, uint64_t offset,
                          uint64_t limit) {
  if (limit < 1 || limit > kPageLimit) return fail("Choose 1 to 500 files per page");
  auto layout = Layout::create(lines, settings, folder);
  if (!layout) return fail(std::move(layout.error()));

  for (const Entry& entry : layout->entries) {
    auto length = timeline::edit_length(root, *entry.take);
    if (!length) {
      return fail(std::move(length.error()).context("Cannot read audio for " + entry.line->id));
    }
    // Rates and cuts are 32-bit, so each product fits in 64 bits.
    const uint64_t rate = entry.take->format.sample_rate;
    // Each side rounds down on its own: at 44100 Hz, 5 ms at both ends gives 220 + 220 = 440, not
    // 441.
    const uint64_t cut = rate * settings.cut_head_ms / 1000 + rate * settings.cut_tail_ms / 1000;
    if (cut >= *length) {
      return fail("Fixed trims remove the entire recording for " + entry.line->id);
    }
  }

  uint64_t file_count = 0;
  uint64_t existing_count = 0;
  Value files = Value::array();
  for (const Entry& entry : layout->entries) {
    for (const Destination& destination : entry.destinations) {
      // The index counts destinations across entries, so pages are measured in files, not lines.
      // Files off the page still have their status read, because existing_count needs them.
      const uint64_t index = file_count++;
      auto status = entry_status(destination.path);
      if (!status) return fail(std::move(status.error()));
      const bool present = fs::exists(*status);
      if (present) ++existing_count;
      if (index >= offset && files.size() < limit) {
        Value file = Value::object();
        file["id"] = entry.line->id;
        file["take"] = entry.take->id;
        file["path"] = destination.relative;
        file["exists"] = present;
        files.push_back(std::move(file));
      }
    }
  }

  Value manifests = Value::array();
  for (const fs::path& path : layout->manifests) {
    // Manifests are not paged. They raise existing_count but not file_count, so the first can
    // exceed the second.
    auto status = entry_status(path);
    if (!status) return fail(std::move(status.error()));
    const bool present = fs::exists(*status);
    if (present) ++existing_count;
    Value manifest = Value::object();
    manifest["path"] = path.lexically_relative(folder).generic_string();
    manifest["exists"] = present;
    manifests.push_back(std::move(manifest));
  }

  const uint64_t shown = files.size();
  Value plan = Value::object();
  plan["folder"] = folder.string();
  plan["settings"] = settings.to_value();
  plan["lines"] = layout->entries.size();
  plan["skipped_unrecorded"] = layout->skipped;
  plan["file_count"] = file_count;
  plan["existing_count"] = existing_count;
  plan["files"] = std::move(files);
  plan["manifests"] = std::move(manifests);
  // offset + shown cannot wrap: shown is 0 whenever offset is at or past file_count.
  if (shown > 0 && offset + shown < file_count) {
    // With 1200 files, offset 500 and limit 500, this gives 1000; the page at 1000 shows 200 and
    // ends with null.
    plan["next_offset"] = offset + shown;
  } else {
    plan["next_offset"] = nullptr;
  }
  return plan;
}

}  // namespace quorvel_audio::export_::layout
