#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/fd.hpp"

namespace quorvel_core {
struct Line;
}

namespace quorvel_audio::export_::encoder {

// A hidden temporary file beside an export target; removed when dropped unless released. While
// it lives it holds a shared lock on its file, which tells an export sweeping the folder for
// files left by killed exports that this one is still in use.
class TempFile {
 public:
  // Creates a new, empty file in `folder`, open for reading and writing.
  static Result<TempFile> create(const std::filesystem::path& folder);

  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }
  // Closes the descriptor, reporting a failing close; the file stays until dropped or released.
  Status close();
  // Gives up the file (after it has been moved into place): it is no longer removed.
  std::filesystem::path release();

 private:
  void remove();

  std::filesystem::path path_;
  quorvel_core::UniqueFd fd_;
  quorvel_core::UniqueFd claim_;  // holds the lock after `close`
};

// The format of what will be pushed and how many frames it holds.
struct Audio {
  uint32_t sample_rate = 48000;
  uint16_t channels = 1;
  uint16_t bits = 24;
  uint64_t frames = 0;
};

// Interleaved samples already in the output's rate and channel layout.
struct Block {
  std::span<const float> samples;
  uint16_t channels = 1;
  uint16_t bits = 24;
};

// A completed file waiting in its temporary file to be published at `target`.
struct Finished {
  std::filesystem::path target;
  std::string relative;
  TempFile temporary;
  std::string sha256;  // lowercase hex of the file's bytes
};

// The MP3 input sample of a float: x 32768, clamped to the 16-bit range, truncated toward zero
// (NaN gives 0).
int16_t mp3_sample(float sample);

// One delivery file, WAV or MP3, written block by block into a temporary file beside its target.
class Output {
 public:
  // `extension` "wav" makes a WAV output, anything else an MP3 output; MP3 outputs take their
  // rate, channels and bit rate from `settings` and, with `settings.id3`, an ID3v2.4 tag from
  // `tags`. Creates the target's folder with its missing parents.
  static Result<Output> create(std::string_view extension, std::string relative,
                               std::filesystem::path target, const quorvel_core::Line& tags,
                               const Settings& settings, const Audio& audio);

  Output(Output&& other) noexcept;
  Output& operator=(Output&& other) noexcept;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  Status push(const Block& block);
  // Completes the file, syncs it to disk and hashes it; nothing is renamed.
  Result<Finished> finish();

  bool is_mp3() const { return lame_ != nullptr; }
  const std::filesystem::path& temporary_path() const { return temporary_.path(); }

 private:
  struct Lame;

  Output() = default;
  Status append(std::span<const uint8_t> bytes);

  std::string relative_;
  std::filesystem::path target_;
  TempFile temporary_;
  std::optional<WavWriter> wav_;
  uint16_t bits_ = 0;
  uint16_t channels_ = 0;
  std::unique_ptr<Lame> lame_;
  uint64_t audio_offset_ = 0;  // where MP3 frames start (after the tag)
  uint64_t written_ = 0;       // bytes in the MP3 file
  bool failed_ = false;
};

}  // namespace quorvel_audio::export_::encoder
