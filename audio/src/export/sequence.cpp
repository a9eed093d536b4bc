/*
 * Joins the active takes of a list of lines into one WAV, with a fixed gap between them, and
 * writes a JSON sheet that says where each take lies. Positions are worked out first, as takes are
 * opened and converted to the project's format. Publishing then pulls blocks from Sequence, which
 * puts each block together from take samples and silence. The audio and the sheet both use the
 * same Placed list, so their positions agree.
 */
#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/export.hpp"
#include "quorvel/audio/publish.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/paths.hpp"
#include "stages.hpp"
#include "wav_stage.hpp"

namespace quorvel_audio::program {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::json::Value;
using timeline::Timeline;

namespace {

// One take of the sequence and where it lies.
struct Placed {
  // Borrowed pointers, which must stay valid until the sheet has been built.
  const quorvel_core::Line* line = nullptr;
  const quorvel_core::Take* take = nullptr;
  Timeline audio;  // in the sequence's format
  // Frames in the whole sequence, with `end` exclusive; end - start is the length of the audio.
  uint64_t start = 0;
  uint64_t end = 0;
};

// The takes laid end to end, silence between them, read block after block. A take's reader is
// opened by the first block that reaches it and dropped once the blocks have passed it, so only
// the takes the current block touches hold their files open.
class Sequence {
 public:
  Sequence(const std::vector<Placed>& placed, const quorvel_core::Format& format)
      : placed_(placed), format_(format) {}

  // Frames [start, end): the sequence's own clip, valid until the next read.
  Result<const Clip*> read(uint64_t start, uint64_t end) {
    try {
      // Does its work on the first read; later calls find the size already right.
      readers_.resize(placed_.size());
    } catch (const std::bad_alloc&) {
      return fail("Out of memory");
    }
    const uint64_t channels = format_.channels;
    out_.sample_rate = format_.sample_rate;
    out_.channels = format_.channels;
    out_.bits = format_.bit_depth;
    // Gaps are zeroed below and the takes copied over the rest, so nothing is cleared twice.
    try {
      // The buffer still holds samples of the previous block, so the code below must write each
      // frame of the new one. A resize can throw length_error as well as bad_alloc, hence the
      // wider catch.
      out_.samples.resize((end - start) * channels);
    } catch (const std::exception&) {
      return fail("Out of memory");
    }
    // The first take that ends after `start`; takes are in order and do not overlap.
    const auto first = static_cast<size_t>(
        std::upper_bound(placed_.begin(), placed_.end(), start,
                         [](uint64_t at, const Placed& p) { return at < p.end; }) -
        placed_.begin());
    // Drops readers the blocks have left behind. With takes at [0, 100) and [150, 250), a block
    // starting at 100 makes the second take the first candidate and closes the reader of the
    // first.
    for (size_t i = passed_; i < first; ++i) readers_[i].reset();
    passed_ = first;
    const auto at = [&](uint64_t frame) {
      return out_.samples.begin() + static_cast<std::ptrdiff_t>((frame - start) * channels);
    };
    // Everything before `filled` is written. For takes at [0, 100) and [150, 250) and a block [80,
    // 200), the first take fills 80 to 100, silence goes to 150, and the second take fills the
    // rest.
    uint64_t filled = start;
    for (size_t i = first; i < placed_.size() && placed_[i].start < end; ++i) {
      const Placed& p = placed_[i];
      const uint64_t from = std::max(start, p.start);
      const uint64_t to = std::min(end, p.end);
      if (!readers_[i]) readers_[i] = p.audio.reader();
      // The reader counts from the start of its own take, so the sequence position is shifted:
      // frames 150 to 200 of a take placed at 150 are its frames 0 to 50.
      auto part = readers_[i]->read(from - p.start, to - p.start);
      if (!part) return fail(std::move(part.error()));
      const auto& samples = (*part)->samples;
      // The copy below trusts this length; a longer part would run past its place in the buffer.
      if (samples.size() != (to - from) * channels) {
        return fail("Unexpected length of an audio block");
      }
      std::fill(at(filled), at(from), 0.0f);
      std::copy(samples.begin(), samples.end(), at(from));
      filled = to;
    }
    // Covers silence after the last take in the block, or the whole block when it lies inside a
    // gap.
    std::fill(at(filled), out_.samples.end(), 0.0f);
    return &out_;
  }

