/*
 * Reads each record type from JSON into an object the caller supplies. Every reader describes its
 * keys in a static shape and hands read_struct a callback that reads the value for a key's index.
 * Nested records go back through the read_record overloads, so a project leads to its lines, their
 * takes and the words of their transcripts. The first error is passed up unchanged and ends the
 * read, except that a take holds back problems with its three format keys until the rest has been
 * read.
 */
#include <array>
#include <limits>
#include <optional>

#include "record_io.hpp"
#include "struct_reader.hpp"

namespace quorvel_core::json::detail {

namespace {

using transcript::Transcript;
using transcript::Word;
using transcript::WordRecognition;

// The field is replaced only on success; after an error it keeps its earlier value.
template <class T>
Status assign(Result<T> result, T& field) {
  if (!result) return tl::unexpected(result.error());
  field = std::move(*result);
  return {};
}

template <class Int>
Status read_unsigned(Reader& reader, Int& field, std::string_view expected) {
  // The field's own type sets the limit, 255 for uint8_t, so the cast back loses nothing.
  auto value = reader.unsigned_integer(std::numeric_limits<Int>::max(), expected);
  if (!value) return tl::unexpected(value.error());
  field = static_cast<Int>(*value);
  return {};
}

Status read_strings(Reader& reader, std::vector<std::string>& out) {
  // Whatever the vector held before is replaced, not added to.
  out.clear();
  return read_list(reader, [&]() -> Status {
    auto text = reader.string();
    if (!text) return tl::unexpected(text.error());
    out.push_back(std::move(*text));
    return {};
  });
}

Status read_pair(Reader& reader, std::array<std::string, 2>& out) {
  auto kind = reader.peek();
  if (!kind) return tl::unexpected(kind.error());
  // Checked before the array is opened, so that any other kind of value gets a message naming the
  // expected length.
  if (*kind != Reader::Kind::array) return fail(reader.invalid_type("an array of length 2"));
  if (auto begun = reader.begin_array(); !begun) return begun;
  size_t count = 0;
  while (true) {
    auto more = reader.next_element();
    if (!more) return tl::unexpected(more.error());
    if (!*more) break;
    // Elements past the second are skipped but still counted, so four strings are reported as
    // invalid length 4.
    if (count < 2) {
      if (auto read = assign(reader.string(), out[count]); !read) return read;
    } else if (auto skipped = reader.skip(); !skipped) {
      return skipped;
    }
    ++count;
  }
  // Also catches arrays that are too short. By then the strings that were present have already
  // been stored in out.
  if (count != 2) {
    return fail(reader.error("invalid length " + std::to_string(count) +
                             ", expected an array of length 2"));
  }
  return {};
}

Status read_values(Reader& reader, std::vector<Value>& out) {
  out.clear();
  return read_list(reader, [&]() -> Status {
    auto value = reader.value();
    if (!value) return tl::unexpected(value.error());
    out.push_back(std::move(*value));
    return {};
  });
}

Status read_map(Reader& reader, Map& out) {
  out.clear();
  if (auto begun = reader.begin_object(); !begun) return begun;
  while (true) {
    auto key = reader.next_key();
    if (!key) return tl::unexpected(key.error());
    // No key means that the object has ended.
    if (!*key) return {};
    // The name is copied before the reader moves on to the value.
    std::string name(**key);
    auto value = reader.value();
    if (!value) return tl::unexpected(value.error());
    // A repeated name overwrites, so the last value stays.
    out[std::move(name)] = std::move(*value);
  }
}

template <class T>
Status read_optional_transcript(Reader& reader, std::optional<T>& out) {
  auto is_null = reader.null_next();
  if (!is_null) return tl::unexpected(is_null.error());
  if (*is_null) {
    out.reset();
    return {};
  }
  // Read into a fresh record, so a failure leaves the field as it was and a success keeps nothing
  // of the old value.
  T record;
  if (auto read = read_record(reader, record); !read) return read;
  out = std::move(record);
  return {};
}

template <class T>
Status read_records(Reader& reader, std::vector<T>& out) {
  out.clear();
  // Each element is read in place at the end of the vector, starting from its default values; a
  // failed one stays there half read.
  return read_list(reader, [&]() -> Status { return read_record(reader, out.emplace_back()); });
}

// Builds a mask with one bit per key index: bits({0, 1, 7}) is 1 + 2 + 128 = 131. An index must be
// below 32.
constexpr uint32_t bits(std::initializer_list<int> indices) {
  uint32_t mask = 0;
  for (int i : indices) mask |= 1u << i;
  return mask;
}

}  // namespace

Status read_record(Reader& reader, WordRecognition& out) {
  // Here and below, the position of a name in the list is the index the callback switches on and
  // the bit used in the masks, so reordering names means changing all three. Shapes with true as
  // their fourth value go with a final nullptr, those with false with a pointer to the record's
  // extra.
  static constexpr Shape<3> shape{
      "WordRecognition", {"original", "confidence_percent", "alternatives"}, 0, true};
  return read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            return assign(reader.optional_string(), out.original);
          case 1: {
            auto is_null = reader.null_next();
            if (!is_null) return tl::unexpected(is_null.error());
            // An explicit null clears the percentage, which keeps it distinct from a stored 0.
            if (*is_null) {
              out.confidence_percent.reset();
              return {};
            }
            // The number goes through a plain byte because the field itself is optional.
            uint8_t value = 0;
            if (auto read = read_unsigned(reader, value, "u8"); !read) return read;
            out.confidence_percent = value;
            return {};
          }
          default:
            // The last index is handled by default, here and in the other readers, so a key
            // appended to a shape needs a new case in front of it.
            return read_strings(reader, out.alternatives);
        }
      },
      nullptr);
}

