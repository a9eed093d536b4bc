/*
 * Carries out one change to a line's take and keeps its undo history on disk in step with the
 * project. Saving works on a copy of the line under the history lock: the change is applied to the
 * copy and to the history in memory, the sources and length are checked, then the history file is
 * written and the project committed. If the commit fails, both the line and the history file are
 * put back. A fingerprint stored with the history shows whether it still belongs to the take as it
 * stands.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <system_error>

#include "quorvel/audio/history.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/leftovers.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_audio::history {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::Line;
using quorvel_core::Take;

namespace {

// The history file as it is on disk: its bytes, or none when there is no file.
Result<std::optional<std::string>> read_history_file(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail if the file itself is a symbolic link. Only a missing file
  // counts as having no history, and other errors stop the save.
  quorvel_core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail_os("Cannot open " + path.string(), errno);
  }
  auto bytes = quorvel_core::read_all(fd.get(), path);
  if (!bytes) return tl::unexpected(bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

// Every piece must lie inside a readable WAV source; each source is opened once.
Status check_sources(const std::filesystem::path& root,
                     const std::vector<quorvel_core::Piece>& pieces) {
  std::map<std::string, uint64_t> frames_of;
  for (const auto& piece : pieces) {
    auto known = frames_of.find(piece.source);
    if (known == frames_of.end()) {
      auto path = quorvel_core::local(root, piece.source);
      if (!path) return tl::unexpected(path.error());
      auto reader = WavReader::open(*path);
      if (!reader) {
        return fail(
            std::move(reader.error()).context("An audio source for this edit is unavailable"));
      }
      // What the file really holds, which a truncated file's header overstates.
      const uint64_t frames =
          reader->channels() ? reader->samples_on_disk() / reader->channels() : 0;
      known = frames_of.emplace(piece.source, frames).first;
    }
    // Empty and reversed pieces are refused too. The end is exclusive, so a source of 1000 frames
    // accepts 900 to 1000 but not 900 to 1001.
    if (piece.start_sample >= piece.end_sample || piece.end_sample > known->second) {
      return fail("An audio source has changed since this edit");
    }
  }
  return {};
}

// Puts the history file back as it was before this save wrote it.
Status restore_history_file(const std::filesystem::path& path,
                            const std::optional<std::string>& old_bytes) {
  // Without earlier bytes the file did not exist, so it is removed, and finding it already gone
  // counts as success.
  if (old_bytes) return quorvel_core::atomic(path, *old_bytes);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail_os("Cannot remove " + path.string(), errno);
  }
  return {};
}

}  // namespace

// Works in memory only. On failure the history may already have lost a step or its redo list, so
// the caller should pass copies it can drop, as Change::save does.
Status apply_change(History& history, Line& line, const Change& change) {
  auto selected = line.selected();
  if (!selected) return tl::unexpected(selected.error());
  Take& take = **selected;

  // A change of words adds no undo step. Refreshing the fingerprint keeps the existing steps
  // attached to the take.
  if (const auto* words = std::get_if<Change::Transcript>(&change.kind)) {
    take.transcript = words->transcript;
    history.current = take_fingerprint(take);
    return {};
  }

  Snapshot target;
  bool undoing = false;
  if (const auto* edit = std::get_if<Change::Edit>(&change.kind)) {
    target.edit = edit->edit;
    // Redo steps lead on from the state that this edit leaves, so they no longer apply.
    history.redo.clear();
  } else if (std::holds_alternative<Change::Undo>(change.kind)) {
    if (history.undo.empty()) return fail("No earlier edit for this take");
    target = std::move(history.undo.back());
    history.undo.pop_back();
    undoing = true;
  } else {
    if (history.redo.empty()) return fail("No edit to redo for this take");
    target = std::move(history.redo.back());
    history.redo.pop_back();
  }

  // Records the state being left, and must run before apply_to overwrites it. An undo stores it
  // for redo, while an edit or a redo stores it for undo.
  Snapshot left;
  left.edit = fragment::Edit::current(take);
  // Going back to the unedited file makes apply drop the original transcript, so it is kept here
  // for the step that returns.
  if (target.edit.parts.empty()) left.original = take.original_transcript;
  // New pieces cost the line its approval, so the script it was approved with is remembered by
  // hash.
  if (target.edit.parts != take.edits && line.status == "approved") {
    left.approved_script = quorvel_core::hash(line.text);
  }
  (undoing ? history.redo : history.undo).push_back(std::move(left));

  if (auto applied = target.edit.apply_to(line); !applied) return applied;
  // When leaving the unedited state, apply takes the current words as the original ones. The
  // remembered original then has to replace them.
  if (target.original) take.original_transcript = std::move(target.original);
  // Approval comes back only if the script is still the one that was approved. A reworded line
  // stays recorded.
  if (target.approved_script && line.status == "recorded" &&
      quorvel_core::hash(line.text) == *target.approved_script) {
    line.status = "approved";
  }
  history.current = take_fingerprint(take);
  return {};
}

Status Change::save(quorvel_core::Store& store, std::string_view line_id) const {
  auto found = store.project.line(line_id);
  if (!found) return tl::unexpected(found.error());
  // A copy that must stay unchanged to the end: the take pointer refers into it, and it restores
  // the line if the commit fails.
  const Line before = **found;
  const Take* take = before.active();
  if (!take) return fail("Select a recorded take to edit");

  const std::string name = history_name(line_id, *take);
  auto history_path = quorvel_core::local(store.root, ".quorvel/history/" + name + ".json");
  if (!history_path) return tl::unexpected(history_path.error());
  auto lock_path = quorvel_core::local(store.root, ".quorvel/history.lock");
  if (!lock_path) return tl::unexpected(lock_path.error());
  std::error_code made;
  std::filesystem::create_directories(lock_path->parent_path(), made);
  if (made)
    return fail_os("Cannot create folder " + lock_path->parent_path().string(), made.value());
  // A link put in place of the folder while it was being made is refused here.
  lock_path = quorvel_core::local(store.root, ".quorvel/history.lock");
  if (!lock_path) return tl::unexpected(lock_path.error());
  // Held over reading and writing the history and over the commit, which takes the project
  // lock inside it.
  auto lock = quorvel_core::FileLock::acquire(*lock_path);
  if (!lock) return tl::unexpected(lock.error());
  // History files are only written under this lock, so their temporary files found now were
  // left by writers that died mid-write.
  quorvel_core::sweep_leftovers(
      history_path->parent_path(),
      [](std::string_view name) { return quorvel_core::atomic_temporary_ending(name, ".json"); },
      quorvel_core::Liveness::writers_locked);

  // Asked once the lock is held, so a commit made by the previous holder is noticed.
  if (store.changed()) return fail("Project changed on disk. Reload before editing.");

  auto old_bytes = read_history_file(*history_path);
  if (!old_bytes) return tl::unexpected(old_bytes.error());
  History history;
  if (*old_bytes) {
    // A history that cannot be decoded is treated as empty, so it does not block editing.
    if (auto decoded = decode_history(**old_bytes); decoded) history = std::move(*decoded);
  }
  const std::string fingerprint = take_fingerprint(*take);
  // A mismatch means the take is no longer in the state the history was saved for, and its steps
  // would lead from somewhere else.
  if (history.current != fingerprint) history = History{};

  Line changed = before;
  if (auto applied = apply_change(history, changed, *this); !applied) return applied;

  auto changed_take = changed.selected();
  if (!changed_take) return tl::unexpected(changed_take.error());
  // Undo and redo are checked as well, since a source may have gone or shrunk since the step was
  // stored. A change of words alone opens no audio.
  if ((*changed_take)->edits != take->edits) {
    if (auto sources = check_sources(store.root, (*changed_take)->edits); !sources) {
      return sources;
    }
    // Episode lines must keep their total length. Muting one second passes, cutting it does not.
    if (changed.episode_id()) {
      auto old_length = timeline::edit_length(store.root, *take);
      if (!old_length) return tl::unexpected(old_length.error());
      auto new_length = timeline::edit_length(store.root, **changed_take);
      if (!new_length) return tl::unexpected(new_length.error());
      if (*old_length != *new_length) {
        return fail("Keep both hosts in sync. Use Silence or a replacement of equal length.");
      }
    }
  }

  // The take ended up as it began, so neither the history nor the project is written.
  if (history.current == fingerprint) return {};

  bool wrote_history = false;
  // An existing file is rewritten even without steps, because its fingerprint is now out of date.
  // With no file and no steps there is nothing to store.
  if (*old_bytes || !history.undo.empty() || !history.redo.empty()) {
    auto encoded = encode_history(history);
    if (!encoded) return tl::unexpected(encoded.error());
    // Written before the commit. Should the process stop in between, the new fingerprint does not
    // match the old take, and the next save starts with an empty history.
    if (auto written = quorvel_core::atomic(*history_path, *encoded); !written) return written;
    wrote_history = true;
  }

  auto target = store.project.edit(line_id);
  if (!target) return tl::unexpected(target.error());
  **target = std::move(changed);
  auto committed = store.commit();
  if (committed) return {};

  // The project in memory already holds the change, so the old line is put back to match what was
  // last committed.
  if (auto again = store.project.edit(line_id); again) **again = before;
  if (wrote_history) {
    // If the history cannot be put back, that error is returned in place of the commit's.
    if (auto restored = restore_history_file(*history_path, *old_bytes); !restored) {
      return restored;
    }
  }
  return committed;
}

}  // namespace quorvel_audio::history
