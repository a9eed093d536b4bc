/*
 * Plans the path of each file in a delivery without creating anything on disk. Manifests are
 * resolved first; then each line with an active take gets a folder from its titles, a checked stem
 * and one destination per extension. The first problem ends the planning with an error, so a
 * caller gets a complete layout or none. The disk is inspected without following symbolic links.
 */
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "quorvel/audio/delivery.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_audio::export_::layout {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

constexpr size_t kFolderTitleLimit = 240;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// C0 controls, DEL and the C1 controls (UTF-8 C2 80 to C2 9F).
bool has_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    // The lead byte C2 also starts printable characters, so the next byte decides: C2 85 is a
    // control, C2 A0 is not.
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

// A missing or blank title becomes "other". Separators, control characters and a leading dot are
// refused, while other awkward characters are replaced, so "Act 1: Dawn" becomes "Act 1- Dawn".
Result<std::string> folder_component(const std::optional<std::string>& title) {
  std::string trimmed = trim(title.value_or(""));
  if (trimmed.empty()) trimmed = "other";
  if (trimmed.size() > kFolderTitleLimit || trimmed.front() == '.' ||
      trimmed.find_first_of("/\\") != std::string::npos || has_control(trimmed)) {
    return fail("Choose a folder title without path separators for " + trimmed);
  }
  std::string name = trimmed;
  for (char& c : name) {
    if (std::string_view(":*?\"<>|").find(c) != std::string_view::npos) c = '-';
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // Tested on the final name, since replacing characters and cutting trailing dots can turn an
  // accepted title into a reserved name.
  if (name.empty() || quorvel_core::reserved_filename(name)) {
    return fail("Choose a different folder title for " + trimmed);
  }
  return name;
}

// The folder of a recorded line, relative to the delivery folder ("" when flat).
Result<std::string> line_folder(const quorvel_core::Line& line, const Settings& settings,
                                const fs::path& folder) {
  std::vector<const std::optional<std::string>*> titles;
  if (settings.structure == "by-chapter" || settings.structure == "by-scene") {
    titles.push_back(&line.chapter);
  }
  // Scenes nest inside their chapter, so the order of these two entries is the folder order. Any
  // other structure leaves the list empty and the result "".
  if (settings.structure == "by-scene") titles.push_back(&line.scene);
  std::string relative;
  for (const auto* title : titles) {
    auto component = folder_component(*title);
    if (!component) return fail(std::move(component.error()));
    if (!relative.empty()) relative += "/";
    relative += *component;
    auto path = quorvel_core::local(folder, relative);
    if (!path) return fail(std::move(path.error()));
    auto status = entry_status(*path);
    if (!status) return fail(std::move(status.error()));
    // Checked at each level, as a file could block the chapter or the scene folder. A folder that
    // does not exist yet passes; a symbolic link does not, even one that leads to a folder.
    if (fs::exists(*status) && !fs::is_directory(*status)) {
      return fail("Folder name is already used by a file at " + path->string());
    }
  }
  return relative;
}

// Changes ASCII letters alone; bytes of other characters stay as they are, so names differing in
// the case of an accented letter count as different.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

Result<Layout> Layout::create(const std::vector<const quorvel_core::Line*>& lines,
                              const Settings& settings, const fs::path& folder) {
  if (auto valid = settings.validate(); !valid) return fail(std::move(valid.error()));

  Layout layout;
  const std::pair<bool, const char*> manifests[] = {{settings.manifest, "manifest.json"},
                                                    {settings.manifest_csv, "manifest.csv"}};
  for (const auto& [enabled, name] : manifests) {
    if (!enabled) continue;
    auto path = quorvel_core::local(folder, name);
    if (!path) return fail(std::move(path.error()));
    auto status = entry_status(*path);
    if (!status) return fail(std::move(status.error()));
    // An existing manifest file is accepted here; a folder with its name is not.
    if (fs::is_directory(*status)) return fail("Expected a file at " + path->string());
    layout.manifests.push_back(std::move(*path));
  }

  const std::vector<std::string> extensions = settings.extensions();
  std::set<std::string> taken;
  bool structure_checked = false;
  for (const quorvel_core::Line* line : lines) {
    const quorvel_core::Take* take = line->active();
    if (!take) {
      ++layout.skipped;
      continue;
    }
    // The structure is checked at the first line with a take, so a delivery in which all lines are
    // skipped does not fail over it.
    if (!structure_checked) {
      if (auto valid = settings.check_structure(); !valid) return fail(std::move(valid.error()));
      structure_checked = true;
    }
    auto relative_folder = line_folder(*line, settings, folder);
    if (!relative_folder) return fail(std::move(relative_folder.error()));

    const std::string& stem = line->file_stem ? *line->file_stem : line->id;
    // The stem becomes a file name in someone's delivery folder: keep it to a plain name.
    if (!quorvel_core::legal(stem, true) || quorvel_core::reserved_filename(stem)) {
      return fail("Choose a different file name for " + line->id);
    }

    // The entry keeps pointers to the line and its take, so the caller's lines must outlive the
    // layout.
    Entry entry{line, take, {}};
    for (const std::string& extension : extensions) {
      const std::string name = stem + "." + extension;
      std::string relative = relative_folder->empty() ? name : *relative_folder + "/" + name;
      // Compared in lower case with the folder included, because "A/Intro.wav" and "a/intro.wav"
      // are one file on a file system that ignores case.
      if (!taken.insert(lower(relative)).second) return fail("Filename collision: " + relative);
      auto path = quorvel_core::local(folder, relative);
      if (!path) return fail(std::move(path.error()));
      auto status = entry_status(*path);
      if (!status) return fail(std::move(status.error()));
      if (fs::is_directory(*status)) return fail("The output is a folder: " + relative);
      entry.destinations.push_back(Destination{std::move(relative), std::move(*path), extension});
    }
    layout.entries.push_back(std::move(entry));
  }
  return layout;
}

Result<fs::file_status> entry_status(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  // A missing entry is a normal answer, not an error: the status returned then makes both `exists`
  // and `is_directory` false.
  if (error && error != std::errc::no_such_file_or_directory) {
    return fail_os("Cannot read " + path.string(), error.value());
  }
  return status;
}

}  // namespace quorvel_audio::export_::layout
