#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"

// The release feed and what the program knows of its own version.
namespace quorvel_gui::update {

using quorvel_core::Result;

// The only version the program knows of itself; every comparison is made against it.
inline constexpr std::string_view kCurrentVersion = "0.1.0";

struct Release {
  std::string version;
  std::string url;  // of the release archive; its signature is at the same address + ".sig"
  std::vector<std::string> notes;

  bool operator==(const Release&) const = default;
};

struct Feed {
  std::vector<Release> releases;
};

// Reads the feed document strictly: "releases" is required, "version" and "url" are required
// strings, "notes" an optional array of strings; other keys are ignored, a key given twice in one
// object and anything but white space after the document are refused.
Result<Feed> parse_feed(std::string_view text);

class HttpClient;

// One GET of the feed, parsed; the error is the client's or the reader's own text.
Result<Feed> fetch_feed(HttpClient& http, const std::string& url);

// Whether `candidate` is newer than `current`: dotted unsigned decimal parts (one that is empty,
// malformed or too large reads as 0), trailing zero parts dropped, then compared part by part.
bool is_newer_version(std::string_view candidate, std::string_view current = kCurrentVersion);

// The releases newer than the current version, in feed order.
std::vector<const Release*> newer_releases(const std::vector<Release>& releases);

}  // namespace quorvel_gui::update
