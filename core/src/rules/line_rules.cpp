#include <charconv>
#include <limits>
#include <utility>

#include "names.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/rules.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_core {

namespace {

// The number of a take id "t<digits>" (a plus sign before the digits allowed), when it fits
// in 64 bits.
std::optional<uint64_t> take_number(std::string_view id) {
  if (id.empty() || id.front() != 't') return std::nullopt;
  std::string_view digits = id.substr(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

const Take* Line::active() const {
  if (!active_take_id) return nullptr;
  for (const Take& take : takes) {
    if (take.id == *active_take_id && !take.trashed) return &take;
  }
  return nullptr;
}

Take* Line::active() {
  return const_cast<Take*>(std::as_const(*this).active());
}

Result<const Take*> Line::selected() const {
  if (const Take* take = active()) return take;
  return fail("No take selected");
}

Result<Take*> Line::selected() {
  if (Take* take = active()) return take;
  return fail("No take selected");
}

void Line::select(std::optional<std::string> take_id) {
  status = take_id ? "recorded" : "unrecorded";
  active_take_id = std::move(take_id);
}

bool Line::changed() const {
  if (episode_id()) return false;
  const Take* take = active();
  if (!take || take->text_sha256.empty()) return false;
  return hash(text) != take->text_sha256;
}

void Line::revise(std::string new_text) {
  std::string old_text = std::exchange(text, std::move(new_text));
  keep_take_hashes(old_text);
}

void Line::keep_take_hashes(const std::string& old_text) {
  if (text == old_text || episode_id()) return;
  // Takes recorded before fingerprints existed count as recorded for the text they replaced.
  std::optional<std::string> old_hash;
  for (Take& take : takes) {
    if (!take.text_sha256.empty()) continue;
    if (!old_hash) old_hash = hash(old_text);
    take.text_sha256 = *old_hash;
  }
  if (status == "approved" && changed()) status = "needs_rerecord";
}

std::string Line::next_take() const {
  std::optional<uint64_t> highest;
  for (const Take& take : takes) {
    if (auto number = take_number(take.id); number && (!highest || *number > *highest)) {
      highest = number;
    }
  }
  uint64_t next = 1;
  if (highest) {
    next = *highest == std::numeric_limits<uint64_t>::max() ? *highest : *highest + 1;
  }
  return rules::numbered("t", next);
}

std::optional<std::string> Line::episode_id() const {
  auto found = extra.find("podcast_episode");
  if (found == extra.end() || !found->second.is_string()) return std::nullopt;
  return found->second.get<std::string>();
}

std::optional<transcript::ReadCheck> Line::read_check() const {
  if (episode_id()) return std::nullopt;
  const Take* take = active();
  if (!take || !take->transcript) return std::nullopt;
  return transcript::compare(text, *take->transcript);
}

namespace {

json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

// The fields a summary copies straight from the line hold only valid UTF-8; what reads back as
// something else (U+FFFD) goes through the written form instead.
bool plain_text(const Line& line) {
  const auto valid = [](const std::optional<std::string>& text) {
    return !text || unicode::valid_utf8(*text);
  };
  if (!unicode::valid_utf8(line.id) || !unicode::valid_utf8(line.text) ||
      !unicode::valid_utf8(line.direction) || !unicode::valid_utf8(line.status) ||
      !valid(line.file_stem) || !valid(line.chapter) || !valid(line.scene) ||
      !valid(line.character) || !valid(line.locale) || !valid(line.variant_of) ||
      !valid(line.active_take_id)) {
    return false;
  }
  for (const std::string& tag : line.tags)
    if (!unicode::valid_utf8(tag)) return false;
  return true;
}

}  // namespace

json::Value Line::summary() const {
  // Listing thousands of lines: built in place rather than written out with every take and read
  // back, giving the same members in the same order.
  if (extra.empty() && plain_text(*this)) {
    json::Value object = json::Value::object();
    auto& members = object.get_ref<json::Value::object_t&>();
    members.reserve(16);
    members.emplace_back("id", id);
    members.emplace_back("text", text);
    members.emplace_back("file_stem", file_stem.value_or(id));
    members.emplace_back("chapter", text_or_null(chapter));
    members.emplace_back("scene", text_or_null(scene));
    members.emplace_back("character", text_or_null(character));
    members.emplace_back("locale", text_or_null(locale));
    members.emplace_back("variant_of", text_or_null(variant_of));
    members.emplace_back("tags", tags);
    members.emplace_back("direction", direction);
    members.emplace_back("status", status);
    members.emplace_back("archived", archived);
    members.emplace_back("active_take_id", text_or_null(active_take_id));
    size_t kept = 0;
    for (const Take& take : takes) kept += take.trashed ? 0 : 1;
    members.emplace_back("take_count", kept);
    const Take* take = active();
    members.emplace_back("duration_ms",
                         take ? json::Value(take->duration()) : json::Value(nullptr));
    members.emplace_back("script_changed", changed());
    return object;
  }

  const json::Value written = json::to_value(*this);
  // "takes" goes, and the last key takes its place, so a line with further keys lists its last
  // one where the takes were. Tools reading the listing rely on this order.
  std::vector<std::pair<std::string, json::Value>> members;
  for (const auto& member : written.items()) members.emplace_back(member.key(), member.value());
  for (size_t at = 0; at < members.size(); ++at) {
    if (members[at].first != "takes") continue;
    if (at + 1 != members.size()) members[at] = std::move(members.back());
    members.pop_back();
    break;
  }
  json::Value object = json::Value::object();
  for (auto& [key, value] : members) object[key] = std::move(value);

  size_t kept = 0;
  for (const Take& take : takes) kept += take.trashed ? 0 : 1;
  object["take_count"] = kept;
  const Take* take = active();
  object["duration_ms"] = take ? json::Value(take->duration()) : json::Value(nullptr);
  object["file_stem"] = file_stem.value_or(id);
  object["script_changed"] = changed();
  return object;
}

}  // namespace quorvel_core
