#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quorvel/audio/edit.hpp"
#include "quorvel/core/json_reader.hpp"
#include "quorvel/core/record_json.hpp"

// Pieces of the compact JSON texts that edits and histories are stored as.
namespace quorvel_audio::edits_detail {

using quorvel_core::Result;
using quorvel_core::Status;

// Reads the next value of `reader` over `text` as a record of its own, so its own keys are
// checked exactly as a record read from a file is.
template <class T>
Result<T> read_embedded(quorvel_core::json::Reader& reader, std::string_view text) {
  const size_t begin = reader.offset();
  if (auto skipped = reader.skip(); !skipped) return tl::unexpected(skipped.error());
  return quorvel_core::json::read<T>(text.substr(begin, reader.offset() - begin));
}

// A transcript object, or null for none.
inline Result<std::optional<quorvel_core::transcript::Transcript>> read_optional_transcript(
    quorvel_core::json::Reader& reader, std::string_view text) {
  auto none = reader.null_next();
  if (!none) return tl::unexpected(none.error());
  if (*none) return std::optional<quorvel_core::transcript::Transcript>();
  auto transcript = read_embedded<quorvel_core::transcript::Transcript>(reader, text);
  if (!transcript) return tl::unexpected(transcript.error());
  return std::optional<quorvel_core::transcript::Transcript>(std::move(*transcript));
}

inline void append_optional_transcript(
    std::string& out, const std::optional<quorvel_core::transcript::Transcript>& transcript) {
  if (transcript) {
    out += quorvel_core::json::write_record(*transcript);
  } else {
    out += "null";
  }
}

// Reads the edit as the next value of `reader`.
Result<fragment::Edit> read_edit(quorvel_core::json::Reader& reader, std::string_view text);
// Appends the edit's compact object.
void append_edit(std::string& out, const fragment::Edit& edit);

}  // namespace quorvel_audio::edits_detail
