/*
 * Builds the synthetic clips, WAV files and timelines that the timeline tests share. Samples come
 * from a function of their index, sines go to disk in a temporary folder, and a take record then
 * names those files by paths relative to that folder. The WAV files are written before a timeline
 * is made over them.
 */
#include "support.hpp"

#include <stdlib.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "support/wav_files.hpp"

namespace quorvel_audio::timeline::testing {

Clip make_clip(uint32_t rate, uint16_t channels, uint16_t bits, uint64_t frames,
               const std::function<float(uint64_t)>& value) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = channels;
  clip.bits = bits;
  clip.samples.resize(frames * channels);
  // Calls value once per sample in rising order, so a function that carries state, such as a noise
  // generator, gives the same clip on every run.
  for (uint64_t n = 0; n < clip.samples.size(); ++n) clip.samples[n] = value(n);
  return clip;
}

Clip sine(uint32_t rate, uint64_t frames, double hertz, double amplitude, uint16_t channels) {
  return make_clip(rate, channels, 32, frames, [&](uint64_t n) {
    // The integer division gives all channels of a frame the same time: in stereo, n = 6 and n = 7
    // both fall in frame 3.
    const double t = static_cast<double>(n / channels) / rate;
    return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hertz * t));
  });
}

void write_wav(const std::filesystem::path& path, const Clip& clip) {
  test_support::write_wav(path, clip);
}

quorvel_core::Take take_over(const std::string& id, const std::string& file,
                             quorvel_core::Format format) {
  quorvel_core::Take take;
  take.id = id;
  take.file = file;
  take.format = format;
  return take;
}

void make_cut_take(CutTake& take, const std::vector<quorvel_core::Piece>& more) {
  using quorvel_core::Format;
  using quorvel_core::Piece;
  const auto& root = take.dir.path();
  write_wav(root / "takes/L1/a.wav", sine(48000, 400000, 330.0, 0.6, 2));
  write_wav(root / "takes/L1/b.wav", sine(48000, 300000, 550.0, 0.4, 2));
  quorvel_core::Take record = take_over("t001", "takes/L1/a.wav", Format{48000, 2, 16});
  record.edits = {Piece{false, "takes/L1/a.wav", 1000, 150000},
                  Piece{false, "takes/L1/b.wav", 5000, 140000},
                  Piece{true, "takes/L1/a.wav", 150000, 200000},
                  Piece{false, "takes/L1/a.wav", 200000, 390000}};
  record.edits.insert(record.edits.end(), more.begin(), more.end());
  auto cut = Timeline::take(root, record);
  // A failed assertion returns from this function only and leaves the four timelines of `take`
  // untouched, so the caller has to check for fatal failures before using them.
  ASSERT_TRUE(cut) << cut.error().joined();
  auto converted = Timeline::converted(*cut, Format{44100, 1, 24});
  ASSERT_TRUE(converted) << converted.error().joined();
  auto file = Timeline::file(root / "takes/L1/b.wav");
  ASSERT_TRUE(file) << file.error().joined();
  // This has to come before the moves below, since it still reads `converted`.
  take.windowed = Timeline::window(*converted, 777, converted->frames - 999, true, 0.5f);
  take.cut = std::move(*cut);
  take.converted = std::move(*converted);
  take.file = std::move(*file);
}

}  // namespace quorvel_audio::timeline::testing
