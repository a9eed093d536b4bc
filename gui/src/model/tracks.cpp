/*
 * Works out the numbers behind the take rows and the waveform: the shared time scale, cache keys,
 * row positions, durations and peaks. TrackState holds the caches and the cancel flag that
 * background peak jobs watch; sync must run when the visible lines change, and it drops both
 * unless told to keep them. The other functions take all they need as arguments, and they clamp
 * odd input instead of failing.
 */
#include "quorvel/gui/model/tracks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quorvel/core/read_check.hpp"
#include "quorvel/gui/model/waveform_editor.hpp"

namespace quorvel_gui::tracks {

// With keep set, only the take count and scale are renewed, while cached peaks and running jobs
// survive. Indexes beyond the project's lines are skipped.
void TrackState::sync(const quorvel_core::Store& store, const std::vector<std::size_t>& visible,
                      bool keep) {
  const auto& lines = store.project.lines;
  with_takes = 0;
  for (const std::size_t index : visible) {
    if (index < lines.size() && lines[index].active()) ++with_takes;
  }
  const uint64_t longest = longest_active_take(store.project, visible);
  // Whole seconds, rounded up, without overflowing near the top of the range.
  constexpr uint64_t kSecond = 1000;
  // A longest take of 1500 ms gives 2 seconds and so a scale of 2000 ms, unless the minimum scale
  // is larger.
  uint64_t seconds = longest / kSecond + (longest % kSecond != 0 ? 1 : 0);
  seconds = std::min(seconds, std::numeric_limits<uint64_t>::max() / kSecond);
  scale_ms = std::max(kMinimumScaleMs, seconds * kSecond);

  if (!keep) {
    // Cancelled before the caches are emptied, so that a late result is recognised as outdated and
    // cannot fill an entry requested anew.
    cancel_jobs();
    peaks.clear();
    read_checks.clear();
    editor_peaks.reset();
  }
}

void TrackState::cancel_jobs() {
  // Jobs hold the flag weakly: replacing it both raises the old one and lets their reads stop.
  peaks_cancel->store(true);
  // A new flag is needed because lowering the old one would let cancelled jobs deliver after all.
  peaks_cancel = std::make_shared<std::atomic<bool>>(false);
}

// Any change to the pieces changes the key, so an edited take never gets its old peaks. File
// "a.wav" with a muted piece of "b.wav" from 5 to 9 gives "a.wav|b.wav:5-9m".
std::string peaks_key(const quorvel_core::Take& take) {
  std::string key = take.file;
  for (const auto& piece : take.edits) {
    key += '|';
    key += piece.source;
    key += ':' + std::to_string(piece.start_sample) + '-' + std::to_string(piece.end_sample);
    if (piece.muted) key += 'm';
  }
  return key;
}

// A new line being typed occupies a row with no line behind it, pushing later ones down. With it
// at row 2, row 1 is position 1, row 2 has none and row 3 is position 2. Editing an existing line
// shifts nothing.
std::optional<std::size_t> row_line(const RowEditor& editor, std::size_t n) {
  if (!editor.open) return n;
  if (n == editor.row) return editor.new_line ? std::nullopt : std::optional<std::size_t>(n);
  if (editor.new_line && n > editor.row) return n - 1;
  return n;
}

// The reverse of row_line: with a new line at row 2, position 2 is drawn at row 3.
std::size_t line_row(const RowEditor& editor, std::size_t position) {
  return editor.open && editor.new_line && position >= editor.row ? position + 1 : position;
}

std::size_t row_count(const RowEditor& editor, std::size_t visible) {
  return editor.open && editor.new_line ? visible + 1 : visible;
}

// The stored value is true when the check found missing or unexpected words. A partial or absent
// check counts as no failure, and that answer is cached too, so a later change shows only after
// the entry is cleared.
bool cached_read_check(std::map<std::string, bool>& entry, const quorvel_core::Line& line) {
  if (const auto found = entry.find(line.id); found != entry.end()) return found->second;
  const auto check = line.read_check();
  const bool fails =
      check && !check->partial && (!check->missing.empty() || !check->unexpected.empty());
  entry.emplace(line.id, fails);
  return fails;
}

// The start is a position in the visible list, not a line index. Without any active take the
// result is 0.
uint64_t longest_active_take(const quorvel_core::Project& project,
                             const std::vector<std::size_t>& visible, std::size_t start) {
  uint64_t longest = 0;
  for (std::size_t position = start; position < visible.size(); ++position) {
    const std::size_t index = visible[position];
    if (index >= project.lines.size()) continue;
    if (const auto* take = project.lines[index].active()) {
      longest = std::max(longest, take->duration());
    }
  }
  return longest;
}

// Counts from the start of the current segment: 96000 captured frames with a start of 48000 at
// 48000 Hz make 1000 ms. A zero rate or a counter not yet past the start gives 0.
uint64_t recording_ms(const LiveLevels& live) {
  if (live.sample_rate == 0 || live.captured <= live.segment_start) return 0;
  const uint64_t frames = live.captured - live.segment_start;
  // Frames from a device counter: keep the product in range before dividing.
  if (frames > std::numeric_limits<uint64_t>::max() / 1000) {
    // Dividing first drops the fraction of a second, which is negligible at this size.
    return frames / live.sample_rate * 1000;
  }
  return frames * 1000 / live.sample_rate;
}

// The head is the slot where the order begins: 4 5 2 3 with head 2 becomes 2 3 4 5.
std::vector<float> ring_in_order(const std::vector<float>& ring, std::size_t head) {
  if (head >= ring.size()) head = 0;
  std::vector<float> ordered;
  ordered.reserve(ring.size());
  ordered.insert(ordered.end(), ring.begin() + static_cast<std::ptrdiff_t>(head), ring.end());
  ordered.insert(ordered.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(head));
  return ordered;
}

std::vector<float> clip_peaks(const quorvel_audio::Clip& clip) {
  const std::size_t channels = std::max<std::size_t>(clip.channels, 1);
  const std::size_t frames = clip.samples.size() / channels;
  // Rounded up so there are never more peaks than buckets. If there were 10 buckets, 25 frames
  // would give chunks of 3 and 9 peaks. Each peak covers all channels.
  const std::size_t chunk = std::max<std::size_t>(1, (frames + kPeakBuckets - 1) / kPeakBuckets);
  const std::size_t step = chunk * channels;
  std::vector<float> peaks;
  peaks.reserve(kPeakBuckets);
  for (std::size_t at = 0; at < frames * channels; at += step) {
    const std::size_t end = std::min(at + step, frames * channels);
    float peak = 0.0f;
    for (std::size_t i = at; i < end; ++i) peak = std::max(peak, std::fabs(clip.samples[i]));
    peaks.push_back(peak);
  }
  return peaks;
}

// An id such as "t007" becomes "Take 7".
std::string take_label(std::string_view id) {
  if (id.starts_with('t')) id.remove_prefix(1);
  while (id.starts_with('0')) id.remove_prefix(1);
  return "Take " + std::string(id);
}

}  // namespace quorvel_gui::tracks

