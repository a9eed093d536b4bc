#include <charconv>
#include <cstdint>
#include <vector>

#include "quorvel/gui/update/feed.hpp"

namespace quorvel_gui::update {

namespace {

// Dotted parts as numbers; a part that does not read as an unsigned 64-bit decimal number (an
// optional leading plus allowed) counts as 0. Trailing zeros go, so "1.0" equals "1".
std::vector<uint64_t> version_parts(std::string_view version) {
  std::vector<uint64_t> parts;
  while (true) {
    const auto dot = version.find('.');
    std::string_view part = version.substr(0, dot);
    if (part.starts_with('+')) part.remove_prefix(1);
    uint64_t value = 0;
    const char* end = part.data() + part.size();
    const auto [stop, error] = std::from_chars(part.data(), end, value);
    parts.push_back(!part.empty() && error == std::errc() && stop == end ? value : 0);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  while (!parts.empty() && parts.back() == 0) parts.pop_back();
  return parts;
}

}  // namespace

bool is_newer_version(std::string_view candidate, std::string_view current) {
  const auto ours = version_parts(current);
  const auto theirs = version_parts(candidate);
  for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    if (theirs[i] != ours[i]) return theirs[i] > ours[i];
  }
  return theirs.size() > ours.size();
}

std::vector<const Release*> newer_releases(const std::vector<Release>& releases) {
  std::vector<const Release*> newer;
  for (const auto& release : releases) {
    if (is_newer_version(release.version)) newer.push_back(&release);
  }
  return newer;
}

}  // namespace quorvel_gui::update
