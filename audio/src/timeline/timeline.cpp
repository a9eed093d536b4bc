/*
 * Builds timelines over audio held in memory, in a file or in a take, or derived from other
 * timelines by windowing, mixing or converting. A builder records a source, a format and a frame
 * count; samples are loaded here only for a file that the WAV reader does not open and for a take
 * small enough to edit in memory. Lengths are settled up front through edit_length and frames_as,
 * and the reads and walks done later rely on them. The source is shared and const, so no timeline
 * can change what another one sees.
 */
#include "quorvel/audio/timeline.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include "frame_math.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/rules.hpp"

namespace quorvel_audio::timeline {

using quorvel_core::fail;

namespace {

Timeline make(Source::Memory memory, Format format, uint64_t frames) {
  return Timeline{std::make_shared<const Source>(Source{std::move(memory)}), format, frames};
}

template <typename Kind>
Timeline make(Kind kind, Format format, uint64_t frames) {
  return Timeline{std::make_shared<const Source>(Source{std::move(kind)}), format, frames};
}

}  // namespace

Timeline Timeline::from(Clip clip) {
  // The format and the frame count are taken before the clip is moved away, as its samples cannot
  // be relied on afterwards.
  const Format format{clip.sample_rate, clip.channels, clip.bits};
  const uint64_t frames = clip.frames();
  return make(Source::Memory{std::make_shared<const Clip>(std::move(clip))}, format, frames);
}

Result<Timeline> Timeline::file(const std::filesystem::path& path) {
  // A file that opens as WAV stays on disk and only its path is kept. One that opens but holds
  // less than a single frame fails at once instead of being tried by the decoder below.
  if (auto reader = WavReader::open(path)) {
    const uint16_t channels = reader->channels();
    if (reader->sample_rate() == 0 || channels == 0 || reader->samples() < channels) {
      return fail("No usable audio");
    }
    return make(Source::File{path}, Format{reader->sample_rate(), channels, reader->bits()},
                reader->samples() / channels);
  }
  auto clip = Clip::read(path);
  if (!clip) return fail(std::move(clip.error()));
  return from(std::move(*clip));
}

Result<uint64_t> edit_length(const std::filesystem::path& root, const quorvel_core::Take& take) {
  if (!take.edits.empty()) {
    uint64_t total = 0;
    for (const auto& piece : take.edits) {
      // A piece that ends at or before its start counts as nothing, since the unsigned subtraction
      // would wrap. Pieces 0-4800 and 9600-12000 give 4800 + 2400 = 7200 frames.
      const uint64_t length =
          piece.end_sample > piece.start_sample ? piece.end_sample - piece.start_sample : 0;
      const auto sum = detail::checked_add(total, length);
      if (!sum) return fail("Invalid edit length");
      total = *sum;
    }
    return total;
  }
  // Without edits the take is its whole file, so the file has to open here for the length to be
  // known.
  auto path = quorvel_core::local(root, take.file);
  if (!path) return fail(std::move(path.error()));
  auto reader = WavReader::open(*path);
  if (!reader) return fail(std::move(reader.error()));
  if (reader->channels() == 0) return fail("No usable audio");
  return reader->samples() / reader->channels();
}

Result<Timeline> Timeline::take(const std::filesystem::path& root, const quorvel_core::Take& take) {
  auto frames = edit_length(root, take);
  if (!frames) return fail(std::move(frames.error()));
  if (*frames == 0) return fail("This recording is empty");
  // Only what reading needs is kept, so later edits of the project leave this timeline alone.
  quorvel_core::Take copy;
  try {
    copy.file = take.file;
    copy.format = take.format;
    copy.edits = take.edits;
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  return make(Source::Take{root, std::move(copy)}, take.format, *frames);
}

Result<Timeline> Timeline::editor(const std::filesystem::path& root,
                                  const quorvel_core::Take& take) {
  auto timeline = Timeline::take(root, take);
  if (!timeline) return timeline;
  // Multiplied in 128 bits so that a huge product cannot wrap and slip under the limit. A take
  // above the limit is returned still reading from its file.
  const auto samples = static_cast<unsigned __int128>(timeline->frames) * timeline->format.channels;
  if (samples > kEditorSampleLimit) return timeline;
  auto clip = timeline->read(0, timeline->frames);
  if (!clip) return fail(std::move(clip.error()));
  return from(std::move(*clip));
}

Timeline Timeline::window(Timeline inner, uint64_t start, uint64_t end, bool fade, float gain) {
  // Only a window that changes nothing gives back the inner timeline itself, which spares later
  // reads a layer.
  if (start == 0 && !fade && gain == 1.0f && end == inner.frames) return inner;
  const Format format = inner.format;
  const uint64_t frames = end > start ? end - start : 0;
  return make(Source::Window{std::move(inner), start, fade, gain}, format, frames);
}

Result<Timeline> Timeline::episode(const quorvel_core::Store& store,
                                   const quorvel_core::episode::Episode& episode) {
  const auto& project = store.project;
  Source::Mix mix;
  uint64_t longest = 0;
  for (const auto& track : episode.tracks) {
    auto line = project.line(track);
    if (!line) return fail(std::move(line.error()));
    const quorvel_core::Take* active = (*line)->active();
    // A track with no active take is left out of the mix, while a take that fails to open fails
    // the whole episode.
    if (active == nullptr) continue;
    auto timeline = Timeline::take(store.root, *active);
    if (!timeline) return timeline;
    auto length = timeline->frames_as(project.audio.sample_rate);
    if (!length) return fail(std::move(length.error()));
    // Takes can differ in rate, so lengths are compared at the project's rate and the mix lasts as
    // long as the longest.
    longest = std::max(longest, *length);
    mix.tracks.push_back(std::move(*timeline));
  }
  if (mix.tracks.empty()) return fail("Record an episode first");
  return make(std::move(mix), Format{project.audio.sample_rate, 1, project.audio.bit_depth},
              longest);
}

Result<Timeline> Timeline::converted(Timeline inner, Format format) {
  if (inner.format == format) return inner;
  auto frames = inner.frames_as(format.sample_rate);
  if (!frames) return fail(std::move(frames.error()));
  // Scaling rounds down, so a very short source can vanish: 1 frame at 48000 becomes 8000 / 48000
  // = 0 frames at 8000.
  if (*frames == 0) return fail("Audio is too short to convert");
  return make(Source::Converted{std::move(inner)}, format, *frames);
}

Result<uint64_t> Timeline::frames_as(uint32_t sample_rate) const {
  if (sample_rate == format.sample_rate) return frames;
  if (format.sample_rate == 0) return fail("No usable audio");
  // The product can pass 64 bits even when the quotient fits, hence the wider type. The remainder
  // is dropped: 100 frames at 44100 become 108 at 48000, not 109.
  const auto scaled = static_cast<unsigned __int128>(frames) * sample_rate / format.sample_rate;
  if (scaled > std::numeric_limits<uint64_t>::max()) return fail("Frame count out of range");
  return static_cast<uint64_t>(scaled);
}

Result<uint64_t> Timeline::work(const export_::Settings& settings) const {
  auto target = frames_as(settings.sample_rate);
  if (!target) return fail(std::move(target.error()));
  const uint64_t s = detail::ceil_div(frames, kBlockFrames);
  const uint64_t t = detail::ceil_div(*target, kBlockFrames);
  // With less than two blocks on both sides the answer is one unit, whatever the settings ask for.
  if (std::max(s, t) < 2) return uint64_t{1};
  // Both counts are below 2^47, so the sum cannot overflow.
  uint64_t units = t;
  if (settings.normalize_lufs) units += t;
  if (settings.trim_silence) units += s + 1;
  // Added once even when both kinds of normalizing are set. With s = 3, t = 3 and every option on,
  // the units are 3 + 3 + 4 + 3 = 13.
  if (settings.normalize_lufs || settings.normalize_peak) units += s;
  return std::max<uint64_t>(units, 1);
}

}  // namespace quorvel_audio::timeline
