/*
 * Turns a caller's choice of take, and of a range inside it, into a take pointer and a pair of
 * frame positions. choose_take picks the take and take_length measures it. parse_range needs both
 * results, because it converts milliseconds at the take's own sample rate and checks positions
 * against that length. Bad input comes back as a failed result with a message, so callers must
 * test the result before using it.
 */
#include "quorvel/audio/timeline.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"

#include "frames_ms.hpp"

namespace quorvel_cli::mcp {

namespace core = quorvel_core;
using core::json::Value;

// A given id that matches only a trashed take is an error; it does not fall back to the active
// take. The pointer refers into the line and is not owned by the caller.
core::Result<const core::Take*> choose_take(const core::Line& line, const Value& arguments) {
  if (const std::optional<std::string> id = args::text(arguments, "take")) {
    for (const core::Take& take : line.takes)
      if (take.id == *id && !take.trashed) return &take;
    return core::fail("Unknown take or take in trash");
  }
  if (const core::Take* active = line.active()) return active;
  return core::fail("Choose a recorded line");
}

core::Result<uint64_t> take_length(const core::Store& store, const core::Take& take) {
  return quorvel_audio::timeline::edit_length(store.root, take);
}

namespace {

// (ms x rate + 500) / 1000 without overflowing.
core::Result<uint64_t> ms_to_frames(uint64_t ms, uint32_t rate) {
  // The 500 makes the division round to the nearest frame: 1 ms at 44100 Hz is (44100 + 500) /
  // 1000 = 44 frames.
  const unsigned __int128 frames = (static_cast<unsigned __int128>(ms) * rate + 500) / 1000;
  if (frames > UINT64_MAX) return core::fail("Range exceeds the take");
  return static_cast<uint64_t>(frames);
}

// Durations are shown in whole milliseconds, so the take's end is the millisecond its length
// rounds to, or any position less than a millisecond of frames past the end.
core::Result<uint64_t> position_ms(uint64_t ms, const core::Take& take, uint64_t length) {
  const uint32_t rate = take.format.sample_rate;
  auto frames = ms_to_frames(ms, rate);
  if (!frames) return frames;
  // At 44100 Hz a take of 44110 frames is shown as 1000 ms, which converts to 44100. Without this
  // test a range up to the shown end would leave out the last 10 frames.
  if (ms == rounded_ms(length, rate)) return length;
  if (*frames > length) {
    // At 44100 Hz, 44 frames too many gives 44000 and is pulled back to the end, while 45 gives
    // 45000 and is refused.
    if (static_cast<unsigned __int128>(*frames - length) * 1000 < rate) return length;
    return core::fail("Range exceeds the take");
  }
  return frames;
}

}  // namespace

core::Result<Frames> parse_range(const Value& range, const core::Take& take, uint64_t length,
                                 bool point) {
  const std::optional<uint64_t> first_word = args::count(range, "first_word");
  const std::optional<uint64_t> last_word = args::count(range, "last_word");
  const std::optional<uint64_t> start_ms = args::count(range, "start_ms");
  const std::optional<uint64_t> end_ms = args::count(range, "end_ms");
  Frames frames;
  if (first_word) {
    if (start_ms || end_ms) return core::fail("Choose either words or milliseconds");
    const uint64_t last = point ? *first_word : last_word.value_or(*first_word);
    if (!take.transcript) return core::fail("Transcribe this line first");
    if (*first_word == 0 || last == 0) return core::fail("Word positions start at 1");
    // Arguments count words from 1 and span counts from 0. The zero test above has to come first,
    // or the subtraction would wrap to a huge index.
    auto span = take.transcript->span(*first_word - 1, last - 1);
    if (!span) return tl::unexpected(std::move(span.error()));
    frames = *span;
  } else if (last_word) {
    return core::fail("Specify first_word");
  } else {
    if (!start_ms) return core::fail("Specify first_word or start_ms");
    if (!end_ms && !point) return core::fail("Specify end_ms");
    auto start = position_ms(*start_ms, take, length);
    if (!start) return tl::unexpected(std::move(start.error()));
    frames.first = *start;
    if (point) {
      frames.second = *start;
    } else {
      auto end = position_ms(*end_ms, take, length);
      if (!end) return tl::unexpected(std::move(end.error()));
      frames.second = *end;
    }
  }
  if (point) {
    // A point may sit exactly at the end of the take. For a word, only the start of its span is
    // kept.
    if (frames.first > length) return core::fail("Choose an ordered range in this take");
    frames.second = frames.first;
    return frames;
  }
  // An empty range is refused here, unlike a point; the end may equal the length.
  if (frames.first >= frames.second || frames.second > length)
    return core::fail("Choose an ordered range in this take");
  return frames;
}

}  // namespace quorvel_cli::mcp
