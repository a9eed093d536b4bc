#include "quorvel/gui/model/prefs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "quorvel/core/fd.hpp"
#include "quorvel/core/json_reader.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_gui {

using quorvel_core::Status;
using quorvel_core::json::Reader;

namespace modes {
std::string_view name(Workspace workspace) {
  switch (workspace) {
    case Workspace::Audiobook:
      return "audiobook";
    case Workspace::Podcast:
      return "podcast";
    case Workspace::Dialogue:
      break;
  }
  return "dialogue";
}
}  // namespace modes

namespace {

// A member read with its JSON type; any failure discards the whole file.
template <class T>
bool take(quorvel_core::Result<T> value, T& into) {
  if (!value) return false;
  into = std::move(*value);
  return true;
}

bool read_float(Reader& reader, float& into) {
  auto value = reader.number("a number");
  if (!value) return false;
  into = static_cast<float>(*value);
  return true;
}

bool read_mode(Reader& reader, modes::Workspace& into) {
  auto text = reader.string("a studio mode");
  if (!text) return false;
  for (auto mode :
       {modes::Workspace::Dialogue, modes::Workspace::Audiobook, modes::Workspace::Podcast}) {
    if (*text == modes::name(mode)) {
      into = mode;
      return true;
    }
  }
  return false;
}

template <class Item, class ReadOne>
bool read_pair(Reader& reader, std::array<Item, 2>& into, ReadOne read_one) {
  if (!reader.begin_array()) return false;
  std::array<Item, 2> pair{};
  for (auto& item : pair) {
    auto more = reader.next_element();
    if (!more || !*more || !read_one(item)) return false;
  }
  auto more = reader.next_element();
  if (!more || *more) return false;  // exactly two
  into = std::move(pair);
  return true;
}

constexpr uint64_t kWord = std::numeric_limits<std::size_t>::max();

// The keys in the order of the file; `read` reads one member's value.
bool read_member(Reader& reader, std::string_view key, Prefs& p) {
  auto u64 = [&](uint64_t max, uint64_t& into) {
    return take(reader.unsigned_integer(max, "a non-negative integer"), into);
  };
  auto text = [&](std::string& into) { return take(reader.string(), into); };
  auto flag = [&](bool& into) { return take(reader.boolean(), into); };

  if (key == "mode") return read_mode(reader, p.mode);
  if (key == "last_script_line") return text(p.last_script_line);
  if (key == "episode") return text(p.episode);
  if (key == "host_inputs") return read_pair(reader, p.host_inputs, text);
  if (key == "host_channels") {
    return read_pair(reader, p.host_channels, [&](uint64_t& into) { return u64(kWord, into); });
  }
  if (key == "line") return text(p.line);
  if (key == "font") return read_float(reader, p.font);
  if (key == "autoscroll") return flag(p.autoscroll);
  if (key == "book_transcript") return flag(p.book_transcript);
  if (key == "wpm") {
    uint64_t wpm = 0;
    if (!u64(std::numeric_limits<uint16_t>::max(), wpm)) return false;
    p.wpm = static_cast<uint16_t>(wpm);
    return true;
  }
  if (key == "context") return u64(kWord, p.context);
  if (key == "input") return text(p.input);
  if (key == "output") return text(p.output);
  if (key == "channel") return u64(kWord, p.channel);
  if (key == "gap") return u64(std::numeric_limits<uint64_t>::max(), p.gap);
  if (key == "speed") return read_float(reader, p.speed);
  if (key == "editor") return text(p.editor);
  if (key == "auto") return flag(p.auto_advance);
  if (key == "transcribe") return flag(p.transcribe);
  if (key == "navigator_hidden") return flag(p.navigator_hidden);
  if (key == "focus_line") return flag(p.focus_line);
  if (key == "prompter") return flag(p.prompter);
  if (key == "column") return read_float(reader, p.column);
  if (key == "script_size") return read_float(reader, p.script_size);
  if (key == "scope") return text(p.scope);
  if (key == "show_archived") return flag(p.show_archived);
  return static_cast<bool>(reader.skip());  // not ours: skipped whatever it holds
}

constexpr std::array<std::string_view, 26> kKeys{
    "mode",        "last_script_line", "episode",
    "host_inputs", "host_channels",    "line",
    "font",        "autoscroll",       "book_transcript",
    "wpm",         "context",          "input",
    "output",      "channel",          "gap",
    "speed",       "editor",           "auto",
    "transcribe",  "navigator_hidden", "focus_line",
    "prompter",    "column",           "script_size",
    "scope",       "show_archived"};

float clamped(float value, float low, float high) {
  if (std::isnan(value)) return low;
  return std::clamp(value, low, high);
}

}  // namespace

Prefs default_prefs() {
  return Prefs{};
}

bool parse_prefs(std::string_view text, Prefs& prefs) {
  Reader reader(text);
  Prefs read = default_prefs();
  auto kind = reader.peek();
  if (!kind) return false;
  if (*kind == Reader::Kind::array) {
    // The same 26 values without their keys, in key order.
    if (!reader.begin_array()) return false;
    for (const auto key : kKeys) {
      auto more = reader.next_element();
      if (!more || !*more || !read_member(reader, key, read)) return false;
    }
    auto more = reader.next_element();
    if (!more || *more) return false;
  } else {
    if (!reader.begin_object()) return false;
    std::set<std::string, std::less<>> seen;
    while (true) {
      auto key = reader.next_key();
      if (!key) return false;
      if (!*key) break;
      if (!seen.emplace(**key).second) return false;  // a key given twice
      const std::string name(**key);
      if (!read_member(reader, name, read)) return false;
    }
  }
  if (!reader.finish()) return false;
  prefs = std::move(read);
  return true;
}

void clamp_prefs(Prefs& p) {
  p.column = clamped(p.column, 0.32f, 0.72f);
  p.script_size = clamped(p.script_size, 12.0f, 32.0f);
  p.context = std::clamp<uint64_t>(p.context, 1, 7);
  p.channel = std::min<uint64_t>(p.channel, 256);
  p.gap = std::min<uint64_t>(p.gap, 2000);
  p.speed = clamped(p.speed, 1.0f, 2.0f);
  p.font = clamped(p.font, 16.0f, 48.0f);
  p.wpm = std::clamp<uint16_t>(p.wpm, 60, 300);
}

Prefs read_prefs(const std::filesystem::path& root) {
  Prefs prefs = default_prefs();
  if (auto path = quorvel_core::local(root, ".quorvel/ui-state.json")) {
    if (auto text = quorvel_core::read_file(*path)) parse_prefs(*text, prefs);
  }
  clamp_prefs(prefs);
  return prefs;
}

}  // namespace quorvel_gui
