/*
 * Writes audio from a block source into a temporary WAV and publishes it together with a JSON
 * sheet. stage_wav pulls the blocks, syncs the file and hands it over as a Staged entry.
 * publish_wav_with_sheet stages the audio first, then asks for the sheet, and passes both to a
 * single publish call, so an error in either stage ends the export before that call.
 */
#include "wav_stage.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "quorvel/audio/encoder.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"
#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::fail;
using quorvel_core::fail_os;

Result<Staged> stage_wav(const std::filesystem::path& target, const quorvel_core::Format& format,
                         uint64_t frames, const BlockSource& source, Progress& progress) {
  if (auto checked = format.check(); !checked) return fail(std::move(checked.error()));
  // Refuses an oversized file before a temporary one is created.
  if (frames > wav_frame_limit(format.channels, format.bit_depth)) {
    return fail(kWavSizeLimitMessage);
  }
  const std::filesystem::path folder = target.parent_path();
  // A bare filename has no parent path and ends here.
  if (folder.empty()) return fail("Choose an export folder");
  auto temporary = encoder::TempFile::create(folder);
  if (!temporary) return fail(std::move(temporary.error()));
  auto writer = WavWriter::over(temporary->fd(), format.sample_rate, format.channels,
                                format.bit_depth, WavWriter::kDefaultBufferBytes);
  if (!writer) return fail(std::move(writer.error()).context(temporary->path().string()));

  for (uint64_t d = 0; d < frames;) {
    const uint64_t end = std::min(frames, d + timeline::kBlockFrames);
    // One step per block, before it is read, so the number of steps equals wav_blocks(frames) and
    // a refusal spares the read.
    if (auto ok = progress.step(); !ok) return fail(std::move(ok.error()));
    auto block = source(d, end);
    if (!block) return fail(std::move(block.error()));
    // A block of another length would leave the file with a different number of frames than was
    // asked for and checked against the limit.
    if ((*block)->samples.size() != (end - d) * format.channels) {
      return fail("Unexpected length of an audio block");
    }
    if (auto ok = write_samples(*writer, format.bit_depth, (*block)->samples); !ok) {
      return fail(std::move(ok.error()).context(temporary->path().string()));
    }
    d = end;
  }
  // The writer must finish before the sync, because fsync covers just what has reached the
  // descriptor by then.
  if (auto done = writer->finalize(); !done) {
    return fail(std::move(done.error()).context(temporary->path().string()));
  }
  if (::fsync(temporary->fd()) != 0) {
    return fail_os("Cannot sync " + temporary->path().string(), errno);
  }
  // Closing can still report an error, so it is checked before the file is handed on.
  if (auto closed = temporary->close(); !closed) return fail(std::move(closed.error()));
  Staged staged;
  staged.target = target;
  staged.relative = target.filename().string();
  // Ownership of the temporary file moves to the result; on the earlier returns it ends with this
  // function.
  staged.temporary = std::move(*temporary);
  return staged;
}

uint64_t wav_blocks(uint64_t frames) {
  // One more than two full blocks of frames gives 3, and 0 frames give 0. Rounding up by the
  // remainder avoids the overflow that adding to `frames` first could cause.
  return frames / timeline::kBlockFrames + (frames % timeline::kBlockFrames != 0 ? 1 : 0);
}

quorvel_core::Status check_targets(const std::filesystem::path& root, const WavWithSheet& targets,
                                   bool overwrite) {
  for (const std::filesystem::path& target : {targets.wav, targets.sheet}) {
    // The first refused target decides the error, with the WAV checked before the sheet.
    if (auto ok = publish::check_target(root, target, overwrite); !ok) {
      return fail(std::move(ok.error()));
    }
  }
  return {};
}

quorvel_core::Status publish_wav_with_sheet(const std::filesystem::path& root,
                                            const WavWithSheet& targets,
                                            const quorvel_core::Format& format, uint64_t frames,
                                            const BlockSource& source, Progress& progress,
                                            const SheetSource& sheet, bool overwrite) {
  auto staged_wav = stage_wav(targets.wav, format, frames, source, progress);
  if (!staged_wav) return fail(std::move(staged_wav.error()));
  // Reports the full count once the audio is staged. A refusal here still stops the export before
  // publishing, and it is the last time the hook is asked.
  if (auto ok = report_progress(progress.report, progress.total, progress.total); !ok) {
    return fail(std::move(ok.error()));
  }

  // Asked for after the audio, so the source has been read to its end by the time the sheet is
  // built.
  auto document = sheet();
  if (!document) return fail(std::move(document.error()));
  auto staged_sheet = export_::stage(
      targets.sheet, quorvel_core::json::write(*document, quorvel_core::json::Style::pretty));
  if (!staged_sheet) return fail(std::move(staged_sheet.error()));

  std::vector<Staged> staged;
  staged.push_back(std::move(*staged_wav));
  staged.push_back(std::move(*staged_sheet));
  // Both files go in one call, which takes over their staged entries.
  if (auto published = publish::publish(root, std::move(staged), overwrite); !published) {
    return fail(std::move(published.error()));
  }
  return {};
}

}  // namespace quorvel_audio::export_::stages
