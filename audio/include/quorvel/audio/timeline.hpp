#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/export_settings.hpp"
#include "quorvel/audio/fragment.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_audio::timeline {

using quorvel_core::Format;

// Every block-wise walk reads this many frames at a time, counted at the rate being read.
inline constexpr uint64_t kBlockFrames = 131072;
// Takes of at most this many samples are loaded into memory for the waveform editor.
inline constexpr uint64_t kEditorSampleLimit = 1500000;

struct Source;

namespace detail {
class Reading;
}

// Integrated (gated) loudness in LUFS and the largest per-channel true peak, linear.
struct Loudness {
  double lufs = 0.0;
  double true_peak = 0.0;
};

// A waveform task's cancellation: the owner drops the token and the task stops before its next
// block.
using CancelToken = std::weak_ptr<const void>;

// What `each_block` hands every block to.
using BlockStep = std::function<Status(const Clip& block)>;

// Audio that can be played and exported: a length and a format over a shared source from which
// any frame range is read on demand. A timeline never changes once made; copies share the
// source, and reads from many threads at once take no lock.
struct Timeline {
  std::shared_ptr<const Source> source;
  Format format;  // the format reads deliver; bits only label the clips
  uint64_t frames = 0;

  // -- constructors --
  // Over a clip in memory, shared.
  static Timeline from(Clip clip);
  // Over a WAV file (read on demand), or over any other audio file decoded whole.
  static Result<Timeline> file(const std::filesystem::path& path);
  // Over a take's pieces or file, read on demand.
  static Result<Timeline> take(const std::filesystem::path& root, const quorvel_core::Take& take);
  // The take timeline, loaded into memory when it holds at most `kEditorSampleLimit` samples.
  static Result<Timeline> editor(const std::filesystem::path& root, const quorvel_core::Take& take);
  // Frames [start, end) of `inner`, faded at the edges when `fade` is set, times `gain`.
  static Timeline window(Timeline inner, uint64_t start, uint64_t end, bool fade, float gain);
  // The mono mix of an episode's recorded tracks at the project's rate.
  static Result<Timeline> episode(const quorvel_core::Store& store,
                                  const quorvel_core::episode::Episode& episode);
  // `inner` read in another format.
  static Result<Timeline> converted(Timeline inner, Format format);

  // -- reading and walking --
  // Frames [start, end) in the timeline's format.
  Result<Clip> read(uint64_t start, uint64_t end) const;
  // Frames [start, end) at the rate of `format`, in that format.
  Result<Clip> read_as(Format format, uint64_t start, uint64_t end) const;
  // A reader of ranges in the timeline's format, or at the rate of `format` in that format.
  class Reader;
  Reader reader() const;
  Reader reader_as(Format format) const;
  // The length in frames of `sample_rate`, rounded down.
  Result<uint64_t> frames_as(uint32_t sample_rate) const;
  // The range as a fragment, with the words of `transcript` inside it.
  Result<fragment::Fragment> extract(
      const std::optional<quorvel_core::transcript::Transcript>& transcript, uint64_t start,
      uint64_t end) const;
  // `clip` in place of [start, end), with up to 0.75 s of the timeline on each side.
  Result<Clip> audition(const Clip& clip, uint64_t start, uint64_t end) const;
  // Reads the whole timeline at the rate of `format` in blocks of `kBlockFrames`, handing each
  // to `step`; the first error of a read or a step ends the walk.
  Status each_block(Format format, const BlockStep& step) const;
  // Writes the timeline as a WAV file over `fd`, a new empty file the caller owns.
  Status write_wav(int fd) const;
  // Largest absolute sample in each of up to `buckets` equal runs of [start, end).
  Result<std::vector<float>> peaks(uint64_t start, uint64_t end, uint64_t buckets,
                                   const std::optional<CancelToken>& token = std::nullopt) const;
  // EBU R 128 loudness and true peak of the whole timeline, one progress step per block.
  Result<Loudness> measure(export_::Progress& progress) const;
  // The true peak alone, the same value `measure` gives, one progress step per block.
  Result<double> true_peak(export_::Progress& progress) const;
  // Progress units an export of this timeline with `settings` counts.
  Result<uint64_t> work(const export_::Settings& settings) const;
};

// Reads range after range of one timeline, as a walk does: the source files stay open, each
// conversion keeps its converter (reset between reads, not rebuilt) and the buffers keep their
// room. Every read gives exactly what `Timeline::read` (or `read_as`) gives for the same range,
// in whatever order the ranges come. One thread at a time; the timeline itself stays shared.
class Timeline::Reader {
 public:
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader();

  // Frames [start, end): the reader's own clip, valid until its next read.
  Result<const Clip*> read(uint64_t start, uint64_t end);

 private:
  friend struct Timeline;
  Reader(Timeline timeline, std::optional<Format> format);

  Timeline timeline_;
  std::optional<Format> format_;
  std::unique_ptr<detail::Reading> reading_;  // made by the first read
  Clip block_;
};

// Where a timeline's audio comes from.
struct Source {
  // A clip in memory, read and never written.
  struct Memory {
    std::shared_ptr<const Clip> clip;
  };
  // A take's file, format and pieces, copied when the timeline was made.
  struct Take {
    std::filesystem::path root;
    quorvel_core::Take take;
  };
  // One WAV file in the timeline's format, opened anew by every read.
  struct File {
    std::filesystem::path path;
  };
  // The sum of timelines, each read in the mix's format.
  struct Mix {
    std::vector<Timeline> tracks;
  };
  // Another timeline read in this timeline's format.
  struct Converted {
    Timeline inner;
  };
  // A range of another timeline.
  struct Window {
    Timeline inner;
    uint64_t offset = 0;
    bool fade = false;
    float gain = 1.0f;
  };

  std::variant<Memory, Take, File, Mix, Converted, Window> kind;
};

// A take's length in frames: the sum of its pieces, or the frame count its WAV header states.
Result<uint64_t> edit_length(const std::filesystem::path& root, const quorvel_core::Take& take);

}  // namespace quorvel_audio::timeline
