// A clip as the bytes of a WAV file, for handing audio over without a file on disk.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <span>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/fd.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;

// Writes the clip through WavWriter into a memory file, then reads that file back into a vector.
// The frame limit is checked first, so an oversized clip fails before any file is created.
Result<std::vector<uint8_t>> Clip::wav() const {
  const uint64_t frame_count = frames();
  if (frame_count > wav_frame_limit(channels, bits)) return fail(kWavSizeLimitMessage);

  // An anonymous in-memory file, so the one WAV writer serves here too.
  quorvel_core::UniqueFd fd(::memfd_create("quorvel-clip", MFD_CLOEXEC));
  if (!fd) return fail_os("Cannot create WAV bytes", errno);
  auto writer = WavWriter::over(fd.get(), sample_rate, channels, bits);
  if (!writer) return fail(std::move(writer.error()));
  const std::span<const float> whole(samples.data(), frame_count * channels);
  if (auto written = write_samples(*writer, bits, whole); !written)
    return fail(std::move(written.error()));
  // Must come before the size is taken, because the writer completes the header and the file here.
  if (auto finished = writer->finalize(); !finished) return fail(std::move(finished.error()));

  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail_os("Cannot read WAV bytes", errno);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return fail("Out of memory for the WAV bytes");
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // Reading at an explicit offset ignores the file position the writer left behind. A short read
    // just advances done: after 4096 of 10000 bytes, the next call asks for 5904 at offset 4096.
    const ssize_t got =
        ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_os("Cannot read WAV bytes", errno);
    // Without this check, an end of file before the expected size would repeat the loop forever.
    if (got == 0) return fail("The WAV bytes ended early");
    done += static_cast<size_t>(got);
  }
  return bytes;
}

}  // namespace quorvel_audio
