/*
 * Hands a take to an external editor as a WAV file and brings the saved result back as a new take.
 * `prepare` copies the recorded file to a backup, writes the take to a working file and remembers
 * that file's state. `poll` is meant to be called repeatedly: it compares the working file with
 * the remembered state and imports it once a changed state has held for two polls. The `Handoff`
 * carries what must last between polls: the state last written or imported, the state awaiting
 * confirmation, and the take that the line's active take is compared with.
 */
#include "quorvel/audio/handoff.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/take.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/clock.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::UniqueFd;

namespace {

namespace fs = std::filesystem;

// Modification time and size stand in for the file's content, so a poll can notice a save without
// reading any audio.
FileState state_of(const struct stat& info) {
  FileState state;
  state.seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  state.nanoseconds = static_cast<uint32_t>(info.st_mtim.tv_nsec);
  state.size = static_cast<uint64_t>(info.st_size);
  return state;
}

Result<FileState> state_of(int fd, const fs::path& name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail_os("Could not read " + name.string(), errno);
  return state_of(info);
}

Status flush(int fd, const fs::path& name) {
  if (::fsync(fd) != 0) return fail_os("Could not flush " + name.string(), errno);
  return {};
}

// A new file that must not exist yet, so an earlier hand-off's files are never overwritten.
Result<UniqueFd> create_new(const fs::path& path) {
  return quorvel_core::open_no_follow(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

// A file this hand-off made, removed again unless it was written whole: a failed copy or write
// leaves no partial file in "backups/". Only ever made after the file was created new.
class Unfinished {
 public:
  explicit Unfinished(fs::path path) : path_(std::move(path)) {}
  ~Unfinished() {
    if (!done_) ::unlink(path_.c_str());
  }
  Unfinished(const Unfinished&) = delete;
  Unfinished& operator=(const Unfinished&) = delete;
  void finished() { done_ = true; }

 private:
  fs::path path_;
  bool done_ = false;
};

Status copy_whole(const fs::path& from, const fs::path& to) {
  auto source = quorvel_core::open_no_follow(from, O_RDONLY);
  if (!source) return fail(std::move(source.error()));
  auto target = create_new(to);
  if (!target) return fail(std::move(target.error()));
  Unfinished partial(to);
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const ssize_t got = ::read(source->get(), buffer.data(), buffer.size());
    if (got < 0) {
      // A read interrupted by a signal has moved no data, so it is simply tried again.
      if (errno == EINTR) continue;
      return fail_os("Could not read " + from.string(), errno);
    }
    if (got == 0) break;
    auto written = quorvel_core::write_all(
        target->get(), std::string_view(buffer.data(), static_cast<size_t>(got)), to);
    if (!written) return written;
  }
  // Flushing and closing can still report a failed write, so the file counts as finished only
  // after both. Until then a return lets `partial` remove it.
  if (auto flushed = flush(target->get(), to); !flushed) return flushed;
  if (auto closed = target->close(to); !closed) return closed;
  partial.finished();
  return {};
}

// The take the line shows now is still the one handed off, so an import may replace it.
bool same_take(const quorvel_core::Take& shown, const quorvel_core::Take& handed) {
  // Edits count as well as the file: the same recording with a changed edit list is no longer the
  // take that was handed off.
  return shown.file == handed.file && shown.text_sha256 == handed.text_sha256 &&
         shown.edits == handed.edits;
}

}  // namespace

Result<Handoff> Handoff::prepare(const quorvel_core::Store& store, std::string_view line_id) {
  return prepare(store, line_id, quorvel_core::stamp());
}

Result<Handoff> Handoff::prepare(const quorvel_core::Store& store, std::string_view line_id,
                                 std::string_view stamp) {
  auto line = store.project.line(line_id);
  if (!line) return fail(std::move(line.error()));
  const quorvel_core::Take* active = (*line)->active();
  if (!active) return fail("Select a take to edit");

  Handoff handoff;
  handoff.line = std::string(line_id);
  handoff.take = *active;

  const std::string prefix = "backups/" + handoff.line + "/" + handoff.take.id;
  // For line "a", take "b" and stamp "s" the names are "backups/a/b_pre_edit_s.wav" and
  // "backups/a/b_working_s.wav". Preparing the same take twice with one stamp fails, because the
  // backup already exists.
  const std::string backup_name = prefix + "_pre_edit_" + std::string(stamp) + ".wav";
  handoff.path = prefix + "_working_" + std::string(stamp) + ".wav";
  auto backup = quorvel_core::local(store.root, backup_name);
  if (!backup) return fail(std::move(backup.error()));
  auto working = quorvel_core::local(store.root, handoff.path);
  if (!working) return fail(std::move(working.error()));
  std::error_code made;
  // Both names share one directory, so creating the backup's parent serves the working file too.
  fs::create_directories(backup->parent_path(), made);
  if (made) return fail_os("Could not create " + backup->parent_path().string(), made.value());

  auto recorded = quorvel_core::local(store.root, handoff.take.file);
  if (!recorded) return fail(std::move(recorded.error()));
  // The backup is the recorded file byte for byte, whereas the working file below is written from
  // the take's timeline. A later failure leaves the finished backup in place.
  if (auto copied = copy_whole(*recorded, *backup); !copied) return fail(std::move(copied.error()));

  auto timeline = timeline::Timeline::take(store.root, handoff.take);
  if (!timeline) return fail(std::move(timeline.error()));
  auto file = create_new(*working);
  if (!file) return fail(std::move(file.error()));
  Unfinished partial(*working);
  if (auto written = timeline->write_wav(file->get()); !written) {
    return fail(std::move(written.error()));
  }
  if (auto flushed = flush(file->get(), *working); !flushed)
    return fail(std::move(flushed.error()));
  // The state is taken after the samples are written and through the still open descriptor, so it
  // describes this function's own output. Without it the first polls would take that output for an
  // edit.
  auto seen = state_of(file->get(), *working);
  if (!seen) return fail(std::move(seen.error()));
  if (auto closed = file->close(*working); !closed) return fail(std::move(closed.error()));
  partial.finished();
  handoff.seen = *seen;
  return handoff;
}

Result<std::optional<HandoffImport>> Handoff::poll(Handoff& handoff, quorvel_core::Store& store) {
  using Nothing = std::optional<HandoffImport>;
  auto path = quorvel_core::local(store.root, handoff.path);
  if (!path) return fail(std::move(path.error()));

  // lstat: while the editor swaps the file in, or if anything but a plain file stands there,
  // there is nothing to read yet.
  struct stat info {};
  if (::lstat(path->c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Nothing{};
    return fail_os("Could not read " + path->string(), errno);
  }
  if (!S_ISREG(info.st_mode)) return Nothing{};
  const FileState state = state_of(info);
  // The file is back at the known state, so a half-confirmed change is forgotten and a later one
  // has to be seen twice again.
  if (state == handoff.seen) {
    handoff.pending.reset();
    return Nothing{};
  }

  // Only a state seen at two polls in a row is imported: a file still being written moves on.
  const std::optional<FileState> previous = handoff.pending;
  // If three polls see sizes 5000, 6000 and 6000 with the last two states equal, the first two
  // only record what they saw and the third goes on to import.
  handoff.pending = state;
  if (!previous || *previous != state) return Nothing{};

  // The decoder refuses a file without samples in its own words; an editor that saved no audio
  // is told apart here.
  if (auto wav = WavReader::open(*path); wav) {
    // Fewer samples than channels means not even one whole frame, such as one sample in a stereo
    // file. The lower bound of 1 makes a file with no samples count as empty even if it reports
    // zero channels.
    if (wav->samples_on_disk() < std::max<uint64_t>(wav->channels(), 1)) {
      return fail("The external editor saved an empty file");
    }
  }
  auto clip = Clip::read(*path);
  if (!clip) return fail(std::move(clip.error()));
  // The file may have changed while it was being decoded, which could mix old and new audio. The
  // clip is then dropped, and the next poll compares against the pending state as usual.
  struct stat after {};
  if (::lstat(path->c_str(), &after) != 0 || !S_ISREG(after.st_mode) || state_of(after) != state) {
    return Nothing{};
  }
  if (clip->frames() == 0) return fail("The external editor saved an empty file");

  auto line = store.project.line(handoff.line);
  if (!line) return fail(std::move(line.error()));
  const quorvel_core::Take* shown = (*line)->active();
  // The edit is still imported when the line is archived or shows another take, but it does not
  // become the active one.
  const bool activate = !(*line)->archived && shown && same_take(*shown, handoff.take);

  if ((*line)->episode_id()) {
    // A podcast track must keep its length, or the hosts drift apart in the episode.
    const quorvel_core::Format& format = handoff.take.format;
    // Frame counts compare only at equal sample rates, so conversion comes before the length
    // check: one second is 48000 frames at 48 kHz but 44100 at 44.1 kHz.
    auto converted =
        Clip::convert(std::move(*clip), format.sample_rate, format.channels, format.bit_depth);
    if (!converted) return fail(std::move(converted.error()));
    auto length = timeline::edit_length(store.root, handoff.take);
    if (!length) return fail(std::move(length.error()));
    if (converted->frames() != *length) {
      return fail("Keep the same length for a podcast track to preserve host sync");
    }
    clip = std::move(converted);
  }

  auto take_id = clip->attach_with(store, handoff.line, handoff.take.text_sha256,
                                   Adjustment{adjust::ExternalEdit{handoff.take.id, activate}});
  if (!take_id) return fail(std::move(take_id.error()));

  // The state counts as seen only after the take is attached. When an earlier step fails, the next
  // poll that finds the same state tries the import again.
  handoff.seen = state;
  handoff.pending.reset();
  if (activate) {
    if (auto edited = store.project.line(handoff.line); edited) {
      // The imported take becomes the new reference, so a second save from the editor is compared
      // with it and can replace it in turn. Keeping the old reference would make `same_take` fail
      // from the second save on.
      for (const auto& take : (*edited)->takes) {
        if (take.id == *take_id) handoff.take = take;
      }
    }
  }
  return HandoffImport{*take_id, activate};
}

}  // namespace quorvel_audio
