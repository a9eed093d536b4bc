/*
 * Downloads the update feed and turns its JSON into a Feed. `fetch_feed` passes the text to
 * `parse_feed`, which moves one Reader forward through it: `read_object` and `read_array` drive
 * the walk and call lambdas that consume the values. The first error stops the walk and is
 * returned, so no partly read Feed gets out. Unknown keys are skipped, while a repeated key or a
 * missing required one fails the whole feed.
 */
#include <set>
#include <string>

#include "quorvel/core/json_reader.hpp"
#include "quorvel/gui/update/feed.hpp"
#include "quorvel/gui/update/http.hpp"

namespace quorvel_gui::update {

using quorvel_core::fail;
using quorvel_core::Status;
using quorvel_core::json::Reader;

namespace {

// Walks the members of an object, refusing a key given twice; `member` reads or skips the value.
template <class Member>
Status read_object(Reader& reader, std::string_view expected, Member&& member) {
  auto kind = reader.peek();
  if (!kind) return tl::unexpected(kind.error());
  if (*kind != Reader::Kind::object) return fail(reader.invalid_type(expected));
  if (auto begun = reader.begin_object(); !begun) return begun;
  // There is one set per object, so two releases may each have a `version`, but one release may
  // not have two.
  std::set<std::string> seen;
  while (true) {
    auto key = reader.next_key();
    if (!key) return tl::unexpected(key.error());
    // An empty optional marks the end of the object, not an error.
    if (!*key) return {};
    std::string name(**key);
    if (!seen.insert(name).second) {
      return fail(reader.error_at_key("duplicate field `" + name + "`"));
    }
    // `member` must consume exactly this key's value, because the next `next_key` call continues
    // from where it stops.
    if (auto read = member(name); !read) return read;
  }
}

// Walks the elements of an array; `element` reads each one.
template <class Element>
Status read_array(Reader& reader, Element&& element) {
  auto kind = reader.peek();
  if (!kind) return tl::unexpected(kind.error());
  if (*kind != Reader::Kind::array) return fail(reader.invalid_type("a sequence"));
  if (auto begun = reader.begin_array(); !begun) return begun;
  while (true) {
    auto more = reader.next_element();
    if (!more) return tl::unexpected(more.error());
    if (!*more) return {};
    if (auto read = element(); !read) return read;
  }
}

Status missing(Reader& reader, bool present, std::string_view field) {
  if (present) return {};
  return fail(reader.error("missing field `" + std::string(field) + "`"));
}

Result<Release> read_release(Reader& reader) {
  Release release;
  // These flags record that a key was seen, not what it held: an empty `version` string counts as
  // present, and only an absent key fails below.
  bool version = false;
  bool url = false;
  auto read = read_object(reader, "struct Release", [&](const std::string& key) -> Status {
    if (key == "version" || key == "url") {
      auto text = reader.string();
      if (!text) return tl::unexpected(text.error());
      (key == "version" ? release.version : release.url) = std::move(*text);
      (key == "version" ? version : url) = true;
      return {};
    }
    if (key == "notes") {
      return read_array(reader, [&]() -> Status {
        auto note = reader.string();
        if (!note) return tl::unexpected(note.error());
        release.notes.push_back(std::move(*note));
        return {};
      });
    }
    return reader.skip();
  });
  if (!read) return tl::unexpected(read.error());
  if (auto checked = missing(reader, version, "version"); !checked) {
    return tl::unexpected(checked.error());
  }
  if (auto checked = missing(reader, url, "url"); !checked) return tl::unexpected(checked.error());
  return release;
}

// A feed is a few kilobytes; anything much larger is not one.
constexpr uint64_t kMaxFeedBytes = 1 << 20;

}  // namespace

Result<Feed> fetch_feed(HttpClient& http, const std::string& url) {
  // The cap is 1,048,576 bytes; CurlClient fails on a longer reply instead of cutting it short.
  auto text = http.get(url, kMaxFeedBytes);
  if (!text) return tl::unexpected(std::move(text.error()));
  return parse_feed(*text);
}

Result<Feed> parse_feed(std::string_view text) {
  Reader reader(text);
  Feed feed;
  bool releases = false;
  auto read = read_object(reader, "struct Feed", [&](const std::string& key) -> Status {
    if (key != "releases") return reader.skip();
    // Set before the array is read, so an empty `releases` list is valid and gives a Feed with no
    // releases.
    releases = true;
    return read_array(reader, [&]() -> Status {
      auto release = read_release(reader);
      if (!release) return tl::unexpected(release.error());
      feed.releases.push_back(std::move(*release));
      return {};
    });
  });
  if (!read) return tl::unexpected(read.error());
  if (auto checked = missing(reader, releases, "releases"); !checked) {
    return tl::unexpected(checked.error());
  }
  // Runs after the outer object has ended; an error here rejects the feed even though its releases
  // were read.
  if (auto finished = reader.finish(); !finished) return tl::unexpected(finished.error());
  return feed;
}

}  // namespace quorvel_gui::update
