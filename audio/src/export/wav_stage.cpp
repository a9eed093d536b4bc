#include "wav_stage.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "quorvel/audio/encoder.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::fail;
using quorvel_core::fail_os;

Result<Staged> stage_wav(const std::filesystem::path& target, const quorvel_core::Format& format,
                         uint64_t frames, const BlockSource& source, Progress& progress) {
  if (auto checked = format.check(); !checked) return fail(std::move(checked.error()));
  if (frames > wav_frame_limit(format.channels, format.bit_depth)) {
    return fail(kWavSizeLimitMessage);
  }
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return fail("Choose an export folder");
  auto temporary = encoder::TempFile::create(folder);
  if (!temporary) return fail(std::move(temporary.error()));
  auto writer = WavWriter::over(temporary->fd(), format.sample_rate, format.channels,
                                format.bit_depth, WavWriter::kDefaultBufferBytes);
  if (!writer) return fail(std::move(writer.error()).context(temporary->path().string()));

  for (uint64_t d = 0; d < frames;) {
    const uint64_t end = std::min(frames, d + timeline::kBlockFrames);
    if (auto ok = progress.step(); !ok) return fail(std::move(ok.error()));
    auto block = source(d, end);
    if (!block) return fail(std::move(block.error()));
    if (block->samples.size() != (end - d) * format.channels) {
      return fail("Unexpected length of an audio block");
    }
    if (auto ok = write_samples(*writer, format.bit_depth, block->samples); !ok) {
      return fail(std::move(ok.error()).context(temporary->path().string()));
    }
    d = end;
  }
  if (auto done = writer->finalize(); !done) {
    return fail(std::move(done.error()).context(temporary->path().string()));
  }
  if (::fsync(temporary->fd()) != 0) {
    return fail_os("Cannot sync " + temporary->path().string(), errno);
  }
  if (auto closed = temporary->close(); !closed) return fail(std::move(closed.error()));
  Staged staged;
  staged.target = target;
  staged.relative = target.filename().string();
  staged.temporary = std::move(*temporary);
  return staged;
}

}  // namespace quorvel_audio::export_::stages
