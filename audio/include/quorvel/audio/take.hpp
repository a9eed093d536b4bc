#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio {

// Files of a take made from a clip, both project-relative: the imported file and the take file
// the commit moves it to.
struct ClipTakeFiles {
  std::string import_file;
  std::string take_file;

  bool operator==(const ClipTakeFiles&) const = default;
};

// Imports the clip and appends it to the line as a new take that becomes active. Only the
// project in memory changes; the take file appears when the caller's commit moves the import.
Result<ClipTakeFiles> add_clip_take(const Clip& clip, quorvel_core::Store& store,
                                    std::string_view line_id, const std::string& text_hash);

namespace adjust {

// The take as `add_clip_take` made it.
struct Plain {};

// A take coming back from the external editor: noted as an edit of `take_id`; when `activate` is
// off, the line keeps its active take and status.
struct ExternalEdit {
  std::string take_id;
  bool activate = true;
};

// A take made from a fragment: its transcript (positions in frames of the clip) and voice details
// (stored under the take's "voice" key).
struct Fragment {
  std::optional<quorvel_core::transcript::Transcript> transcript;
  std::optional<quorvel_core::json::Value> voice;
};

}  // namespace adjust

struct Adjustment {
  std::variant<adjust::Plain, adjust::ExternalEdit, adjust::Fragment> form;
};

}  // namespace quorvel_audio
