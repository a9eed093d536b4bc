/*
 * Checks voice settings, keeps them per speaker in a project's extra data, and converts them to
 * and from JSON. JSON given as text and JSON given as a value both end in read_voice, which judges
 * only the shape; whether the settings are usable is decided by check. assign checks before it
 * stores, and saved checks again after loading, since project data may hold anything. A stored
 * voice that no longer passes therefore counts as no voice at all.
 */
#include "quorvel/audio/voice.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "quorvel/core/json_reader.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_audio::voice {

namespace json = quorvel_core::json;
namespace unicode = quorvel_core::unicode;
using quorvel_core::fail;

namespace {

// Counted in bytes, not characters, so 53 three-byte characters fit and 54 do not.
constexpr size_t max_field_bytes = 160;
constexpr std::string_view flite_prefix = "flite:";

// Ids end up in command arguments and request paths, so control characters (C0, DEL and C1) and
// bytes that are not UTF-8 are refused alike.
bool holds_control_or_invalid(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const unicode::CodePoint c = unicode::decode(text, at);
    if (!c.valid || c.value < 32 || (c.value >= 127 && c.value <= 159)) return true;
    // Steps over whole code points, so bytes inside a longer character are not mistaken for C1
    // controls. The length is used only after the code point has proved valid.
    at += c.length;
  }
  return false;
}

bool elevenlabs_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A system voice id that the speech command would take for one of its options.
bool reads_as_option(std::string_view id) {
  // The id is tested as a whole and again behind the prefix, so both "-x" and "flite:-x" are
  // refused.
  if (id.starts_with("-")) return true;
  return id.starts_with(flite_prefix) && id.substr(flite_prefix.size()).starts_with("-");
}

