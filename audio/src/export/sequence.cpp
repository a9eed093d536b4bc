#include <algorithm>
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
  const quorvel_core::Line* line = nullptr;
  const quorvel_core::Take* take = nullptr;
  Timeline audio;  // in the sequence's format
  uint64_t start = 0;
  uint64_t end = 0;
};

// Frames [start, end) of the takes laid end to end, silence between them.
Result<Clip> read_sequence(const std::vector<Placed>& placed, const quorvel_core::Format& format,
                           uint64_t start, uint64_t end) {
  Clip out;
  out.sample_rate = format.sample_rate;
  out.channels = format.channels;
  out.bits = format.bit_depth;
  out.samples.assign((end - start) * format.channels, 0.0f);
  // The first take that ends after `start`; takes are in order and do not overlap.
  auto first = std::upper_bound(placed.begin(), placed.end(), start,
                                [](uint64_t at, const Placed& p) { return at < p.end; });
  for (auto it = first; it != placed.end() && it->start < end; ++it) {
    const uint64_t from = std::max(start, it->start);
    const uint64_t to = std::min(end, it->end);
    auto part = it->audio.read(from - it->start, to - it->start);
    if (!part) return part;
    if (part->samples.size() != (to - from) * format.channels) {
      return fail("Unexpected length of an audio block");
    }
    std::copy(part->samples.begin(), part->samples.end(),
              out.samples.begin() + static_cast<std::ptrdiff_t>((from - start) * format.channels));
  }
  return out;
}

}  // namespace

Result<Value> export_sequence(const quorvel_core::Store& store,
                              const std::vector<const quorvel_core::Line*>& lines,
                              std::string_view name, uint32_t gap_ms, const fs::path& folder,
                              bool overwrite, const export_::ProgressCallback& progress) {
  if (gap_ms > kMaxGapMs) return fail("Choose a gap of up to 10 seconds");
  if (!quorvel_core::legal(name, true)) return fail("Choose a safe chapter filename");
  const export_::stages::WavWithSheet targets{folder / (std::string(name) + ".wav"),
                                              folder / (std::string(name) + ".json")};
  if (auto ok = export_::stages::check_targets(store.root, targets, overwrite); !ok) {
    return fail(std::move(ok.error()));
  }

  const quorvel_core::Format format = store.project.audio;
  if (auto checked = format.check(); !checked) return fail(std::move(checked.error()));
  const uint64_t gap = uint64_t{format.sample_rate} * gap_ms / 1000;
  std::vector<Placed> placed;
  uint64_t skipped = 0;
  uint64_t at = 0;
  for (const quorvel_core::Line* line : lines) {
    const quorvel_core::Take* take = line->active();
    if (take == nullptr) {
      ++skipped;
      continue;
    }
    auto opened = Timeline::take(store.root, *take);
    if (!opened) return fail(std::move(opened.error()).context("Audio decoding error"));
    auto audio = Timeline::converted(std::move(*opened), format);
    if (!audio) return fail(std::move(audio.error()));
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
  steps.total = export_::stages::wav_blocks(at);
  auto published = export_::stages::publish_wav_with_sheet(
      store.root, targets, format, at,
      [&](uint64_t start, uint64_t end) { return read_sequence(placed, format, start, end); },
      steps,
      [&]() -> Result<Value> {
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
  result["recorded"] = placed.size();
  result["skipped"] = skipped;
  return result;
}

}  // namespace quorvel_audio::program
