#pragma once

#include <filesystem>
#include <functional>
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

// A file imported into a line's folder in a take's format without being held in memory.
struct ImportedFile {
  quorvel_core::Piece piece;  // over the whole new file, its source project-relative
  float peak = 0.0f;          // the largest absolute sample, NaN skipped
};

// `Clip::convert(Clip::read(source), format).import(store, line_id)` as a stream: the same new
// file in "takes/<line>/imports", written piece by piece so that memory stays flat however long
// the source is (see `write_converted`, also for `undecodable`). Nothing is left on failure.
Result<ImportedFile> import_file(const std::filesystem::path& source,
                                 const quorvel_core::Format& format,
                                 const quorvel_core::Store& store, std::string_view line_id,
                                 bool* undecodable = nullptr);

// `add_clip_take` of the file converted to `format`, streamed with `import_file`: the same take.
Result<ClipTakeFiles> add_file_take(const std::filesystem::path& source,
                                    const quorvel_core::Format& format, quorvel_core::Store& store,
                                    std::string_view line_id, const std::string& text_hash,
                                    bool* undecodable = nullptr);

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

// `Clip::attach_with` of the file converted to `format`, streamed with `import_file`.
Result<std::string> attach_file(const std::filesystem::path& source,
                                const quorvel_core::Format& format, quorvel_core::Store& store,
                                std::string_view line_id, const std::string& text_hash,
                                const Adjustment& adjustment = {}, bool* undecodable = nullptr);

}  // namespace quorvel_audio