Status read_record(Reader& reader, Word& out) {
  // The mask covers text and the two sample positions but not recognition, which may also be null.
  static constexpr Shape<4> shape{
      "Word", {"recognition", "text", "start_sample", "end_sample"}, bits({1, 2, 3}), true};
  return read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            return read_optional_transcript(reader, out.recognition);
          case 1:
            return assign(reader.string(), out.text);
          case 2:
            return read_unsigned(reader, out.start_sample, "u64");
          default:
            return read_unsigned(reader, out.end_sample, "u64");
        }
      },
      nullptr);
}

Status read_record(Reader& reader, Transcript& out) {
  // Every key except partial is in the mask; without it, out.partial keeps the value it came with.
  static constexpr Shape<4> shape{
      "Transcript", {"engine", "locale", "words", "partial"}, bits({0, 1, 2}), true};
  return read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            return assign(reader.string(), out.engine);
          case 1:
            return assign(reader.string(), out.locale);
          case 2:
            return read_records(reader, out.words);
          default:
            return assign(reader.boolean(), out.partial);
        }
      },
      nullptr);
}

Status read_record(Reader& reader, Format& out) {
  // With an empty mask, a key that does not appear leaves its member as the caller set it.
  static constexpr Shape<3> shape{"Format", {"sample_rate", "channels", "bit_depth"}, 0, true};
  return read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            return read_unsigned(reader, out.sample_rate, "u32");
          case 1:
            // Channels and bit depth stop at 65535, while the sample rate may use 32 bits.
            return read_unsigned(reader, out.channels, "u16");
          default:
            return read_unsigned(reader, out.bit_depth, "u16");
        }
      },
      nullptr);
}

Status read_record(Reader& reader, Piece& out) {
  // muted is the only key outside the mask; source and both positions are in it.
  static constexpr Shape<4> shape{
      "Piece", {"muted", "source", "start_sample", "end_sample"}, bits({1, 2, 3}), true};
  return read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            return assign(reader.boolean(), out.muted);
          case 1:
            return assign(reader.string(), out.source);
          case 2:
            return read_unsigned(reader, out.start_sample, "u64");
          default:
            return read_unsigned(reader, out.end_sample, "u64");
        }
      },
      nullptr);
}

Status read_record(Reader& reader, episode::Episode& out) {
  static constexpr Shape<6> shape{
      "Episode", {"id", "title", "hosts", "tracks", "outline", "notes"}, bits({0, 1, 2, 3}), true};
  return read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            return assign(reader.string(), out.id);
          case 1:
            return assign(reader.string(), out.title);
          case 2:
            // Hosts and tracks must each be an array of exactly two strings.
            return read_pair(reader, out.hosts);
          case 3:
            return read_pair(reader, out.tracks);
          case 4:
            return assign(reader.string(), out.outline);
          default:
            return assign(reader.string(), out.notes);
        }
      },
      nullptr);
}

