#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quorvel_core {

// Temporary files a writer left behind when it died between creating and renaming one.
struct Leftovers {
  uint64_t count = 0;
  uint64_t bytes = 0;

  Leftovers& operator+=(const Leftovers& other) {
    count += other.count;
    bytes += other.bytes;
    return *this;
  }
};

// Whether `name` is a temporary name that `atomic` makes for a file named `target`:
// "." + target + ".tmp-" + six letters or digits.
bool atomic_temporary_of(std::string_view name, std::string_view target);

// Whether `name` is a temporary name that `atomic` makes for some file whose name ends in
// `suffix`, for example any history file (".json").
bool atomic_temporary_ending(std::string_view name, std::string_view suffix);

// Whether `name` is `head`, six letters or digits, then `tail`: how our temporary and imported
// files are named.
bool random_name(std::string_view name, std::string_view head, std::string_view tail);

// Whether `name` is the name of an export's staging file: ".export-" + six letters or digits +
// ".tmp". Each is claimed by its writer while it lives (Liveness::file_claimed).
bool export_staging_name(std::string_view name);

// Whether `name` is that of a replaced export file kept aside while a publish runs:
// ".previous-" + six letters or digits. Only a publish under the export lock has them.
bool set_aside_name(std::string_view name);

// How leftovers are told apart from files still being written.
enum class Liveness {
  // The caller holds the lock every writer of these files holds while writing.
  writers_locked,
  // Each writer keeps a lock on its own temporary file while it lives (export staging), so only
  // files nobody holds are leftovers.
  file_claimed,
};

// The regular files (never links) directly in `folder` whose names `matches` accepts and which
// `liveness` shows to be left over. Unreadable folders and entries are passed over.
Leftovers find_leftovers(const std::filesystem::path& folder,
                         const std::function<bool(std::string_view)>& matches, Liveness liveness);

// Removes the same files; one that cannot be removed stays. Gives what was removed.
Leftovers sweep_leftovers(const std::filesystem::path& folder,
                          const std::function<bool(std::string_view)>& matches, Liveness liveness);

}  // namespace quorvel_core
