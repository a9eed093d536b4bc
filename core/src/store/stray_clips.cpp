// Imported clips that no import is writing and nothing names any more: what imports killed
// before their commit leave under takes/<line>/imports/.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "quorvel/core/fd.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_core {

namespace fs = std::filesystem;

namespace {

struct Candidate {
  std::string relative;  // as project.json and the histories store it
  fs::path path;
};

// The clip files directly in each takes/<line>/imports folder, links and other names left out.
std::vector<Candidate> clip_files(const fs::path& root) {
  std::vector<Candidate> found;
  auto takes = local(root, "takes");
  if (!takes) return found;
  std::error_code error;
  for (fs::directory_iterator line(*takes, error), end; !error && line != end;
       line.increment(error)) {
    if (line->symlink_status(error).type() != fs::file_type::directory) continue;
    const std::string folder = "takes/" + line->path().filename().string() + "/imports";
    auto imports = local(root, folder);
    if (!imports) continue;
    std::error_code inner;
    for (fs::directory_iterator clip(*imports, inner), last; !inner && clip != last;
         clip.increment(inner)) {
      const std::string name = clip->path().filename().string();
      if (!imported_clip_name(name)) continue;
      if (clip->symlink_status(inner).type() != fs::file_type::regular) continue;
      found.push_back({folder + "/" + name, clip->path()});
    }
  }
  return found;
}

void add_references(const Project& project, std::set<std::string>& names) {
  for (const Line& line : project.lines)
    for (const Take& take : line.takes) {
      names.insert(take.file);
      for (const Piece& piece : take.edits) names.insert(piece.source);
    }
}

// Whether `text` (JSON) holds the path as a string of its own.
bool mentions(std::string_view text, const std::string& relative) {
  return text.find('"' + relative + '"') != std::string_view::npos;
}

// Drops the candidates any edit history names: undo and redo may bring their clips back.
void drop_in_histories(const fs::path& root, std::vector<Candidate>& left) {
  auto history = local(root, ".quorvel/history");
  if (!history) return;
  struct stat info {};
  if (::lstat(history->c_str(), &info) != 0 && errno == ENOENT) return;  // no history yet
  std::error_code error;
  for (fs::directory_iterator file(*history, error), end; !error && file != end && !left.empty();
       file.increment(error)) {
    if (file->symlink_status(error).type() != fs::file_type::regular) continue;
    auto text = read_file(file->path());
    // A history that cannot be read may name anything; nothing is removed then.
    if (!text) {
      left.clear();
      return;
    }
    std::erase_if(left, [&](const Candidate& clip) { return mentions(*text, clip.relative); });
  }
  if (error) left.clear();
}

}  // namespace

bool imported_clip_name(std::string_view name) {
  return random_name(name, "clip-", ".wav");
}

Leftovers stray_clips(const fs::path& root, const Project& project, std::string_view saved,
                      bool remove) {
  Leftovers found;
  std::vector<Candidate> left = clip_files(root);
  if (left.empty()) return found;
  std::set<std::string> named;
  add_references(project, named);
  std::erase_if(left, [&](const Candidate& clip) { return named.contains(clip.relative); });
  // The file on disk may name clips the project in memory no longer does.
  std::erase_if(left, [&](const Candidate& clip) { return mentions(saved, clip.relative); });
  if (left.empty()) return found;
  drop_in_histories(root, left);

  for (const Candidate& clip : left) {
    // Held until the file is gone, so the claim test and the removal see the same file.
    UniqueFd claim(::open(clip.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!claim || ::flock(claim.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat info {};
    if (::fstat(claim.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (remove && ::unlink(clip.path.c_str()) != 0) continue;
    ++found.count;
    found.bytes += static_cast<uint64_t>(info.st_size);
  }
  return found;
}

}  // namespace quorvel_core