// A system voice id is a voice and an optional variant ("en+f3"), each a name or a voice file
// under the voice program's own folder. A part that starts at the root or steps through "." or
// ".." would reach files outside that folder.
bool leaves_voice_folder(std::string_view id) {
  if (id.starts_with(flite_prefix)) id.remove_prefix(flite_prefix.size());
  size_t start = 0;
  // Running while start equals the size lets the part after the last separator be looked at too,
  // even when it is empty. "en+f3" splits into "en" and "f3" and passes; "en/../x" is refused at
  // its second part.
  while (start <= id.size()) {
    const size_t end = std::min(id.find_first_of("/+", start), id.size());
    const std::string_view segment = id.substr(start, end - start);
    // An empty part directly before a slash covers a leading "/" as well as "en+/x" and "a//b". An
    // empty part at the end of the id is let through.
    const bool root = end < id.size() && id[end] == '/' && segment.empty();
    if (root || segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Voice Voice::for_provider(std::string_view provider) {
  if (provider == "local") return Voice{"local", "", "kokoro", ""};
  if (provider == "elevenlabs") {
    return Voice{"elevenlabs", "JBFqnCBsd6RMkjVDRZzb", "eleven_v4", "George"};
  }
  // Any other name, unknown ones included, gets the system voice, so this never fails; check is
  // what refuses an unknown provider. The empty id set here passes check.
  return Voice{"apple", "", "", ""};
}

Status Voice::check(const Voice& voice) {
  // The length and character tests come before the provider is looked at, so they hold for all of
  // them. The rules after that differ by provider, and each branch returns by itself, so only an
  // unknown provider reaches the end.
  if (voice.id.size() > max_field_bytes || voice.model.size() > max_field_bytes) {
    return fail("Enter a valid voice");
  }
  if (holds_control_or_invalid(voice.id)) return fail("Enter a valid voice");
  if (voice.provider == "apple") {
    if (reads_as_option(voice.id) || leaves_voice_folder(voice.id)) {
      return fail("Choose an installed system voice");
    }
    return {};
  }
  if (voice.provider == "local") {
    if (unicode::blank(voice.id) || unicode::blank(voice.model)) {
      return fail("Enter a local model and voice");
    }
    return {};
  }
  if (voice.provider == "elevenlabs") {
    // all_of is true for an empty range, so an empty id needs its own test.
    if (voice.id.empty() || !std::all_of(voice.id.begin(), voice.id.end(), elevenlabs_id_char)) {
      return fail("Enter an ElevenLabs voice ID");
    }
    if (std::find(elevenlabs_models.begin(), elevenlabs_models.end(), voice.model) ==
        elevenlabs_models.end()) {
      return fail("Choose an ElevenLabs model");
    }
    return {};
  }
  return fail("Choose apple, local or elevenlabs");
}

std::optional<Voice> Voice::saved(const quorvel_core::Project& project, std::string_view speaker) {
  const auto profiles = project.extra.find(std::string(profiles_key));
  // No profiles, no entry for the speaker, an entry that does not parse and one that fails check
  // all give the same empty result. A caller that needs an error for the user goes through
  // assigned.
  if (profiles == project.extra.end() || !profiles->second.is_object()) return std::nullopt;
  const auto entry = profiles->second.find(std::string(speaker));
  if (entry == profiles->second.end()) return std::nullopt;
  auto voice = from_value(*entry);
  if (!voice || !check(*voice)) return std::nullopt;
  return std::move(*voice);
}

Result<Voice> Voice::assigned(const quorvel_core::Project& project, std::string_view speaker) {
  if (auto voice = saved(project, speaker)) return std::move(*voice);
  return tl::unexpected(quorvel_core::Error::message("No voice is saved for this speaker")
                            .context("Choose a voice for " + std::string(speaker)));
}

Status Voice::assign(const Voice& voice, quorvel_core::Project& project, std::string_view speaker) {
  // Every test that can refuse the voice or the speaker runs before the project is touched, so a
  // refusal leaves it unchanged.
  if (auto checked = check(voice); !checked) return checked;
  if (unicode::blank(speaker)) return fail("Choose a speaker first");
  const std::string key(profiles_key);
  auto found = project.extra.find(key);
  // Data of another type under this key is reported rather than replaced, so whatever it holds is
  // not lost.
  if (found != project.extra.end() && !found->second.is_object()) {
    return fail("Invalid voice profile data");
  }
  if (found == project.extra.end()) {
    found = project.extra.emplace(key, json::Value::object()).first;
  }
  // operator[] on an ordered object replaces an existing speaker in place and appends a new one.
  found->second[std::string(speaker)] = voice.to_value();
  return {};
}

json::Value Voice::to_value() const {
  // These keys have to match the list in read_voice, which refuses any it does not know; a new
  // field must be added in both places or saved voices stop loading.
  json::Value value = json::Value::object();
  value["provider"] = provider;
  value["id"] = id;
  value["model"] = model;
  value["name"] = name;
  return value;
}

std::string Voice::to_json() const {
  return json::write(to_value());
}

namespace {

Result<Voice> read_voice(json::Reader& reader) {
  auto kind = reader.peek();
  if (!kind) return tl::unexpected(kind.error());
  if (*kind != json::Reader::Kind::object) return fail(reader.invalid_type("struct Voice"));
  if (auto begun = reader.begin_object(); !begun) return tl::unexpected(begun.error());
  Voice voice;
  // `fields` and `targets` run in parallel: the position of a name in the first is the position of
  // its string in the second, and of its flag in `seen`. Keep their order the same.
  constexpr std::array<std::string_view, 4> fields = {"provider", "id", "model", "name"};
  const std::array<std::string*, 4> targets = {&voice.provider, &voice.id, &voice.model,
                                               &voice.name};
  std::array<bool, 4> seen{};
  while (true) {
    auto key = reader.next_key();
    if (!key) return tl::unexpected(key.error());
    // A key result that holds no key marks the end of the object. Nothing afterwards looks for
    // absent fields, so a field that was not given stays as a default Voice has it.
    if (!*key) break;
    const auto field = std::find(fields.begin(), fields.end(), **key);
    if (field == fields.end()) {
      return fail(reader.error_at_key("unknown field `" + std::string(**key) +
                                      "`, expected one of `provider`, `id`, `model`, `name`"));
    }
    const size_t index = static_cast<size_t>(field - fields.begin());
    // A repeated key is an error instead of letting the last value win.
    if (seen[index]) {
      return fail(reader.error_at_key("duplicate field `" + std::string(**key) + "`"));
    }
    seen[index] = true;
    auto text = reader.string();
    if (!text) return tl::unexpected(text.error());
    *targets[index] = std::move(*text);
  }
  // The voice is handed out only once the reader has also accepted the end of the text.
  if (auto finished = reader.finish(); !finished) return tl::unexpected(finished.error());
  return voice;
}

}  // namespace

Result<Voice> Voice::read(std::string_view text) {
  json::Reader reader(text);
  return read_voice(reader);
}

Result<Voice> Voice::from_value(const json::Value& value) {
  // The value is written out and parsed again so that it meets the same rules on unknown fields,
  // duplicates and types as text given to read.
  const std::string text = json::write(value);
  json::Reader reader(text, false);
  return read_voice(reader);
}

Result<VoiceChoice> VoiceChoice::from_value(const json::Value& value) {
  if (!value.is_object()) return fail("invalid type: expected struct VoiceChoice");
  VoiceChoice choice;
  // Both keys are required here, unlike the fields of a Voice, and other keys are ignored: a value
  // with `voice_id`, `name` and a further key is accepted. The id is stored under a different name
  // from its key, hence the pairs.
  for (auto [key, target] : {std::pair{"voice_id", &choice.id}, std::pair{"name", &choice.name}}) {
    const auto found = value.find(key);
    if (found == value.end()) return fail(std::string("missing field `") + key + "`");
    if (!found->is_string()) {
      return fail(std::string("invalid type for `") + key + "`, expected a string");
    }
    *target = found->get<std::string>();
  }
  return choice;
}

}  // namespace quorvel_audio::voice