 private:
  // A reference, so the list must outlive the sequence and stay unchanged while it is read.
  const std::vector<Placed>& placed_;
  quorvel_core::Format format_;
  // One slot per entry of placed_, under the same index; empty while that take is not being read.
  std::vector<std::optional<Timeline::Reader>> readers_;
  size_t passed_ = 0;  // the readers before this one are dropped
  Clip out_;
};

}  // namespace

Result<Value> export_sequence(const quorvel_core::Store& store,
                              const std::vector<const quorvel_core::Line*>& lines,
                              std::string_view name, uint32_t gap_ms, const fs::path& folder,
                              bool overwrite, const export_::ProgressCallback& progress) {
  if (gap_ms > kMaxGapMs) return fail("Choose a gap of up to 10 seconds");
  if (!quorvel_core::legal(name, true)) return fail("Choose a safe chapter filename");
  const export_::stages::WavWithSheet targets{folder / (std::string(name) + ".wav"),
                                              folder / (std::string(name) + ".json")};
  // Comes before takes are opened, so a refused target costs no decoding work.
  if (auto ok = export_::stages::check_targets(store.root, targets, overwrite); !ok) {
    return fail(std::move(ok.error()));
  }

  const quorvel_core::Format format = store.project.audio;
  if (auto checked = format.check(); !checked) return fail(std::move(checked.error()));
  // 500 ms at 48000 Hz are 24000 frames. Widening to 64 bits first keeps the product from
  // overflowing, and a partial frame is dropped.
  const uint64_t gap = uint64_t{format.sample_rate} * gap_ms / 1000;
  std::vector<Placed> placed;
  uint64_t skipped = 0;
  uint64_t at = 0;
  for (const quorvel_core::Line* line : lines) {
    const quorvel_core::Take* take = line->active();
    if (take == nullptr) {
      // A line without an active take leaves no trace in the audio, not even a gap.
      ++skipped;
      continue;
    }
    auto opened = Timeline::take(store.root, *take);
    if (!opened) return fail(std::move(opened.error()).context("Audio decoding error"));
    auto audio = Timeline::converted(std::move(*opened), format);
    if (!audio) return fail(std::move(audio.error()));
    // The gap goes before each take but the first, so none trails at the end. Two takes of 100
    // frames with a gap of 50 lie at [0, 100) and [150, 250).
    if (!placed.empty() && __builtin_add_overflow(at, gap, &at)) {
      return fail(kWavSizeLimitMessage);
    }
    Placed p{line, take, std::move(*audio), at, 0};
    if (__builtin_add_overflow(at, p.audio.frames, &p.end)) return fail(kWavSizeLimitMessage);
    at = p.end;
    placed.push_back(std::move(p));
  }
  if (placed.empty()) return fail("No recordings in this chapter");

  export_::Progress steps;
  steps.report = progress;
  // `at` is now the length of the whole sequence. The total has to be set before publishing, which
  // reports it as the final count.
  steps.total = export_::stages::wav_blocks(at);
  Sequence sequence(placed, format);
  auto published = export_::stages::publish_wav_with_sheet(
      store.root, targets, format, at,
      [&](uint64_t start, uint64_t end) { return sequence.read(start, end); }, steps,
      [&]() -> Result<Value> {
        // Called once the audio has been staged, so a failed read means no sheet is built.
        Value sheet = Value::object();
        sheet["sample_rate"] = format.sample_rate;
        sheet["gap_ms"] = gap_ms;
        sheet["passages"] = Value::array();
        for (const Placed& p : placed) {
          Value cue = Value::object();
          cue["id"] = p.line->id;
          cue["take"] = p.take->id;
          cue["start_sample"] = p.start;
          cue["end_sample"] = p.end;
          // 72000 frames at 48000 Hz give 1500. The product is taken in 128 bits so it cannot
          // overflow; the sample positions stay exact while milliseconds are rounded down.
          cue["start_ms"] = static_cast<uint64_t>(static_cast<unsigned __int128>(p.start) * 1000 /
                                                  format.sample_rate);
          cue["text"] = p.line->text;
          sheet["passages"].push_back(std::move(cue));
        }
        return sheet;
      },
      overwrite);
  if (!published) return fail(std::move(published.error()));

  Value result = Value::object();
  result["path"] = targets.wav.string();
  result["cues"] = targets.sheet.string();
  result["duration_ms"] =
      static_cast<uint64_t>(static_cast<unsigned __int128>(at) * 1000 / format.sample_rate);
  // Recorded and skipped together make up the number of lines passed in.
  result["recorded"] = placed.size();
  result["skipped"] = skipped;
  return result;
}

}  // namespace quorvel_audio::program
