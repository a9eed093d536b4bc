/*
 * Keeps audio files at hand between reads, so that repeated reads of one file share its WAV
 * reader. in_project and at look an entry up by key and pass new ones to keep, which opens the
 * reader and stores the entry. plain_take_peak and read_range_into work through those entries, so
 * a reader's position is whatever its last user left.
 */
#include "quorvel/audio/source_files.hpp"

#include <cstdint>
#include <new>
#include <utility>

#include "source_file.hpp"

namespace quorvel_audio {

using quorvel_core::fail;

namespace {

// Each entry has its own heap allocation, so the returned pointer stays good while `open` grows.
// entry.path must be set before the call.
Result<SourceFiles::Open*> keep(std::vector<std::unique_ptr<SourceFiles::Open>>& open,
                                SourceFiles::Open entry) {
  // A file that does not read as WAV is decoded whole by every read, as without this cache.
  if (auto reader = WavReader::open(entry.path)) entry.reader = std::move(*reader);
  try {
    open.push_back(std::make_unique<SourceFiles::Open>(std::move(entry)));
  } catch (const std::bad_alloc&) {
    return fail("Out of memory reading audio");
  }
  return open.back().get();
}

}  // namespace

// Defaulted here because destroying the entries needs Open to be complete.
SourceFiles::SourceFiles() = default;
SourceFiles::SourceFiles(SourceFiles&&) noexcept = default;
SourceFiles& SourceFiles::operator=(SourceFiles&&) noexcept = default;
SourceFiles::~SourceFiles() = default;

Result<SourceFiles::Open*> SourceFiles::in_project(const std::filesystem::path& root,
                                                   const std::string& relative) {
  // A path cannot hold a NUL, so the two parts cannot run into each other.
  std::string key = root.string();
  key.push_back('\0');
  key += relative;
  for (auto& open : open_) {
    if (open->key == key) return open.get();
  }
  auto file = take_detail::open_in_project(root, relative);
  if (!file) return fail(std::move(file.error()));
  Open entry;
  entry.key = std::move(key);
  entry.path = file->path;
  entry.name = relative;
  entry.file = std::move(*file);
  return keep(open_, std::move(entry));
}

Result<SourceFiles::Open*> SourceFiles::at(const std::filesystem::path& path) {
  const std::string key = path.string();
  for (auto& open : open_) {
    if (!open->file && open->key == key) return open.get();
  }
  Open entry;
  entry.key = key;
  entry.path = path;
  entry.name = key;
  return keep(open_, std::move(entry));
}

// Takes the peak straight from the file when the take has no edits and the file matches its
// format. An empty result means the peak could not be had this way, not that the range is silent.
std::optional<float> plain_take_peak(const std::filesystem::path& root,
                                     const quorvel_core::Take& take, uint64_t start, uint64_t end,
                                     SourceFiles& files) {
  const uint16_t channels = take.format.channels;
  if (!take.edits.empty() || channels == 0 || start >= end) return std::nullopt;
  auto file = files.in_project(root, take.file);
  if (!file || !(*file)->reader) return std::nullopt;
  WavReader& reader = *(*file)->reader;
  // The conditions under which the render reads the file as it stands.
  if (reader.sample_rate() != take.format.sample_rate || reader.channels() != channels ||
      reader.samples() / channels < end || !reader.seek(start)) {
    return std::nullopt;
  }
  const uint64_t wanted = (end - start) * channels;
  if (wanted > SIZE_MAX) return std::nullopt;
  auto read = reader.read_peak(static_cast<size_t>(wanted));
  // Frames 100 to 300 in stereo ask for 400 samples; fewer would give the peak of only part of the
  // range.
  if (!read || read->samples != wanted) return std::nullopt;
  return read->peak;
}

Status read_range_into(const std::filesystem::path& source, uint64_t start, uint64_t end,
                       SourceFiles& files, Clip& out) {
  auto file = files.at(source);
  if (!file) return fail(std::move(file.error()));
  SourceFiles::Open& open = **file;
  // With used at 0, samples already in `out` are just room to write over. finish has to run after
  // a failed read too, or old samples would stay behind the new ones.
  take_detail::Fill fill{out, 0};
  auto read = take_detail::append_range_from(fill, open.path, open.name, start, end, false,
                                             open.reader ? &*open.reader : nullptr);
  fill.finish();
  return read;
}

}  // namespace quorvel_audio
