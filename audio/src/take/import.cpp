#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/conversion.hpp"
#include "quorvel/audio/take.hpp"
#include "quorvel/audio/wav.hpp"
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

// A new, empty file in the line's imports folder, removed again unless kept.
struct ImportFile {
  std::string folder_relative;
  std::filesystem::path folder;
  std::string name;
  NewFile file;
  UniqueFd fd;

  // Synchronises the file and its folder and keeps it; the piece over its first `frames`.
  Result<quorvel_core::Piece> keep(uint64_t frames) {
    if (::fsync(fd.get()) != 0) return fail_os("Cannot flush " + file.path.string(), errno);
    if (auto closed = fd.close(file.path); !closed) return fail(std::move(closed.error()));
    sync_folder(folder);
    file.keep = true;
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
  std::error_code made;
  std::filesystem::create_directories(*folder, made);
  if (made) return fail_os("Cannot create folder " + folder->string(), made.value());
  // A link put in place of a folder while it was being made is refused here.
  folder = quorvel_core::local(store.root, out.folder_relative);
  if (!folder) return fail(std::move(folder.error()));
  out.folder = *folder;

  for (int attempt = 0; attempt < kNameAttempts && !out.fd; ++attempt) {
    out.name = "clip-" + random_suffix() + ".wav";
    const std::filesystem::path path = *folder / out.name;
    out.fd =
        UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd) {
      out.file.path = path;
    } else if (errno != EEXIST) {
      return fail_os("Cannot create " + path.string(), errno);
    }
  }
  if (!out.fd) return fail_os("Cannot create a new file in " + folder->string(), EEXIST);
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
  // The line's folders are made before the source is known to decode; a failed import takes
  // back the ones it made, so a file that is not audio leaves the project as it was.
  auto line_folder = quorvel_core::local(store.root, "takes/" + std::string(line_id));
  std::error_code error;
  const bool had_line_folder = !line_folder || std::filesystem::exists(*line_folder, error);
  const bool had_imports = !line_folder || std::filesystem::exists(*line_folder / "imports", error);
  auto take_back_folders = [&] {
    if (!had_imports) ::rmdir((*line_folder / "imports").c_str());
    if (!had_line_folder) ::rmdir(line_folder->c_str());
  };

  ImportFile file;
  if (auto created = create_import(store, line_id, file); !created) {
    take_back_folders();
    return fail(std::move(created.error()));
  }
  auto written = write_converted(source, format.sample_rate, format.channels, format.bit_depth,
                                 file.fd.get(), undecodable);
  if (!written) {
    file.fd.reset();
    ::unlink(file.file.path.c_str());
    file.file.path.clear();
    take_back_folders();
    return fail(std::move(written.error()));
  }
  auto piece = file.keep(written->frames);
  if (!piece) return fail(std::move(piece.error()));
  return ImportedFile{std::move(*piece), written->peak};
}

}  // namespace quorvel_audio
