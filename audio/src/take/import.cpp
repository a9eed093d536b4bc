#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/conversion.hpp"
#include "quorvel/audio/take.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/claims.hpp"
#include "quorvel/core/crash_point.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/random_name.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::UniqueFd;

namespace {

using quorvel_core::random_suffix;

constexpr int kNameAttempts = 64;

// Removes the file it names when it goes away, unless kept.
struct NewFile {
  std::filesystem::path path;
  bool keep = false;

  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

void sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

// Folders made for a new file, innermost first, removed again (when still empty) unless kept:
// the line's folders are made before the source is known to decode, and a failed import leaves
// the project as it was.
struct NewFolders {
  std::vector<std::filesystem::path> paths;
  bool keep = false;

  NewFolders() = default;
  NewFolders(const NewFolders&) = delete;
  NewFolders& operator=(const NewFolders&) = delete;
  ~NewFolders() {
    if (keep) return;
    for (const auto& path : paths) ::rmdir(path.c_str());
  }
};

// A new, empty file in the line's imports folder, removed again unless kept; declared first, the
// folders go after the file.
struct ImportFile {
  NewFolders folders;
  std::string folder_relative;
  std::filesystem::path folder;
  std::string name;
  NewFile file;
  UniqueFd fd;

  // Synchronises the file and its folder and keeps it; the piece over its first `frames`. The
  // file stays claimed until a commit names it, so no other program's sweep takes it meanwhile.
  Result<quorvel_core::Piece> keep(uint64_t frames) {
    if (::fsync(fd.get()) != 0) return fail_os("Cannot flush " + file.path.string(), errno);
    sync_folder(folder);
    quorvel_core::hold_claim(file.path, std::move(fd));
    file.keep = true;
    folders.keep = true;
    quorvel_core::Piece piece;
    // The root joined with this text is the file's path, so it is the path without the root.
    piece.source = folder_relative + "/" + name;
    piece.start_sample = 0;
    piece.end_sample = frames;
    piece.muted = false;
    return piece;
  }
};

Status create_import(const quorvel_core::Store& store, std::string_view line_id, ImportFile& out) {
  out.folder_relative = "takes/" + std::string(line_id) + "/imports";
  auto folder = quorvel_core::local(store.root, out.folder_relative);
  if (!folder) return fail(std::move(folder.error()));
  std::error_code missing;
  for (const auto& path : {*folder, folder->parent_path()}) {
    if (!std::filesystem::exists(path, missing)) out.folders.paths.push_back(path);
  }
  std::error_code made;
  std::filesystem::create_directories(*folder, made);
  if (made) return fail_os("Cannot create folder " + folder->string(), made.value());
  // A link put in place of a folder while it was being made is refused here.
  folder = quorvel_core::local(store.root, out.folder_relative);
  if (!folder) return fail(std::move(folder.error()));
  out.folder = *folder;

  // The file is claimed (locked) before it gets its name: commits sweep the clips nobody holds,
  // which is what an import killed midway leaves. Where the file system cannot make a nameless
  // file, it is locked right after it is made.
  UniqueFd nameless(::open(folder->c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666));
  if (nameless) ::flock(nameless.get(), LOCK_EX);
  for (int attempt = 0; attempt < kNameAttempts && !out.fd; ++attempt) {
    out.name = "clip-" + random_suffix() + ".wav";
    const std::filesystem::path path = *folder / out.name;
    if (nameless) {
      const std::string self = "/proc/self/fd/" + std::to_string(nameless.get());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        out.fd = std::move(nameless);
        out.file.path = path;
        continue;
      }
      if (errno == EEXIST) continue;
      nameless.reset();  // no way to name it here: made with its name instead
    }
    out.fd =
        UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd) {
      ::flock(out.fd.get(), LOCK_EX);
      out.file.path = path;
    } else if (errno != EEXIST) {
      return fail_os("Cannot create " + path.string(), errno);
    }
  }
  if (!out.fd) return fail_os("Cannot create a new file in " + folder->string(), EEXIST);
  quorvel_core::crash_point("import-created");
  return {};
}

}  // namespace

Result<quorvel_core::Piece> Clip::import(const quorvel_core::Store& store,
                                         std::string_view line_id) const {
  ImportFile file;
  if (auto created = create_import(store, line_id, file); !created) {
    return fail(std::move(created.error()));
  }

  const uint64_t frames = this->frames();
  if (frames > wav_frame_limit(channels, bits)) return fail(kWavSizeLimitMessage);

  auto writer = WavWriter::over(file.fd.get(), sample_rate, channels, bits);
  if (!writer) return fail(std::move(writer.error()));
  const std::span<const float> whole(samples.data(), static_cast<size_t>(frames * channels));
  if (auto written = write_samples(*writer, bits, whole); !written) {
    return fail(std::move(written.error()));
  }
  if (auto finished = writer->finalize(); !finished) return fail(std::move(finished.error()));
  return file.keep(frames);
}

Result<ImportedFile> import_file(const std::filesystem::path& source,
                                 const quorvel_core::Format& format,
                                 const quorvel_core::Store& store, std::string_view line_id,
                                 bool* undecodable) {
  if (undecodable) *undecodable = false;
  ImportFile file;
  if (auto created = create_import(store, line_id, file); !created) {
    return fail(std::move(created.error()));
  }
  auto written = write_converted(source, format.sample_rate, format.channels, format.bit_depth,
                                 file.fd.get(), undecodable);
  if (!written) return fail(std::move(written.error()));
  auto piece = file.keep(written->frames);
  if (!piece) return fail(std::move(piece.error()));
  return ImportedFile{std::move(*piece), written->peak};
}

}  // namespace quorvel_audio
