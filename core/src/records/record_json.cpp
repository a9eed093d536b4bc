#include "quorvel/core/record_json.hpp"

#include "record_io.hpp"

namespace quorvel_core::json {

namespace {

template <class T>
Result<T> read_whole(std::string_view text, bool positions) {
  Reader reader(text, positions);
  T record;
  if (auto read = detail::read_record(reader, record); !read) return tl::unexpected(read.error());
  if (auto finished = reader.finish(); !finished) return tl::unexpected(finished.error());
  return record;
}

}  // namespace

template <class T>
Result<T> read(std::string_view text) {
  return read_whole<T>(text, true);
}

template <class T>
Result<T> from_value(const Value& value) {
  // A value read the way text is read keeps the two kinds of reading alike; the text it makes
  // is ours, so its positions would mean nothing to the caller and are left out.
  return read_whole<T>(write(value), false);
}

template <class T>
std::string write_record(const T& record, Style style) {
  Writer writer(style);
  detail::write_record(writer, record);
  return writer.take();
}

template <class T>
Value to_value(const T& record) {
  auto value = parse(write_record(record));
  return value ? std::move(*value) : Value();
}

#define QUORVEL_RECORD_JSON(T)                           \
  template Result<T> read<T>(std::string_view);          \
  template Result<T> from_value<T>(const Value&);        \
  template std::string write_record<T>(const T&, Style); \
  template Value to_value<T>(const T&);

QUORVEL_RECORD_JSON(Project)
QUORVEL_RECORD_JSON(Line)
QUORVEL_RECORD_JSON(Take)
QUORVEL_RECORD_JSON(Piece)
QUORVEL_RECORD_JSON(Format)
QUORVEL_RECORD_JSON(episode::Episode)
QUORVEL_RECORD_JSON(transcript::Transcript)
QUORVEL_RECORD_JSON(transcript::Word)
QUORVEL_RECORD_JSON(transcript::WordRecognition)

#undef QUORVEL_RECORD_JSON

}  // namespace quorvel_core::json
