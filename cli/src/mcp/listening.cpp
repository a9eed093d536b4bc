/*
 * Renders short stretches of recorded audio and returns them as a WAV attachment beside a JSON
 * description. One operation plays a single take, optionally cut to a range with context around
 * it. The other lays the selected lines end to end with pauses and returns one page of that
 * sequence, with cues for the lines heard in it and the start of the next page. Positions are
 * counted in frames, at the take's rate for the first and the project's rate for the second, and
 * both refuse more than 30 seconds.
 */
#include <algorithm>
#include <utility>

#include "frames_ms.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/core/record_json.hpp"
#include "reading.hpp"
#include "wav_attachment.hpp"

namespace quorvel_cli::mcp::reading {

namespace core = quorvel_core;
namespace json = core::json;
using json::Value;
using quorvel_audio::Clip;
using quorvel_audio::timeline::Timeline;

namespace {

constexpr uint64_t kMostListenMs = 30000;
constexpr const char* kTooLong = "Listen to at most 30 seconds at once";

Value format_of(const Clip& clip) {
  return {{"sample_rate", clip.sample_rate}, {"channels", clip.channels}, {"bit_depth", clip.bits}};
}

// Both operations end here, so the audio is encoded only once the description is complete.
Result<ToolOutcome> with_audio(Value out, const Clip& clip) {
  auto wav = wav_bytes(clip);
  if (!wav) return tl::unexpected(std::move(wav.error()));
  return ToolOutcome{std::move(out), base64(*wav)};
}

}  // namespace

Result<ToolOutcome> listen(Call& call) {
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto line = call.store.project.line(*id);
  if (!line) return tl::unexpected(std::move(line.error()));
  auto chosen = choose_take(**line, call.arguments);
  if (!chosen) return tl::unexpected(std::move(chosen.error()));
  const core::Take& take = **chosen;
  auto length = take_length(call.store, take);
  if (!length) return tl::unexpected(std::move(length.error()));

  // Without a range, the whole take is the starting point.
  Frames frames{0, *length};
  if (const Value* range = args::find(call.arguments, "range")) {
    auto parsed = parse_range(*range, take, *length);
    if (!parsed) return tl::unexpected(std::move(parsed.error()));
    frames = *parsed;
  }
  const uint32_t rate = take.format.sample_rate;
  const uint64_t context_ms = args::count(call.arguments, "context_ms").value_or(0);
  if (context_ms > 5000) return core::fail("Choose up to five seconds of context");
  uint64_t context = 0;
  frames_of_ms(context_ms, rate, context);  // at most 5 s: cannot overflow
  // Context widens the range but stops at the take's edges. At 48000 Hz, 500 ms is 24000 frames,
  // so 10000 to 60000 becomes 0 to 84000 in a take at least that long.
  frames.first = frames.first > context ? frames.first - context : 0;
  frames.second =
      frames.second > UINT64_MAX - context ? *length : std::min(*length, frames.second + context);
  // Tested after widening, so context counts towards the limit. At 48000 Hz exactly 1440000 frames
  // still pass.
  if (frames.second - frames.first > static_cast<uint64_t>(rate) * 30) return core::fail(kTooLong);

  auto clip = Clip::render_range(call.store.root, take, frames.first, frames.second);
  if (!clip) return tl::unexpected(std::move(clip.error()));
  Value out = Value::object();
  out["id"] = *id;
  out["take"] = take.id;
  out["start_sample"] = frames.first;
  out["duration_ms"] = clip->ms();
  out["audio"] = format_of(*clip);
  // The transcript is cut to the same widened frames as the audio, so words in the context are
  // covered too.
  out["transcript"] = take.transcript
                          ? json::to_value(take.transcript->slice(frames.first, frames.second))
                          : Value(nullptr);
  return with_audio(std::move(out), *clip);
}

Result<ToolOutcome> listen_sequence(Call& call) {
  const uint64_t gap_ms = args::count(call.arguments, "gap_ms").value_or(350);
  if (gap_ms > 10000) return core::fail("Use a pause of up to ten seconds");
  const uint64_t duration_ms = args::count(call.arguments, "duration_ms").value_or(kMostListenMs);
  if (duration_ms < 1 || duration_ms > kMostListenMs) return core::fail(kTooLong);
  const uint64_t start_ms = args::count(call.arguments, "start_ms").value_or(0);
  // Guards the sum start_ms + duration_ms, which is used below for the page end and for
  // next_start_ms.
  if (start_ms > UINT64_MAX - duration_ms) return core::fail("Invalid start time");

  const core::Project& project = call.store.project;
  const core::Format format = project.audio;
  const uint32_t rate = format.sample_rate;
  uint64_t page_start = 0;
  uint64_t page_end = 0;
  uint64_t gap = 0;
  // The end is converted from the summed milliseconds, not from a rounded duration, so pages meet
  // without a gap or overlap. At 44100 Hz a page ending at 333 ms ends at frame 14685, and the
  // next one, starting at 333 ms, begins there.
  if (!frames_of_ms(start_ms, rate, page_start) ||
      !frames_of_ms(start_ms + duration_ms, rate, page_end))
    return core::fail("Invalid start time");
  frames_of_ms(gap_ms, rate, gap);  // at most 10 s: cannot overflow

  auto selected = select_lines(project, call.arguments);
  if (!selected) return tl::unexpected(std::move(selected.error()));

  // The page starts as silence; the lines that reach into it are read and placed.
  Clip page;
  page.sample_rate = rate;
  page.channels = format.channels;
  page.bits = format.bit_depth;
  // Samples are interleaved, so the size is frames times channels.
  page.samples.assign(static_cast<size_t>(page_end - page_start) * format.channels, 0.0f);
  Value cues = Value::array();
  uint64_t position = 0;  // where the next recorded line starts
  uint64_t sequence_end = 0;
  uint64_t recorded = 0;
  uint64_t skipped = 0;
  // Walks the whole selection even when the page ends early, because the total length and the
  // counts cover the full sequence.
  for (const std::string& id : *selected) {
    if (cancelled(call.context)) return core::fail("Listening cancelled");
    const core::Line& line = **project.line(id);
    const core::Take* take = line.active();
    // A skipped line takes no time and adds no pause.
    if (line.episode_id() || !take) {
      ++skipped;
      continue;
    }
    auto audio = Timeline::take(call.store.root, *take);
    if (!audio) return tl::unexpected(std::move(audio.error()));
    // The length is asked for at the project's rate, so takes recorded at other rates add up on
    // one scale.
    auto length = audio->frames_as(rate);
    if (!length) return tl::unexpected(std::move(length.error()));
    // The pause goes before each recorded line but the first, so none trails the sequence. With
    // 350 ms at 48000 Hz (16800 frames) and two lines of 48000 frames, they span 0 to 48000 and
    // 64800 to 112800.
    if (recorded > 0) {
      if (position > UINT64_MAX - gap) return core::fail("Sequence is too long");
      position += gap;
    }
    if (position > UINT64_MAX - *length) return core::fail("Sequence is too long");
    const uint64_t start = position;
    const uint64_t end = position + *length;
    ++recorded;
    position = end;
    sequence_end = end;
    // Overlap of line and page. For a page from 48000 to 96000, the second line above gives 64800
    // to 96000: its frames 0 to 31200 are read and placed 16800 frames into the page.
    const uint64_t from = std::max(start, page_start);
    const uint64_t to = std::min(end, page_end);
    if (from >= to) continue;
    auto clip = audio->read_as(format, from - start, to - start);
    if (!clip) return tl::unexpected(std::move(clip.error()));
    const size_t at = static_cast<size_t>(from - page_start) * format.channels;
    // The copy is capped by the room left in the page; a shorter read leaves silence behind it.
    const size_t count = std::min(clip->samples.size(), page.samples.size() - at);
    std::copy_n(clip->samples.begin(), count, page.samples.begin() + static_cast<ptrdiff_t>(at));
    Value cue = Value::object();
    cue["id"] = line.id;
    cue["speaker"] = line.character ? Value(*line.character) : Value(nullptr);
    cue["take"] = take->id;
    // Cue times are positions in the whole sequence, not in the page, so a cue can start before
    // the page or end after it.
    cue["start_sample"] = start;
    cue["end_sample"] = end;
    cue["start_ms"] = rounded_ms(start, rate);
    cue["end_ms"] = rounded_ms(end, rate);
    cues.push_back(std::move(cue));
  }
  if (recorded == 0) return core::fail("No recorded lines matched");
  // sequence_end is final only after the loop, which is why a start beyond it is refused this
  // late.
  if (page_start >= sequence_end) return core::fail("Start is beyond the end of this sequence");
  if (page_end > sequence_end)
    page.samples.resize(static_cast<size_t>(sequence_end - page_start) * format.channels);

  Value out = Value::object();
  out["audio"] = format_of(page);
  out["start_sample"] = page_start;
  out["duration_ms"] = page.ms();
  out["total_samples"] = sequence_end;
  out["recorded"] = recorded;
  out["skipped"] = skipped;
  out["cues"] = std::move(cues);
  // Null tells the caller that the sequence is finished; otherwise the value can be sent back as
  // start_ms.
  out["next_start_ms"] = page_end < sequence_end ? Value(start_ms + duration_ms) : Value(nullptr);
  return with_audio(std::move(out), page);
}

}  // namespace quorvel_cli::mcp::reading
