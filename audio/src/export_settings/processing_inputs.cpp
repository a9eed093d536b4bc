/*
 * Turns the text typed for audio processing into export settings and checks that levels lie within
 * their ranges. `read_processing_inputs` parses into a copy of the settings and hands it back only
 * when every input it read was good. `check_processing` applies the same level ranges to settings
 * that already hold numbers. Both go through `in_range`, so the limits and the wording of a
 * refusal agree.
 */
#include "quorvel/audio/processing_inputs.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace quorvel_audio::export_ {

namespace {

constexpr double kLevelMinimum = -120.0;
constexpr double kLoudnessMinimum = -70.0;

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// An unsigned 32-bit decimal number, an optional leading "+" allowed.
Result<uint32_t> whole(std::string_view text, std::string_view label) {
  // Blanks are removed before the sign, so " +12 " gives 12 but "+ 12" is refused, since
  // `from_chars` skips no blanks.
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing `end` refuses trailing text such as "12ms", where parsing stops at the "m". A minus
  // sign fails because the target is unsigned, and 4294967296 fails as out of range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return quorvel_core::fail("Enter a whole number for " + std::string(label));
  return value;
}

Status in_range(double value, double minimum, std::string_view label) {
  // Both ends are allowed. A NaN fails both comparisons and so is refused too.
  if (value >= minimum && value <= 0.0) return {};
  // The minimums are whole numbers and print as such.
  return quorvel_core::fail("Use a value from " + std::to_string(static_cast<int>(minimum)) +
                            " to 0 for " + std::string(label));
}

// A decimal number from `minimum` to 0.
Result<double> level(std::string_view text, double minimum, std::string_view label) {
  text = trimmed(text);
  // The leading "+" is the reader's own; a sign after it is not a number.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this, "+-3" would lose its plus and be read as -3. Emptying the text sends it to the
    // error below.
    if (!text.empty() && text.front() == '-') text = {};
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // `from_chars` accepts words such as "inf" and "nan" as numbers, so the finite check is needed
  // besides the parse result.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return quorvel_core::fail("Enter a number for " + std::string(label));
  if (auto ranged = in_range(value, minimum, label); !ranged) return tl::unexpected(ranged.error());
  return value;
}

}  // namespace

Status read_processing_inputs(const ProcessingInputs& inputs, Settings& settings) {
  // Work happens on a copy, so `settings` is untouched when an input is refused.
  Settings read = settings;
  // Each input is read only while all before it were good, so the first failure is the one kept.
  Status status;
  const auto take_whole = [&](const std::string& text, const char* label, uint32_t& target) {
    if (!status) return;
    if (auto value = whole(text, label))
      target = *value;
    else
      status = tl::unexpected(std::move(value.error()));
  };
  // `target` is generic because some levels go into a plain number and others into an optional
  // one.
  const auto take_level = [&](const std::string& text, double minimum, const char* label,
                              auto& target) {
    if (!status) return;
    if (auto value = level(text, minimum, label))
      target = *value;
    else
      status = tl::unexpected(std::move(value.error()));
  };

  take_whole(inputs.head_cut_ms, "Head cut (ms)", read.cut_head_ms);
  take_whole(inputs.tail_cut_ms, "Tail cut (ms)", read.cut_tail_ms);
  // With trimming off, the pads and the threshold are not parsed: bad text there causes no error
  // and the earlier values stay.
  if (read.trim_silence) {
    take_whole(inputs.head_pad_ms, "Head pad (ms)", read.pad_head_ms);
    take_whole(inputs.tail_pad_ms, "Tail pad (ms)", read.pad_tail_ms);
    take_level(inputs.threshold_db, kLevelMinimum, "Threshold (dB)", read.silence_threshold);
  }
  // Both are cleared before the chosen one is filled, so switching from peak to loudness cannot
  // leave both set, which `Settings::validate` refuses. With neither mode chosen, normalization
  // ends up off.
  read.normalize_lufs.reset();
  read.normalize_peak.reset();
  if (inputs.normalization == Normalization::peak) {
    take_level(inputs.peak_db, kLevelMinimum, "Peak (dB)", read.normalize_peak);
  } else if (inputs.normalization == Normalization::loudness) {
    take_level(inputs.lufs, kLoudnessMinimum, "LUFS", read.normalize_lufs);
    take_level(inputs.ceiling_db, kLevelMinimum, "Ceiling (dB)", read.true_peak_db);
  }
  if (!status) return status;
  settings = std::move(read);
  return {};
}

Status check_processing(const Settings& settings) {
  if (settings.trim_silence) {
    if (auto checked = in_range(settings.silence_threshold, kLevelMinimum, "Threshold (dB)");
        !checked)
      return checked;
  }
  if (settings.normalize_peak) {
    if (auto checked = in_range(*settings.normalize_peak, kLevelMinimum, "Peak (dB)"); !checked)
      return checked;
  }
  // The ceiling is checked only together with loudness normalization; otherwise an out-of-range
  // `true_peak_db` passes here.
  if (settings.normalize_lufs) {
    if (auto checked = in_range(*settings.normalize_lufs, kLoudnessMinimum, "LUFS"); !checked)
      return checked;
    if (auto checked = in_range(settings.true_peak_db, kLevelMinimum, "Ceiling (dB)"); !checked)
      return checked;
  }
  return {};
}

}  // namespace quorvel_audio::export_