Status read_record(Reader& reader, Take& out) {
  static constexpr Shape<16> shape{
      "Take",
      {"id", "file", "recorded_at", "duration_ms", "sample_rate", "channels", "bit_depth",
       "peak_dbfs", "clipped", "text_sha256", "trashed", "notes", "xruns", "edits", "transcript",
       "original_transcript"},
      bits({0, 1}),
      false,
      bits({4, 5, 6})};
  // The three format keys stand among the take's own keys but belong to its `Format`: their
  // values are taken once the object is complete and its required keys were found, in the order
  // they came, so a repetition or a wrong value among them is reported only then. Up to three
  // distinct keys and the first problem can matter.
  struct FormatKey {
    // One occurrence of a format key: either its value or the problem to report for it later.
    size_t field = 0;
    uint64_t value = 0;
    std::optional<Error> problem;
  };
  // Three distinct keys fill at most three slots without a problem, so a fourth entry can only be
  // a repetition. For sample_rate, channels, bit_depth, channels the last slot holds the duplicate
  // error.
  std::array<FormatKey, 4> format_keys;
  size_t format_count = 0;
  uint32_t format_seen = 0;
  const auto note_format_key = [&](size_t field) -> Status {
    // After the first problem nothing later can change the outcome, so further values are only
    // stepped over.
    if (format_count == format_keys.size() ||
        (format_count > 0 && format_keys[format_count - 1].problem)) {
      return reader.skip();
    }
    FormatKey& key = format_keys[format_count++];
    key.field = field;
    if (format_seen & (1u << field)) {
      // Built before the value is skipped, while the key is still the latest thing read.
      key.problem =
          reader.error_at_key("duplicate field `" + std::string(shape.fields[field]) + "`");
      return reader.skip();
    }
    format_seen |= 1u << field;
    // Remembered so that a value which fails as an integer can be read again from its start by
    // skip.
    const size_t start = reader.offset();
    auto value = field == 4 ? reader.unsigned_integer(std::numeric_limits<uint32_t>::max(), "u32")
                            : reader.unsigned_integer(std::numeric_limits<uint16_t>::max(), "u16");
    if (value) {
      key.value = *value;
      return {};
    }
    // Not a fitting integer: keep the error for later and step over the value, whose own
    // syntax errors end the read at once.
    key.problem = std::move(value.error());
    reader.seek(start);
    return reader.skip();
  };
  // Kept instead of returned, since the noted format keys still have to be applied.
  auto read = read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            return assign(reader.string(), out.id);
          case 1:
            return assign(reader.string(), out.file);
          case 2:
            return assign(reader.string(), out.recorded_at);
          case 3:
            return read_unsigned(reader, out.duration_ms, "u64");
          case 4:
          case 5:
          case 6:
            // Stores nothing in the take yet; the value or its problem waits in format_keys.
            return note_format_key(field);
          case 7:
            return assign(reader.number("f64"), out.peak_dbfs);
          case 8:
            return assign(reader.boolean(), out.clipped);
          case 9:
            return assign(reader.string(), out.text_sha256);
          case 10:
            return assign(reader.boolean(), out.trashed);
          case 11:
            return assign(reader.string(), out.notes);
          case 12:
            return read_unsigned(reader, out.xruns, "u64");
          case 13:
            return read_records(reader, out.edits);
          case 14:
            return read_optional_transcript(reader, out.transcript);
          default:
            return read_optional_transcript(reader, out.original_transcript);
        }
      },
      &out.extra);
  // An error from the object itself therefore comes before any problem noted for a format key.
  if (!read) return read;
  // Goes in order of arrival, so format values that came before a problem are already stored when
  // the error is returned.
  for (size_t i = 0; i < format_count; ++i) {
    FormatKey& key = format_keys[i];
    if (key.problem) return fail(std::move(*key.problem));
    if (key.field == 4) {
      // The limits used while reading match these types, so neither cast cuts off anything.
      out.format.sample_rate = static_cast<uint32_t>(key.value);
    } else {
      (key.field == 5 ? out.format.channels : out.format.bit_depth) =
          static_cast<uint16_t>(key.value);
    }
  }
  return {};
}

Status read_record(Reader& reader, Line& out) {
  // Only id and text are in the mask; other members keep their starting values when their keys do
  // not appear.
  static constexpr Shape<14> shape{
      "Line",
      {"id", "text", "file_stem", "chapter", "scene", "character", "locale", "variant_of", "tags",
       "direction", "status", "archived", "active_take_id", "takes"},
      bits({0, 1}),
      false};
  return read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            return assign(reader.string(), out.id);
          case 1:
            return assign(reader.string(), out.text);
          case 2:
            return assign(reader.optional_string(), out.file_stem);
          case 3:
            return assign(reader.optional_string(), out.chapter);
          case 4:
            return assign(reader.optional_string(), out.scene);
          case 5:
            return assign(reader.optional_string(), out.character);
          case 6:
            // A line's locale may be null, unlike the project's, which has to be a string.
            return assign(reader.optional_string(), out.locale);
          case 7:
            return assign(reader.optional_string(), out.variant_of);
          case 8:
            return read_strings(reader, out.tags);
          case 9:
            return assign(reader.string(), out.direction);
          case 10:
            return assign(reader.string(), out.status);
          case 11:
            return assign(reader.boolean(), out.archived);
          case 12:
            return assign(reader.optional_string(), out.active_take_id);
          default:
            return read_records(reader, out.takes);
        }
      },
      &out.extra);
}

Status read_record(Reader& reader, Project& out) {
  // The mask covers schema_version, name and lines.
  static constexpr Shape<9> shape{"Project",
                                  {"schema_version", "name", "locale", "audio", "export_defaults",
                                   "chapters", "characters", "lines", "episodes"},
                                  bits({0, 1, 7}),
                                  false};
  return read_struct(
      reader, shape,
      [&](size_t field) -> Status {
        switch (field) {
          case 0:
            // The number is stored as it is read; this function does not compare it with a
            // supported version.
            return read_unsigned(reader, out.schema_version, "u32");
          case 1:
            return assign(reader.string(), out.name);
          case 2:
            return assign(reader.string(), out.locale);
          case 3:
            // Reads straight into the existing member, so format keys that are not given keep the
            // values already there.
            return read_record(reader, out.audio);
          case 4:
            return read_map(reader, out.export_defaults);
          case 5:
            // Chapters and characters are kept as plain JSON values, so their contents are not
            // checked against a shape here.
            return read_values(reader, out.chapters);
          case 6:
            return read_values(reader, out.characters);
          case 7:
            return read_records(reader, out.lines);
          default:
            return read_records(reader, out.episodes);
        }
      },
      &out.extra);
}

}  // namespace quorvel_core::json::detail
