#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "quorvel/core/leftovers.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/tool_ops.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_core {

namespace fs = std::filesystem;

namespace {

icu::UnicodeString unicode(std::string_view text) {
  // ICU lengths are 32-bit; names and paths are far shorter.
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
}

// Invalid UTF-8 in a file name becomes U+FFFD, as it would in the report's JSON.
std::string lossy_utf8(std::string_view text) {
  if (unicode::valid_utf8(text)) return std::string(text);
  std::string out;
  unicode(text).toUTF8String(out);
  return out;
}

// Full Unicode lower case, so Ärger and ärger are one delivery name.
std::string lower_case(std::string_view text) {
  icu::UnicodeString value = unicode(text);
  value.toLower(icu::Locale::getRoot());
  std::string out;
  value.toUTF8String(out);
  return out;
}

bool ends_with_wav(const std::string& lowered) {
  return lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, ".wav") == 0;
}

// A size as people read it: bytes, then KiB, MiB and GiB with one decimal.
std::string size_text(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

struct Report {
  const fs::path& root;
  const Project& project;
  std::string_view saved;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::set<std::string> referenced;

  void check_audio(const std::string& stored) {
    referenced.insert(stored);
    auto path = local(root, stored);
    std::error_code error;
    if (!path || !fs::is_regular_file(fs::symlink_status(*path, error)))
      errors.push_back("Missing audio: " + stored);
  }

  void check_entry(const fs::path& path) {
    std::string relative = lossy_utf8(path.lexically_relative(root).generic_string());
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (ends_with_wav(lower_case(relative)) && !referenced.contains(relative) &&
        relative.find("/imports/") == std::string::npos)
      warnings.push_back("Orphan WAV: " + relative);
  }

  // Every WAV under takes/ that no take names; imported clips belong to the edits of their line.
  // Depth first, each folder right after its own entry, links not followed. A folder or entry
  // that cannot be read is passed over and the walk goes on with the rest.
  void find_orphans() {
    auto takes = local(root, "takes");
    std::error_code error;
    if (!takes || !fs::is_directory(fs::symlink_status(*takes, error))) return;
    std::vector<fs::directory_iterator> open;
    open.emplace_back(*takes, error);
    if (error) return;
    while (!open.empty()) {
      fs::directory_iterator& at = open.back();
      if (at == fs::directory_iterator()) {
        open.pop_back();
        continue;
      }
      const fs::path path = at->path();
      const bool folder = at->symlink_status(error).type() == fs::file_type::directory;
      at.increment(error);
      // A folder that fails to read on gives up its remaining entries, not the whole walk.
      if (error) at = fs::directory_iterator();
      check_entry(path);
      if (!folder) continue;
      fs::directory_iterator inner(path, error);
      if (!error) open.push_back(std::move(inner));
    }
  }

  // Temporary files of writers that died mid-write: those of project.json beside it, of history
  // files, and the staging files of exports under exports/ that no export holds any more.
  void find_leftovers() {
    Leftovers found =
        quorvel_core::find_leftovers(root, project_temporary, Liveness::writers_locked);
    if (auto history = local(root, ".quorvel/history")) {
      found += quorvel_core::find_leftovers(
          *history, [](std::string_view name) { return atomic_temporary_ending(name, ".json"); },
          Liveness::writers_locked);
    }
    auto exports = local(root, "exports");
    std::error_code error;
    if (exports && fs::is_directory(fs::symlink_status(*exports, error))) {
      const auto in_folder = [&](const fs::path& folder) {
        found += quorvel_core::find_leftovers(folder, export_staging_name, Liveness::file_claimed);
        // Set-aside copies of replaced files live only while a publish runs.
        found += quorvel_core::find_leftovers(folder, set_aside_name, Liveness::writers_locked);
      };
      in_folder(*exports);
      for (fs::recursive_directory_iterator at(*exports, error), end; !error && at != end;
           at.increment(error)) {
        if (at->symlink_status(error).type() == fs::file_type::directory) in_folder(at->path());
      }
    }
    // The record of a commit that was killed, and the clips of imports killed before theirs.
    if (auto hidden = local(root, ".quorvel")) {
      found += quorvel_core::find_leftovers(
          *hidden, [](std::string_view name) { return name == "commit.json"; },
          Liveness::writers_locked);
    }
    found += stray_clips(root, project, saved, false);
    if (found.count > 0)
      warnings.push_back("Leftover temporary files: " + std::to_string(found.count) + " (" +
                         size_text(found.bytes) + ")");
  }
};

}  // namespace

json::Value validate(const Store& store) {
  const Project& project = store.project;
  Report report{store.root, project, store.bytes, {}, {}, {}};
  std::vector<std::string> changed;
  std::set<std::string> export_names;

  for (const Line& line : project.lines) {
    if (!line.archived) {
      const std::string& name = line.file_stem ? *line.file_stem : line.id;
      if (!export_names.insert(lower_case(name)).second)
        report.errors.push_back("Filename collision: " + name);
    }
    if (line.changed()) changed.push_back("script_changed: " + line.id);
    if (line.variant_of && !project.line(*line.variant_of))
      report.errors.push_back("Missing parent: " + *line.variant_of);
    for (const Take& take : line.takes) {
      report.check_audio(take.file);
      if (take.trashed) continue;
      for (const Piece& piece : take.edits) report.check_audio(piece.source);
    }
  }
  report.warnings = std::move(changed);
  report.find_orphans();
  report.find_leftovers();

  json::Value out = json::Value::object();
  out["ok"] = report.errors.empty();
  out["errors"] = report.errors;
  out["warnings"] = report.warnings;
  return out;
}

}  // namespace quorvel_core
