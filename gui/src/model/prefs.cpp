/*
 * Turns a project's saved interface state into a `Prefs` and back into JSON text. `read_prefs`
 * takes the text from the project folder, `parse_prefs` accepts it as an object or as a bare array
 * of values, and both forms go through `read_field`, which picks the field by its index in `keys`.
 * A document that fails anywhere is dropped as a whole in favour of the defaults, and the numeric
 * limits are applied after that. `prefs_text` writes only the object form. The editor is the
 * exception: it comes from a file in the application support folder, not from the project.
 */
#include "quorvel/gui/model/prefs.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

#include "quorvel/core/fd.hpp"
#include "quorvel/core/json_reader.hpp"
#include "quorvel/core/json_writer.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/startup.hpp"

namespace quorvel_gui {

namespace {

using quorvel_core::json::Reader;

// The position is the contract: it is the case number in `read_field` and the place of the value
// in the array form, so "wpm" is case 9 and the tenth array value. Add new keys at the end; one
// put in the middle shifts each later case and misreads arrays already saved.
constexpr std::string_view keys[] = {"mode",        "last_script_line", "episode",
                                     "host_inputs", "host_channels",    "line",
                                     "font",        "autoscroll",       "book_transcript",
                                     "wpm",         "context",          "input",
                                     "output",      "channel",          "gap",
                                     "speed",       "editor",           "auto",
                                     "transcribe",  "navigator_hidden", "focus_line",
                                     "prompter",    "column",           "script_size",
                                     "scope",       "show_archived"};
constexpr size_t key_count = std::size(keys);

// Indexed by the numeric value of `modes::Workspace` in both directions, so the order must match
// the enum, and a new mode needs its name here before `prefs_text` can write it.
constexpr std::string_view mode_names[] = {"dialogue", "audiobook", "podcast"};

std::optional<size_t> key_index(std::string_view name) {
  for (size_t i = 0; i < key_count; ++i)
    if (keys[i] == name) return i;
  return std::nullopt;
}

bool read_string(Reader& reader, std::string& out) {
  auto text = reader.string();
  if (!text) return false;
  out = std::move(*text);
  return true;
}

bool read_bool(Reader& reader, bool& out) {
  auto value = reader.boolean();
  if (!value) return false;
  out = *value;
  return true;
}

// The limit given to the reader is the largest value of `T`, so a number too big for the field is
// refused instead of being cut short by the cast.
template <class T>
bool read_unsigned(Reader& reader, T& out) {
  auto value = reader.unsigned_integer(std::numeric_limits<T>::max(), "an unsigned integer");
  if (!value) return false;
  out = static_cast<T>(*value);
  return true;
}

// Any JSON number, narrowed to a float; beyond the float range it saturates so that the clamp
// that follows decides.
bool read_float(Reader& reader, float& out) {
  auto value = reader.number();
  if (!value) return false;
  // Clamped while still a double, because converting a double outside the float range is
  // undefined. A font of 1e300 becomes FLT_MAX here and 48 in `clamp`.
  out = static_cast<float>(
      std::clamp(*value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
  return true;
}

// An array of exactly two elements, each read by `element`.
template <class T, class Read>
bool read_pair(Reader& reader, std::array<T, 2>& out, Read element) {
  if (!reader.begin_array()) return false;
  for (auto& slot : out) {
    auto more = reader.next_element();
    if (!more || !*more || !element(reader, slot)) return false;
  }
  // The array has to end here: a single element already failed inside the loop, and a third one
  // makes this return false.
  auto more = reader.next_element();
  return more && !*more;
}

// False rejects the whole document, not just this field. `prefs` may be partly filled by then, so
// both callers discard it.
bool read_field(Reader& reader, size_t index, Prefs& prefs) {
  switch (index) {
    case 0: {
      std::string name;
      if (!read_string(reader, name)) return false;
      const auto* found = std::find(std::begin(mode_names), std::end(mode_names), name);
      // An unknown mode name therefore costs all the other saved settings too, since the caller
      // gives up on the document.
      if (found == std::end(mode_names)) return false;
      prefs.mode = static_cast<modes::Workspace>(found - std::begin(mode_names));
      return true;
    }
    case 1:
      return read_string(reader, prefs.last_script_line);
    case 2:
      return read_string(reader, prefs.episode);
    case 3:
      return read_pair(reader, prefs.host_inputs, read_string);
    case 4:
      return read_pair(reader, prefs.host_channels, read_unsigned<size_t>);
    case 5:
      return read_string(reader, prefs.line);
    case 6:
      return read_float(reader, prefs.font);
    case 7:
      return read_bool(reader, prefs.autoscroll);
    case 8:
      return read_bool(reader, prefs.book_transcript);
    case 9:
      return read_unsigned(reader, prefs.wpm);
    case 10:
      return read_unsigned(reader, prefs.context);
    case 11:
      return read_string(reader, prefs.input);
    case 12:
      return read_string(reader, prefs.output);
    case 13:
      return read_unsigned(reader, prefs.channel);
    case 14:
      return read_unsigned(reader, prefs.gap);
    case 15:
      return read_float(reader, prefs.speed);
    case 16: {
      // Checked like every key, but the program to run is the user's own setting.
      std::string ignored;
      return read_string(reader, ignored);
    }
    case 17:
      return read_bool(reader, prefs.auto_advance);
    case 18:
      return read_bool(reader, prefs.transcribe);
    case 19:
      return read_bool(reader, prefs.navigator_hidden);
    case 20:
      return read_bool(reader, prefs.focus_line);
    case 21:
      return read_bool(reader, prefs.prompter);
    case 22:
      return read_float(reader, prefs.column);
    case 23:
      return read_float(reader, prefs.script_size);
    case 24:
      return read_string(reader, prefs.scope);
    case 25:
      return read_bool(reader, prefs.show_archived);
    default:
      return false;
  }
}

// Unknown keys are skipped with their values, so a file holding extra keys still loads. A known
// key with a bad value ends the read.
std::optional<Prefs> read_object(Reader& reader) {
  Prefs prefs = default_prefs();
  if (!reader.begin_object()) return std::nullopt;
  std::array<bool, key_count> seen{};
  for (;;) {
    auto key = reader.next_key();
    if (!key) return std::nullopt;
    // Two levels of optional: an empty outer one is a syntax error, an empty inner one is the
    // normal end of the object.
    if (!*key) break;
    const auto index = key_index(**key);
    if (!index) {
      if (!reader.skip()) return std::nullopt;
      continue;
    }
    // A repeated key is refused rather than letting the last value win.
    if (seen[*index]) return std::nullopt;
    seen[*index] = true;
    if (!read_field(reader, *index, prefs)) return std::nullopt;
  }
  return prefs;
}

// The values in key order; missing trailing values keep their defaults.
std::optional<Prefs> read_array(Reader& reader) {
  Prefs prefs = default_prefs();
  if (!reader.begin_array()) return std::nullopt;
  for (size_t index = 0;; ++index) {
    auto more = reader.next_element();
    if (!more) return std::nullopt;
    if (!*more) break;
    // Stricter than the object form: a 27th value has no key to belong to and fails the read,
    // where an unknown key would be skipped.
    if (index >= key_count || !read_field(reader, index, prefs)) return std::nullopt;
  }
  return prefs;
}

// Runs on every parse result, defaults included, so callers of `parse_prefs` get these fields in
// range. `channel` and `gap` are unsigned and need only an upper bound; a `wpm` of 0 becomes 60
// and one of 65535 becomes 300.
void clamp(Prefs& prefs) {
  prefs.column = std::clamp(prefs.column, kMinColumn, kMaxColumn);
  prefs.script_size = std::clamp(prefs.script_size, 12.0f, 32.0f);
  prefs.context = std::clamp(prefs.context, kMinContext, kMaxContext);
  prefs.channel = std::min(prefs.channel, kMaxInputChannel);
  prefs.gap = std::min(prefs.gap, kMaxReviewGap);
  prefs.speed = std::clamp(prefs.speed, kMinReviewSpeed, kMaxReviewSpeed);
  prefs.font = std::clamp(prefs.font, 16.0f, 48.0f);
  prefs.wpm = std::clamp<uint16_t>(prefs.wpm, 60, 300);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Only a read error on `in` counts. An empty file sets the fail bit on `text` instead, and so
  // yields an empty string, not nullopt.
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

Prefs default_prefs() {
  return Prefs{};
}

// Has no failure result: {"font": 100} gives a font of 48, while {"font": "big"} gives the
// defaults for every field. A top-level value that is neither object nor array leaves `prefs`
// empty and ends the same way.
Prefs parse_prefs(std::string_view text) {
  Reader reader(text);
  std::optional<Prefs> prefs;
  if (auto kind = reader.peek(); kind && *kind == Reader::Kind::object)
    prefs = read_object(reader);
  else if (kind && *kind == Reader::Kind::array)
    prefs = read_array(reader);
  // `finish` is checked after a successful read as well, so a valid object followed by stray text
  // is also replaced by the defaults.
  if (!prefs || !reader.finish()) prefs = default_prefs();
  clamp(*prefs);
  return *prefs;
}

// Each failure, from a path that `local` refuses to a read error, gives the same nullopt, so the
// caller can't tell a missing file from an unreadable one.
std::optional<std::string> read_project_state(const std::filesystem::path& project_root,
                                              std::string_view relative) {
  auto path = quorvel_core::local(project_root, relative);
  if (!path) return std::nullopt;
  // Non-blocking, so a pipe put there cannot hold the open; the check below refuses it.
  auto fd = quorvel_core::open_no_follow(*path, O_RDONLY | O_NONBLOCK);
  if (!fd) return std::nullopt;
  // Asked of the open descriptor, not the path, so the answer is about the very file that
  // `read_all` reads even if the path is replaced meanwhile.
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto text = quorvel_core::read_all(fd->get(), *path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

Prefs read_prefs(const std::filesystem::path& project_root,
                 const std::filesystem::path& app_support) {
  const auto text = read_project_state(project_root, ".quorvel/ui-state.json");
  // Without a readable file the empty object goes through the same parser, so the defaults are
  // clamped too.
  Prefs prefs = text ? parse_prefs(*text) : parse_prefs("{}");
  if (!app_support.empty()) {
    prefs.editor = read_editor(app_support);
    // The root is canonical; the support folder may be reached through a link.
    std::error_code error;
    // The weak form accepts a folder that doesn't exist yet; on an error the comparison below is
    // skipped.
    const auto sample = std::filesystem::weakly_canonical(app_support / "First Light", error);
    // Only an empty `line` is filled in, so a line saved in the sample project is kept.
    if (prefs.line.empty() && !error &&
        project_root.lexically_normal() == sample.lexically_normal())
      prefs.line = "elias_002";
  }
  return prefs;
}

// Writes the keys in the order of `keys`. A new setting needs three matching edits: its name
// there, a case in `read_field` and a pair here; a key written here but absent from `keys` would
// be skipped on load.
std::string prefs_text(const Prefs& prefs) {
  quorvel_core::json::Writer out;
  out.begin_object();
  out.key("mode");
  out.string(mode_names[static_cast<size_t>(prefs.mode)]);
  out.key("last_script_line");
  out.string(prefs.last_script_line);
  out.key("episode");
  out.string(prefs.episode);
  out.key("host_inputs");
  out.begin_array();
  for (const auto& name : prefs.host_inputs) out.string(name);
  out.end_array();
  out.key("host_channels");
  out.begin_array();
  for (const auto channel : prefs.host_channels) out.u64(channel);
  out.end_array();
  out.key("line");
  out.string(prefs.line);
  out.key("font");
  out.f64(prefs.font);
  out.key("autoscroll");
  out.boolean(prefs.autoscroll);
  out.key("book_transcript");
  out.boolean(prefs.book_transcript);
  out.key("wpm");
  out.u64(prefs.wpm);
  out.key("context");
  out.u64(prefs.context);
  out.key("input");
  out.string(prefs.input);
  out.key("output");
  out.string(prefs.output);
  out.key("channel");
  out.u64(prefs.channel);
  out.key("gap");
  out.u64(prefs.gap);
  out.key("speed");
  out.f64(prefs.speed);
  // The key stays for the file's shape; the program itself is kept per user.
  out.key("editor");
  out.string("");
  out.key("auto");
  out.boolean(prefs.auto_advance);
  out.key("transcribe");
  out.boolean(prefs.transcribe);
  out.key("navigator_hidden");
  out.boolean(prefs.navigator_hidden);
  out.key("focus_line");
  out.boolean(prefs.focus_line);
  out.key("prompter");
  out.boolean(prefs.prompter);
  out.key("column");
  out.f64(prefs.column);
  out.key("script_size");
  out.f64(prefs.script_size);
  out.key("scope");
  out.string(prefs.scope);
  out.key("show_archived");
  out.boolean(prefs.show_archived);
  out.end_object();
  return out.take();
}

// A missing file gives an empty string. The cut is at the first CR or LF, so "vim\r\n" gives
// "vim"; spaces are kept.
std::string read_editor(const std::filesystem::path& app_support) {
  auto text = read_file(app_support / "editor");
  if (!text) return {};
  // One line: the program's name or path.
  if (const auto end = text->find_first_of("\r\n"); end != std::string::npos) text->resize(end);
  return *text;
}

}  // namespace quorvel_gui
