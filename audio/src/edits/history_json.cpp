/*
 * Turns a take's undo and redo history into bounded JSON and back, and derives the two hashes that
 * tie a history to its take. Encoding drops the steps furthest from the present state until the
 * result fits. Decoding refuses missing or repeated keys but skips unknown ones. One hash covers
 * the take's content and shifts with its edits, so a stale history can be noticed, while the other
 * covers only identifiers and the file, so the history keeps its name as edits come and go.
 */
#include <new>
#include <vector>

#include "json_parts.hpp"
#include "quorvel/audio/history.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/json_writer.hpp"

namespace quorvel_audio::history {

using quorvel_core::fail;
using quorvel_core::json::append_quoted;
using quorvel_core::json::Reader;

namespace {

// The original transcript is written only when present, while a missing approval is written as
// null.
std::string encode_snapshot(const Snapshot& snapshot) {
  std::string out = "{\"edit\":";
  edits_detail::append_edit(out, snapshot.edit);
  if (snapshot.original) {
    out += ",\"original\":";
    out += quorvel_core::json::write_record(*snapshot.original);
  }
  out += ",\"approved_script\":";
  if (snapshot.approved_script) {
    append_quoted(out, *snapshot.approved_script);
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

// Only the edit is required. The other two fields stay none when absent, which matches what
// encode_snapshot leaves out.
Result<Snapshot> read_snapshot(Reader& reader, std::string_view text) {
  if (auto begun = reader.begin_object(); !begun) return tl::unexpected(begun.error());
  Snapshot snapshot;
  bool seen_edit = false;
  bool seen_original = false;
  bool seen_approved = false;
  while (true) {
    auto key = reader.next_key();
    if (!key) return tl::unexpected(key.error());
    if (!*key) break;
    if (**key == "edit") {
      if (seen_edit) return fail(reader.error_at_key("duplicate field `edit`"));
      seen_edit = true;
      auto edit = edits_detail::read_edit(reader, text);
      if (!edit) return tl::unexpected(edit.error());
      snapshot.edit = std::move(*edit);
    } else if (**key == "original") {
      if (seen_original) return fail(reader.error_at_key("duplicate field `original`"));
      seen_original = true;
      auto original = edits_detail::read_optional_transcript(reader, text);
      if (!original) return tl::unexpected(original.error());
      snapshot.original = std::move(*original);
    } else if (**key == "approved_script") {
      if (seen_approved) return fail(reader.error_at_key("duplicate field `approved_script`"));
      seen_approved = true;
      auto approved = reader.optional_string();
      if (!approved) return tl::unexpected(approved.error());
      snapshot.approved_script = std::move(*approved);
    } else if (auto skipped = reader.skip(); !skipped) {
      return tl::unexpected(skipped.error());
    }
  }
  if (!seen_edit) return fail(reader.error("missing field `edit`"));
  return snapshot;
}

// Order matters: the last element becomes the back of the deque, which is the next step to undo or
// redo.
Result<std::deque<Snapshot>> read_snapshots(Reader& reader, std::string_view text) {
  std::deque<Snapshot> out;
  if (auto begun = reader.begin_array(); !begun) return tl::unexpected(begun.error());
  while (true) {
    auto more = reader.next_element();
    if (!more) return tl::unexpected(more.error());
    if (!*more) return out;
    auto snapshot = read_snapshot(reader, text);
    if (!snapshot) return tl::unexpected(snapshot.error());
    out.push_back(std::move(*snapshot));
  }
}

// Joins the entries from first up to but not including last, so equal bounds give an empty array.
void append_list(std::string& out, const std::vector<std::string>& encoded, size_t first,
                 size_t last) {
  out += '[';
  for (size_t i = first; i < last; ++i) {
    if (i != first) out += ',';
    out += encoded[i];
  }
  out += ']';
}

}  // namespace

Result<std::string> encode_history(const History& history) {
  try {
    // Each snapshot is encoded once; dropping steps only changes which of them are joined.
    std::vector<std::string> undo;
    std::vector<std::string> redo;
    for (const auto& snapshot : history.undo) undo.push_back(encode_snapshot(snapshot));
    for (const auto& snapshot : history.redo) redo.push_back(encode_snapshot(snapshot));
    // Moving these forward drops steps from the front of a list. The back holds the step that
    // would be taken next, so it is the last to go.
    size_t undo_first = 0;
    size_t redo_first = 0;
    while (true) {
      std::string out;
      out.reserve(128);
      out += "{\"current\":";
      append_quoted(out, history.current);
      out += ",\"undo\":";
      append_list(out, undo, undo_first, undo.size());
      out += ",\"redo\":";
      append_list(out, redo, redo_first, redo.size());
      out += '}';

      const size_t undo_count = undo.size() - undo_first;
      const size_t redo_count = redo.size() - redo_first;
      const size_t count = undo_count + redo_count;
      // The limit on steps is strict, but the one on bytes is waived below two steps, so a single
      // large step is still kept.
      if (count <= kMaxSnapshots && (out.size() <= kMaxEncodedBytes || count < 2)) return out;
      // Drops a third at a time, at least one, from the longer list, and from redo on a tie. With
      // 10 undo and 4 redo steps, 4 undo steps go and 6 remain. The longer list holds at least
      // half of the steps, so the index cannot pass its end.
      const size_t drop = count / 3 > 0 ? count / 3 : 1;
      if (redo_count >= undo_count) {
        redo_first += drop;
      } else {
        undo_first += drop;
      }
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes an ordinary error, which Change::save returns before it has
    // touched the project.
    return fail("Out of memory");
  }
}

Result<History> decode_history(std::string_view text) {
  Reader reader(text);
  if (auto begun = reader.begin_object(); !begun) return tl::unexpected(begun.error());
  History history;
  bool seen_current = false;
  bool seen_undo = false;
  bool seen_redo = false;
  while (true) {
    auto key = reader.next_key();
    if (!key) return tl::unexpected(key.error());
    if (!*key) break;
    if (**key == "current") {
      if (seen_current) return fail(reader.error_at_key("duplicate field `current`"));
      seen_current = true;
      auto current = reader.string();
      if (!current) return tl::unexpected(current.error());
      history.current = std::move(*current);
    } else if (**key == "undo" || **key == "redo") {
      // One branch serves both lists. The reference picks the matching flag, so each key may
      // appear once.
      const bool is_undo = **key == "undo";
      bool& seen = is_undo ? seen_undo : seen_redo;
      if (seen)
        return fail(
            reader.error_at_key(is_undo ? "duplicate field `undo`" : "duplicate field `redo`"));
      seen = true;
      auto list = read_snapshots(reader, text);
      if (!list) return tl::unexpected(list.error());
      (is_undo ? history.undo : history.redo) = std::move(*list);
    } else if (auto skipped = reader.skip(); !skipped) {
      return tl::unexpected(skipped.error());
    }
  }
  if (!seen_current) return fail(reader.error("missing field `current`"));
  if (!seen_undo) return fail(reader.error("missing field `undo`"));
  if (!seen_redo) return fail(reader.error("missing field `redo`"));
  // Anything left after the closing brace makes the whole history invalid.
  if (auto finished = reader.finish(); !finished) return tl::unexpected(finished.error());
  return history;
}

// Hashes the take's fields as a JSON array, where quoting keeps neighbours apart: "ab","c" differs
// from "a","bc". Adding a field or changing the order alters the hash for takes already saved, and
// Change::save then discards their history.
std::string take_fingerprint(const quorvel_core::Take& take) {
  std::string out = "[";
  append_quoted(out, take.id);
  out += ',';
  append_quoted(out, take.file);
  out += ',';
  append_quoted(out, take.recorded_at);
  out += ',';
  out += std::to_string(take.duration_ms);
  out += ',';
  out += quorvel_core::json::write_record(take.format);
  out += ",[";
  for (size_t i = 0; i < take.edits.size(); ++i) {
    if (i) out += ',';
    out += quorvel_core::json::write_record(take.edits[i]);
  }
  out += "],";
  edits_detail::append_optional_transcript(out, take.transcript);
  out += ',';
  edits_detail::append_optional_transcript(out, take.original_transcript);
  out += ']';
  return quorvel_core::hash(out);
}

// Leaves out edits and transcripts on purpose, since a name that changed with them would lose the
// history after each edit. Changing the fields here would leave existing history files unfound.
std::string history_name(std::string_view line_id, const quorvel_core::Take& take) {
  std::string out = "[";
  append_quoted(out, line_id);
  out += ',';
  append_quoted(out, take.id);
  out += ',';
  append_quoted(out, take.file);
  out += ']';
  return quorvel_core::hash(out);
}

}  // namespace quorvel_audio::history
