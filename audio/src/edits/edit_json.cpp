/*
 * Writes an edit as JSON and reads it back, both on its own and as part of a larger text such as
 * an undo snapshot. The writer produces an object, while the reader also takes a two-element array
 * with the parts first and the transcript second. Reading moves one shared Reader forward, so each
 * helper must consume exactly its own value before it returns. The first error ends the read and
 * is passed up.
 */
#include "json_parts.hpp"
#include "quorvel/core/json_writer.hpp"

namespace quorvel_audio::edits_detail {

using quorvel_core::fail;
using quorvel_core::Piece;
using quorvel_core::json::Reader;

namespace {

// An empty array is valid and gives no pieces, which for an edit means the unedited file.
Result<std::vector<Piece>> read_parts(Reader& reader, std::string_view text) {
  std::vector<Piece> parts;
  if (auto begun = reader.begin_array(); !begun) return tl::unexpected(begun.error());
  while (true) {
    auto more = reader.next_element();
    if (!more) return tl::unexpected(more.error());
    if (!*more) return parts;
    auto piece = read_embedded<Piece>(reader, text);
    if (!piece) return tl::unexpected(piece.error());
    parts.push_back(std::move(*piece));
  }
}

}  // namespace

Result<fragment::Edit> read_edit(Reader& reader, std::string_view text) {
  auto kind = reader.peek();
  if (!kind) return tl::unexpected(kind.error());
  fragment::Edit edit;
  if (*kind == Reader::Kind::array) {
    if (auto begun = reader.begin_array(); !begun) return tl::unexpected(begun.error());
    size_t count = 0;
    while (true) {
      auto more = reader.next_element();
      if (!more) return tl::unexpected(more.error());
      if (!*more) break;
      if (count == 0) {
        auto parts = read_parts(reader, text);
        if (!parts) return tl::unexpected(parts.error());
        edit.parts = std::move(*parts);
      } else if (count == 1) {
        auto transcript = read_optional_transcript(reader, text);
        if (!transcript) return tl::unexpected(transcript.error());
        edit.transcript = std::move(*transcript);
      } else {
        // A third element is refused before it is read, while the count check after the loop
        // catches an array that ends early.
        return fail(reader.error("invalid length, expected an edit of 2 elements"));
      }
      ++count;
    }
    if (count != 2) return fail(reader.error("invalid length, expected an edit of 2 elements"));
    return edit;
  }
  if (*kind != Reader::Kind::object) return fail(reader.invalid_type("an edit"));

  if (auto begun = reader.begin_object(); !begun) return tl::unexpected(begun.error());
  bool seen_parts = false;
  bool seen_transcript = false;
  // Keys may come in any order. The value of an unknown key still has to be skipped, or the reader
  // would not stand at the next key.
  while (true) {
    auto key = reader.next_key();
    if (!key) return tl::unexpected(key.error());
    if (!*key) break;
    if (**key == "parts") {
      if (seen_parts) return fail(reader.error_at_key("duplicate field `parts`"));
      seen_parts = true;
      auto parts = read_parts(reader, text);
      if (!parts) return tl::unexpected(parts.error());
      edit.parts = std::move(*parts);
    } else if (**key == "transcript") {
      if (seen_transcript) return fail(reader.error_at_key("duplicate field `transcript`"));
      seen_transcript = true;
      auto transcript = read_optional_transcript(reader, text);
      if (!transcript) return tl::unexpected(transcript.error());
      edit.transcript = std::move(*transcript);
    } else if (auto skipped = reader.skip(); !skipped) {
      return tl::unexpected(skipped.error());
    }
  }
  // An object may leave out the transcript, which then stays none, but the parts are required. The
  // array form needs both.
  if (!seen_parts) return fail(reader.error("missing field `parts`"));
  return edit;
}

// Appends to the caller's text so an edit can be nested. The transcript key is written even when
// the edit has no transcript.
void append_edit(std::string& out, const fragment::Edit& edit) {
  out += "{\"parts\":[";
  for (size_t i = 0; i < edit.parts.size(); ++i) {
    if (i) out += ',';
    out += quorvel_core::json::write_record(edit.parts[i]);
  }
  out += "],\"transcript\":";
  append_optional_transcript(out, edit.transcript);
  out += '}';
}

}  // namespace quorvel_audio::edits_detail

namespace quorvel_audio::fragment {

std::string encode_edit(const Edit& edit) {
  std::string out;
  edits_detail::append_edit(out, edit);
  return out;
}

Result<Edit> decode_edit(std::string_view text) {
  quorvel_core::json::Reader reader(text);
  auto edit = edits_detail::read_edit(reader, text);
  if (!edit) return edit;
  // The end of the text is checked here and not in read_edit, because an edit inside a snapshot is
  // followed by more text.
  if (auto finished = reader.finish(); !finished) return tl::unexpected(finished.error());
  return edit;
}

}  // namespace quorvel_audio::fragment
