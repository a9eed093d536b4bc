/*
 * Writes a project and the records inside it as JSON by pushing keys and values into a `Writer`.
 * Control runs from the outermost record down: a project writes its lines, a line its takes, a
 * take its edits and transcripts, mostly through `records`, which calls `write_record` for each
 * element. Each overload opens and closes its own object, so a caller that nests one has to write
 * the key first. Absent or empty members follow two conventions, left out entirely or written as
 * null or an empty array, and the choice is made member by member.
 */
#include <cmath>

#include "record_io.hpp"

namespace quorvel_core::json::detail {

namespace {

// The key is written even without a text, so an absent value (null) stays distinct from an empty
// string.
void optional_string(Writer& writer, std::string_view key, const std::optional<std::string>& text) {
  writer.key(key);
  if (text) {
    writer.string(*text);
  } else {
    writer.null();
  }
}

void strings(Writer& writer, std::string_view key, const std::vector<std::string>& texts) {
  writer.key(key);
  writer.begin_array();
  for (const auto& text : texts) writer.string(text);
  writer.end_array();
}

// The element type picks the `write_record` overload at compile time. An empty list still gives
// the key with an empty array; callers that want it left out test for that first.
template <class T>
void records(Writer& writer, std::string_view key, const std::vector<T>& list) {
  writer.key(key);
  writer.begin_array();
  for (const auto& record : list) write_record(writer, record);
  writer.end_array();
}

// Adds its members to the object the caller has open, so it must run between `begin_object` and
// `end_object`. Keys are not compared with the fixed ones already written; `read_struct` keeps to
// this by storing a key in `extra` only when it is not in the record's table.
void extras(Writer& writer, const Map& extra) {
  for (const auto& [key, value] : extra) {
    writer.key(key);
    writer.value(value);
  }
}

}  // namespace

void write_record(Writer& writer, const transcript::WordRecognition& record) {
  writer.begin_object();
  // These tests ask for presence, not value: a confidence of 0 is still written. With nothing set
  // the record becomes an empty object.
  if (record.original) {
    writer.key("original");
    writer.string(*record.original);
  }
  if (record.confidence_percent) {
    writer.key("confidence_percent");
    writer.u64(*record.confidence_percent);
  }
  if (!record.alternatives.empty()) strings(writer, "alternatives", record.alternatives);
  writer.end_object();
}

void write_record(Writer& writer, const transcript::Word& record) {
  writer.begin_object();
  if (record.recognition) {
    writer.key("recognition");
    write_record(writer, *record.recognition);
  }
  writer.key("text");
  writer.string(record.text);
  writer.key("start_sample");
  writer.u64(record.start_sample);
  writer.key("end_sample");
  writer.u64(record.end_sample);
  writer.end_object();
}

void write_record(Writer& writer, const transcript::Transcript& record) {
  writer.begin_object();
  writer.key("engine");
  writer.string(record.engine);
  writer.key("locale");
  writer.string(record.locale);
  records(writer, "words", record.words);
  // Written only when true, so a missing key stands for false; `muted` in a piece works the same
  // way.
  if (record.partial) {
    writer.key("partial");
    writer.boolean(true);
  }
  writer.end_object();
}

void write_record(Writer& writer, const Format& record) {
  writer.begin_object();
  writer.key("sample_rate");
  writer.u64(record.sample_rate);
  writer.key("channels");
  writer.u64(record.channels);
  writer.key("bit_depth");
  writer.u64(record.bit_depth);
  writer.end_object();
}

void write_record(Writer& writer, const Piece& record) {
  writer.begin_object();
  if (record.muted) {
    writer.key("muted");
    writer.boolean(true);
  }
  writer.key("source");
  writer.string(record.source);
  writer.key("start_sample");
  writer.u64(record.start_sample);
  writer.key("end_sample");
  writer.u64(record.end_sample);
  writer.end_object();
}

void write_record(Writer& writer, const episode::Episode& record) {
  writer.begin_object();
  writer.key("id");
  writer.string(record.id);
  writer.key("title");
  writer.string(record.title);
  writer.key("hosts");
  // Order carries meaning here: the host at index 0 speaks on the track at index 0, so neither
  // array may be sorted or filtered alone.
  writer.begin_array();
  for (const auto& host : record.hosts) writer.string(host);
  writer.end_array();
  writer.key("tracks");
  writer.begin_array();
  for (const auto& track : record.tracks) writer.string(track);
  writer.end_array();
  writer.key("outline");
  writer.string(record.outline);
  writer.key("notes");
  writer.string(record.notes);
  writer.end_object();
}

void write_record(Writer& writer, const Take& record) {
  writer.begin_object();
  writer.key("id");
  writer.string(record.id);
  writer.key("file");
  writer.string(record.file);
  writer.key("recorded_at");
  writer.string(record.recorded_at);
  writer.key("duration_ms");
  writer.u64(record.duration_ms);
  // The take's format is spread over the take's own object, unlike the project's `audio`, which is
  // nested through the `Format` overload.
  writer.key("sample_rate");
  writer.u64(record.format.sample_rate);
  writer.key("channels");
  writer.u64(record.format.channels);
  writer.key("bit_depth");
  writer.u64(record.format.bit_depth);
  // Positive infinity becomes 0.0, while negative infinity and NaN become -120.0, since NaN > 0 is
  // false.
  writer.key("peak_dbfs");
  // JSON has no form for a non-finite peak; the silence floor keeps the file readable.
  writer.f64(std::isfinite(record.peak_dbfs) ? record.peak_dbfs
                                             : (record.peak_dbfs > 0 ? 0.0 : -120.0));
  writer.key("clipped");
  writer.boolean(record.clipped);
  writer.key("text_sha256");
  writer.string(record.text_sha256);
  writer.key("trashed");
  writer.boolean(record.trashed);
  writer.key("notes");
  writer.string(record.notes);
  writer.key("xruns");
  writer.u64(record.xruns);
  // Without edits `Take::duration` falls back to `duration_ms`, so leaving out the empty list
  // loses nothing.
  if (!record.edits.empty()) records(writer, "edits", record.edits);
  if (record.transcript) {
    writer.key("transcript");
    write_record(writer, *record.transcript);
  }
  if (record.original_transcript) {
    writer.key("original_transcript");
    write_record(writer, *record.original_transcript);
  }
  extras(writer, record.extra);
  writer.end_object();
}

// `Line::summary` builds its listing by hand in this same member order, so a change of order or of
// a null here has to be made there too.
void write_record(Writer& writer, const Line& record) {
  writer.begin_object();
  writer.key("id");
  writer.string(record.id);
  writer.key("text");
  writer.string(record.text);
  optional_string(writer, "file_stem", record.file_stem);
  optional_string(writer, "chapter", record.chapter);
  optional_string(writer, "scene", record.scene);
  optional_string(writer, "character", record.character);
  optional_string(writer, "locale", record.locale);
  optional_string(writer, "variant_of", record.variant_of);
  strings(writer, "tags", record.tags);
  writer.key("direction");
  writer.string(record.direction);
  writer.key("status");
  writer.string(record.status);
  writer.key("archived");
  writer.boolean(record.archived);
  optional_string(writer, "active_take_id", record.active_take_id);
  records(writer, "takes", record.takes);
  extras(writer, record.extra);
  writer.end_object();
}

void write_record(Writer& writer, const Project& record) {
  writer.begin_object();
  writer.key("schema_version");
  writer.u64(record.schema_version);
  writer.key("name");
  writer.string(record.name);
  writer.key("locale");
  writer.string(record.locale);
  writer.key("audio");
  write_record(writer, record.audio);
  writer.key("export_defaults");
  // The map gets an object of its own, so its keys cannot mix with the project's, and an empty map
  // gives an empty object.
  writer.begin_object();
  extras(writer, record.export_defaults);
  writer.end_object();
  writer.key("chapters");
  writer.begin_array();
  for (const auto& value : record.chapters) writer.value(value);
  writer.end_array();
  writer.key("characters");
  writer.begin_array();
  for (const auto& value : record.characters) writer.value(value);
  writer.end_array();
  records(writer, "lines", record.lines);
  if (!record.episodes.empty()) records(writer, "episodes", record.episodes);
  extras(writer, record.extra);
  writer.end_object();
}

}  // namespace quorvel_core::json::detail
