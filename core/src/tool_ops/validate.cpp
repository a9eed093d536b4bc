#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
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
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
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

bool ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Folders and plain files under takes/, read in one walk: depth first, each folder right after its
// own entry, links not followed. A folder or entry that cannot be read is passed over and the walk
// goes on with the rest; only the folders read to their end are in `folders`.
struct TakesTree {
  bool walked = false;
  // Relative to the project, in walk order: every entry that may be named like a WAV file.
  std::vector<std::string> entries;
  // Each folder read to its end, with the names of the plain files in it, sorted.
  std::unordered_map<std::string, std::vector<std::string>> folders;

  void walk(const fs::path& root) {
    auto takes = local(root, "takes");
    std::error_code error;
    if (!takes || !fs::is_directory(fs::symlink_status(*takes, error))) return;
    struct Folder {
      std::unique_ptr<DIR, int (*)(DIR*)> stream;
      std::string relative;
      std::vector<std::string> files;
    };
    std::vector<Folder> open;
    const auto enter = [&](const std::string& relative) {
      DIR* stream = ::opendir((root / relative).c_str());
      if (stream) open.push_back(Folder{{stream, ::closedir}, relative, {}});
      return stream != nullptr;
    };
    walked = enter("takes");
    while (!open.empty()) {
      Folder& at = open.back();
      errno = 0;
      const dirent* entry = ::readdir(at.stream.get());
      if (!entry) {
        // A folder that fails to read on gives up its remaining entries, not the whole walk.
        if (errno == 0) {
          std::sort(at.files.begin(), at.files.end());
          folders.emplace(std::move(at.relative), std::move(at.files));
        }
        open.pop_back();
        continue;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string relative = at.relative + "/" + std::string(name);
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::lstat((root / relative).c_str(), &info) == 0) {
          type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
        }
      }
      if (type == DT_REG) at.files.emplace_back(name);
      // An ASCII name keeps its last four bytes through the clean-up before the WAV test.
      if (!ascii(name) ||
          ends_with_wav(lower_case(name.substr(name.size() > 4 ? name.size() - 4 : 0))))
        entries.push_back(relative);
      if (type == DT_DIR) enter(relative);
    }
  }

  // Whether `relative` is a plain file, when the walk read the whole folder holding it.
  std::optional<bool> plain_file(std::string_view relative) const {
    const size_t slash = relative.rfind('/');
    if (!walked || slash == std::string_view::npos) return std::nullopt;
    const auto folder = folders.find(std::string(relative.substr(0, slash)));
    if (folder == folders.end()) return std::nullopt;
    return std::binary_search(folder->second.begin(), folder->second.end(),
                              relative.substr(slash + 1));
  }
};

struct Report {
  const fs::path& root;
  const Project& project;
  std::string_view saved;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::unordered_set<std::string> referenced;
  TakesTree tree;

  void check_audio(const std::string& stored) {
    referenced.insert(stored);
    // Thousands of takes: the walk of takes/ answers for what it read, without a look-up each.
    if (safe_relative(stored)) {
      if (const auto plain = tree.plain_file(stored)) {
        if (!*plain) errors.push_back("Missing audio: " + stored);
        return;
      }
    }
    auto path = local(root, stored);
    std::error_code error;
    if (!path || !fs::is_regular_file(fs::symlink_status(*path, error)))
      errors.push_back("Missing audio: " + stored);
  }

  void check_entry(const std::string& entry) {
    std::string relative = lossy_utf8(entry);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (ends_with_wav(lower_case(relative)) && !referenced.contains(relative) &&
        relative.find("/imports/") == std::string::npos)
      warnings.push_back("Orphan WAV: " + relative);
  }

  // Every WAV under takes/ that no take names; imported clips belong to the edits of their line.
  void find_orphans() {
    for (const std::string& entry : tree.entries) check_entry(entry);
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
  Report report{store.root, project, store.bytes, {}, {}, {}, {}};
  report.tree.walk(store.root);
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
