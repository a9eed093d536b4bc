/*
 * Converts export settings to and from JSON and checks their values. Reading starts from default
 * settings and overwrites the fields whose keys appear, so a short document is valid; writing puts
 * out the full set of keys. Settings held as a JSON value or in a project are first written to
 * text, so they pass through the same reader as a file. Reading checks syntax, types and integer
 * sizes, while `validate` judges whether the values make sense together and `check_structure`
 * covers the structure name separately.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/json_reader.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio::export_ {

namespace {

using quorvel_core::fail;
using quorvel_core::json::Reader;
using quorvel_core::json::Value;

// The order here is a contract: `read_field` switches on the position, so "vbr" at position 3 must
// stay case 3. A new key needs its own case, because the `default` branch reads into `id3`.
// `read_settings` keeps one bit per position in a 32-bit mask, so the array may not grow past 32
// keys.
constexpr std::array<std::string_view, 19> kKeys = {
    "format",       "structure",      "bitrate_kbps",
    "vbr",          "trim_silence",   "silence_threshold",
    "pad_head_ms",  "pad_tail_ms",    "cut_head_ms",
    "cut_tail_ms",  "normalize_lufs", "normalize_peak",
    "true_peak_db", "sample_rate",    "bit_depth",
    "channels",     "manifest",       "manifest_csv",
    "id3"};

Value optional_number(const std::optional<double>& value) {
  return value ? Value(*value) : Value(nullptr);
}

// Numbers steer gains and cuts, so infinities (from out-of-range literals) are refused here.
Result<double> finite(Reader& reader, std::string_view key) {
  auto number = reader.number();
  if (!number) return fail(number.error());
  if (!std::isfinite(*number)) {
    return fail(reader.error_at_key("invalid value for `" + std::string(key) +
                                    "`, expected a finite number"));
  }
  return *number;
}

// An explicit null clears the setting, while a missing key never gets here and leaves the default
// in place.
Status read_optional_number(Reader& reader, std::string_view key, std::optional<double>& out) {
  auto is_null = reader.null_next();
  if (!is_null) return fail(is_null.error());
  if (*is_null) {
    out.reset();
    return {};
  }
  auto number = finite(reader, key);
  if (!number) return fail(number.error());
  out = *number;
  return {};
}

template <class T>
Status read_unsigned(Reader& reader, T& out, std::string_view expected) {
  // The limit follows from the type of the field, 65535 for a 16-bit one, so the cast below relies
  // on the reader refusing larger numbers.
  auto value = reader.unsigned_integer(std::numeric_limits<T>::max(), expected);
  if (!value) return fail(value.error());
  out = static_cast<T>(*value);
  return {};
}

Status read_flag(Reader& reader, bool& out) {
  auto value = reader.boolean();
  if (!value) return fail(value.error());
  out = *value;
  return {};
}

Status read_text(Reader& reader, std::string& out) {
  auto value = reader.string();
  if (!value) return fail(value.error());
  out = std::move(*value);
  return {};
}

Status read_field(Reader& reader, size_t index, Settings& s) {
  const std::string_view key = kKeys[index];
  switch (index) {
    case 0:
      return read_text(reader, s.format);
    case 1:
      return read_text(reader, s.structure);
    case 2:
      return read_unsigned(reader, s.bitrate_kbps, "u32");
    case 3: {
      auto is_null = reader.null_next();
      if (!is_null) return fail(is_null.error());
      if (*is_null) {
        s.vbr.reset();
        return {};
      }
      // `vbr` is optional, so the number goes into a local first and a failed read leaves the
      // field as it was.
      uint64_t quality = 0;
      if (auto read = read_unsigned(reader, quality, "u64"); !read) return read;
      s.vbr = quality;
      return {};
    }
    case 4:
      return read_flag(reader, s.trim_silence);
    case 5: {
      auto number = finite(reader, key);
      if (!number) return fail(number.error());
      s.silence_threshold = *number;
      return {};
    }
    case 6:
      return read_unsigned(reader, s.pad_head_ms, "u32");
    case 7:
      return read_unsigned(reader, s.pad_tail_ms, "u32");
    case 8:
      return read_unsigned(reader, s.cut_head_ms, "u32");
    case 9:
      return read_unsigned(reader, s.cut_tail_ms, "u32");
    case 10:
      return read_optional_number(reader, key, s.normalize_lufs);
    case 11:
      return read_optional_number(reader, key, s.normalize_peak);
    case 12: {
      auto number = finite(reader, key);
      if (!number) return fail(number.error());
      s.true_peak_db = *number;
      return {};
    }
    case 13:
      return read_unsigned(reader, s.sample_rate, "u32");
    case 14:
      return read_unsigned(reader, s.bit_depth, "u16");
    case 15:
      return read_unsigned(reader, s.channels, "u16");
    case 16:
      return read_flag(reader, s.manifest);
    case 17:
      return read_flag(reader, s.manifest_csv);
    default:
      return read_flag(reader, s.id3);
  }
}

// The caller gets either complete settings or an error, since the fields are filled in a local
// object that is dropped on the first failure.
Result<Settings> read_settings(Reader& reader) {
  Settings settings;
  auto kind = reader.peek();
  if (!kind) return fail(kind.error());
  if (*kind != Reader::Kind::object) return fail(reader.invalid_type("struct Settings"));
  if (auto begun = reader.begin_object(); !begun) return fail(begun.error());
  uint32_t seen = 0;
  while (true) {
    auto key = reader.next_key();
    if (!key) return fail(key.error());
    if (!*key) break;
    size_t index = kKeys.size();
    for (size_t i = 0; i < kKeys.size(); ++i) {
      if (kKeys[i] == **key) index = i;
    }
    if (index == kKeys.size()) {
      // The value of an unknown key still has to be consumed, or the reader would not stand at the
      // next key. Unknown keys are therefore ignored, even when repeated.
      if (auto skipped = reader.skip(); !skipped) return fail(skipped.error());
      continue;
    }
    // For "vbr" at position 3 the bit is 8: the first occurrence sets it, and a second one finds
    // it set and is refused before its value is read.
    if (seen & (1u << index)) {
      return fail(reader.error_at_key("duplicate field `" + std::string(kKeys[index]) + "`"));
    }
    seen |= 1u << index;
    if (auto read = read_field(reader, index, settings); !read) return fail(read.error());
  }
  if (auto finished = reader.finish(); !finished) return fail(finished.error());
  return settings;
}

}  // namespace

// Unset optionals are written as null instead of being left out, so reading the result clears them
// again whatever the defaults are. The keys must match `kKeys`, because a name the reader does not
// know would be skipped without an error.
Value Settings::to_value() const {
  Value out = Value::object();
  out["format"] = format;
  out["structure"] = structure;
  out["bitrate_kbps"] = bitrate_kbps;
  out["vbr"] = vbr ? Value(*vbr) : Value(nullptr);
  out["trim_silence"] = trim_silence;
  out["silence_threshold"] = silence_threshold;
  out["pad_head_ms"] = pad_head_ms;
  out["pad_tail_ms"] = pad_tail_ms;
  out["cut_head_ms"] = cut_head_ms;
  out["cut_tail_ms"] = cut_tail_ms;
  out["normalize_lufs"] = optional_number(normalize_lufs);
  out["normalize_peak"] = optional_number(normalize_peak);
  out["true_peak_db"] = true_peak_db;
  out["sample_rate"] = sample_rate;
  out["bit_depth"] = bit_depth;
  out["channels"] = channels;
  out["manifest"] = manifest;
  out["manifest_csv"] = manifest_csv;
  out["id3"] = id3;
  return out;
}

std::string Settings::write(quorvel_core::json::Style style) const {
  return quorvel_core::json::write(to_value(), style);
}

Result<Settings> Settings::read(std::string_view text) {
  Reader reader(text);
  return read_settings(reader);
}

Result<Settings> Settings::from_value(const Value& value) {
  // A value in memory cannot repeat a key; reading its text gives the same checks as files get.
  const std::string text = quorvel_core::json::write(value);
  Reader reader(text, false);
  return read_settings(reader);
}

// An empty list means the format is unknown. `validate` relies on this, and also on "mp3" standing
// last whenever it is present.
std::vector<std::string> Settings::extensions() const {
  if (format == "wav") return {"wav"};
  if (format == "mp3") return {"mp3"};
  if (format == "both") return {"wav", "mp3"};
  return {};
}

Status Settings::validate() const {
  const quorvel_core::Format output{sample_rate, channels, bit_depth};
  if (auto checked = output.check(); !checked) return checked;
  const auto names = extensions();
  if (names.empty()) return fail("Unknown format");
  if (names.back() == "mp3") {
    // A set `vbr` takes precedence and the bitrate is then not looked at: `vbr` 4 passes with a
    // bitrate of 100, `vbr` 5 fails with a bitrate of 320. Without `vbr` the bitrate must be one
    // of the four listed.
    const bool supported = vbr ? *vbr <= 4
                               : (bitrate_kbps == 128 || bitrate_kbps == 192 ||
                                  bitrate_kbps == 256 || bitrate_kbps == 320);
    if (!supported) return fail("Choose a supported MP3 bitrate or V0–V4");
  }
  if (normalize_lufs && normalize_peak) return fail("Choose peak or LUFS normalization");
  // Settings filled in code (not read from JSON) could still carry a NaN or an infinity, which
  // would turn gains and thresholds into garbage.
  const std::array<std::pair<const char*, std::optional<double>>, 4> numbers = {{
      {"silence_threshold", silence_threshold},
      {"normalize_lufs", normalize_lufs},
      {"normalize_peak", normalize_peak},
      {"true_peak_db", true_peak_db},
  }};
  for (const auto& [key, number] : numbers) {
    // An unset optional is skipped, so leaving normalization off is valid.
    if (number && !std::isfinite(*number)) {
      return fail(std::string("Export setting ") + key + " must be a finite number");
    }
  }
  return {};
}

// `validate` does not look at `structure`, so a caller that depends on it has to call this as
// well.
Status Settings::check_structure() const {
  if (structure == "flat" || structure == "by-chapter" || structure == "by-scene") return {};
  return fail("Invalid structure");
}

Result<Settings> export_defaults(const quorvel_core::Project& project) {
  Value object = Value::object();
  // Keys the project does not hold keep the default of `Settings`, and a project without stored
  // defaults yields plain default settings.
  for (const auto& [key, value] : project.export_defaults) object[key] = value;
  return Settings::from_value(object);
}

void set_export_defaults(quorvel_core::Project& project, const Settings& settings) {
  const Value object = settings.to_value();
  // Clearing first makes the stored defaults exactly the keys `to_value` writes; entries under
  // other keys are dropped instead of lingering beside the new ones.
  project.export_defaults.clear();
  for (auto it = object.begin(); it != object.end(); ++it) project.export_defaults[it.key()] = *it;
}

}  // namespace quorvel_audio::export_