namespace quorvel_gui::waveform {

// Gives each piece's end on the joined timeline: pieces 0-100 and 40-70 end at 100 and 130. Sums
// stop at the maximum, so the ends never decrease.
std::vector<uint64_t> piece_boundaries(const std::vector<quorvel_core::Piece>& pieces) {
  std::vector<uint64_t> ends;
  ends.reserve(pieces.size());
  uint64_t at = 0;
  for (const auto& piece : pieces) {
    // A piece read backwards from a damaged file counts as empty rather than wrapping around.
    const uint64_t length =
        piece.end_sample > piece.start_sample ? piece.end_sample - piece.start_sample : 0;
    at = length > std::numeric_limits<uint64_t>::max() - at ? std::numeric_limits<uint64_t>::max()
                                                            : at + length;
    ends.push_back(at);
  }
  return ends;
}

VisibleRange visible_range(uint64_t frames, double zoom, uint64_t offset) {
  VisibleRange range;
  range.visible = visible_frames(zoom, frames);
  range.first = std::min(offset, frames);
  // Compares against the frames left, which avoids overflow: 1000 frames with 250 visible from 900
  // end at 1000.
  range.end = range.first + std::min(range.visible, frames - range.first);
  return range;
}

}  // namespace quorvel_gui::waveform
