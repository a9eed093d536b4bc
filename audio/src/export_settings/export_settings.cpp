/*
 * Fills export settings from a preset name, words the list of preset names, and advances a bounded
 * progress counter that calls an optional reporter before counting a step and passes on its
 * refusal.
 */
#include "quorvel/audio/export_settings.hpp"

#include <exception>
#include <limits>
#include <string>

namespace quorvel_audio::export_ {

Result<Settings> Settings::preset(std::string_view name) {
  Settings settings;
  if (name == "wav-master") return settings;
  if (name == "game-wav" || name == "game-mp3") {
    settings.trim_silence = true;
    settings.normalize_lufs = -16.0;
    settings.bit_depth = 16;
    if (name == "game-mp3") settings.format = "mp3";
    return settings;
  }
  return quorvel_core::fail("Unknown preset");
}

std::string preset_choices() {
  std::string out;
  for (size_t i = 0; i < preset_names.size(); ++i) {
    // The last separator alone is " or ", so three names come out as "a, b or c" and a single name
    // stands by itself.
    if (i > 0) out += i + 1 == preset_names.size() ? " or " : ", ";
    out += preset_names[i];
  }
  return out;
}

Status Progress::step() {
  // Once `done` reaches `limit`, further calls succeed without reporting. A reporter that fails
  // leaves `done` unchanged, and the number it is shown excludes the step about to start.
  if (done < limit) {
    if (report) {
      // A reporter that throws must not unwind through the audio code.
      try {
        uint64_t shown = 0;
        if (__builtin_add_overflow(done, offset, &shown))
          shown = std::numeric_limits<uint64_t>::max();
        if (auto reported = report(shown, total); !reported) return reported;
      } catch (const std::exception& e) {
        return quorvel_core::fail(std::string("Progress reporter failed: ") + e.what());
      } catch (...) {
        return quorvel_core::fail("Progress reporter failed");
      }
    }
    ++done;
  }
  return {};
}

}  // namespace quorvel_audio::export_
