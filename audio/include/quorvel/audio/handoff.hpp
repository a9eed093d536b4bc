#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio {

using quorvel_core::Result;
using quorvel_core::Status;

// What a poll compares: modification time and size of the working copy.
struct FileState {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint64_t size = 0;

  bool operator==(const FileState&) const = default;
};

// A save in the editor that came back as a new take of the line.
struct HandoffImport {
  std::string take_id;
  bool active = false;

  bool operator==(const HandoffImport&) const = default;
};

// One take handed to an external editor: a backup of its recorded file and a working copy of its
// edited audio under "backups/<line>/", watched for saves that come back as new takes.
struct Handoff {
  std::string line;
  std::string path;  // project-relative working copy
  quorvel_core::Take take;
  FileState seen;
  std::optional<FileState> pending;

  // Writes the backup and the working copy of the line's active take; the project is unchanged.
  static Result<Handoff> prepare(const quorvel_core::Store& store, std::string_view line_id);
  // The same with a given file-name stamp, so that names can be foreseen.
  static Result<Handoff> prepare(const quorvel_core::Store& store, std::string_view line_id,
                                 std::string_view stamp);

  // Imports a save once the working copy has rested for one poll; nothing when nothing is new.
  static Result<std::optional<HandoffImport>> poll(Handoff& handoff, quorvel_core::Store& store);
};

// -- launching --
// A program started for the user (the external editor, or the desktop's opener). Its standard
// output goes to /dev/null and it never sees ELEVENLABS_API_KEY.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Reaps the child when it has ended; a running one is left to run and reaped by a background
  // waiter once it ends, so no zombie stays behind and the caller never blocks. Assigning over a
  // child does the same for the child replaced.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // False while it runs, true once it ended well; a failed or killed program is an error.
  Result<bool> finished();
  // Waits for the end, with the outcome of `finished`.
  Status wait();

 private:
  Status outcome(int status);

  pid_t pid_ = -1;
  std::string name_;
};

// Starts `command` (program and its own arguments, the program looked up on PATH) with `file` as
// one more argument. No shell is involved, so the path is never read as command text.
Result<ChildProcess> launch(const std::vector<std::string>& command,
                            const std::filesystem::path& file);

// Opens `file` in the configured external editor, or with the desktop's opener (xdg-open) when
// no editor is configured.
Result<ChildProcess> open_in_editor(const std::vector<std::string>& editor_command,
                                    const std::filesystem::path& file);

}  // namespace quorvel_audio
