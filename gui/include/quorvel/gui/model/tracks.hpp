#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_gui::tracks {

// The shortest width of a track row, in milliseconds.
inline constexpr uint64_t kMinimumScaleMs = 5000;
// Buckets of every overview and editor waveform, whatever its width, so drawing costs the same
// for a short take and an hour-long one.
inline constexpr uint64_t kPeakBuckets = 512;

// A peak list shared by the cache and the paint; never changed once made.
using Peaks = std::shared_ptr<const std::vector<float>>;

// The inline line editor as the track rows see it: the list position it occupies, and whether
// it adds a line there (then it takes an extra position and the rows after it move down one).
struct RowEditor {
  bool open = false;
  std::size_t row = 0;
  bool new_line = false;
};

// The running recording as the selected row shows it: the capture counters for its length and
// the recent levels for its live waveform and level chip.
struct LiveLevels {
  bool paused = false;
  uint64_t captured = 0;       // frames captured so far
  uint64_t segment_start = 0;  // frame where the running segment began
  uint32_t sample_rate = 0;
  std::vector<float> levels;  // recent peaks, oldest first
  float latest = 0.0f;
  bool clip = false;
};

// The editor's peaks and the range of the loaded take they were computed for.
struct RangePeaks {
  std::string key;  // take the range belongs to (`peaks_key`)
  uint64_t first = 0;
  uint64_t end = 0;
  Peaks peaks;  // null while the job runs
};

// The track rows' shared state: how much time a row's full width stands for, so that takes of
// different lengths compare at a glance, and the waveform peaks drawn so far.
struct TrackState {
  // Visible lines that have an active take.
  std::size_t with_takes = 0;
  // The longest active take among the visible lines, in whole seconds, at least 5 s.
  uint64_t scale_ms = kMinimumScaleMs;
  // Raised to stop the peak jobs that draw the rows; replaced by a fresh flag for the next ones.
  // Jobs hold it weakly, so a replaced flag also stops their reads.
  std::shared_ptr<std::atomic<bool>> peaks_cancel = std::make_shared<std::atomic<bool>>(false);
  // Overview peaks by `peaks_key`; a null entry is a job still running.
  std::map<std::string, Peaks> peaks;
  // Whether the reading check of a line fails, by line id.
  std::map<std::string, bool> read_checks;
  // The waveform editor's peaks of its visible range.
  std::optional<RangePeaks> editor_peaks;
  RowEditor editor;
  // A track edit not yet saved.
  bool edit_pending = false;

  // Recomputes the count and the scale over `visible` (indices into the project's lines).
  // Unless `keep`, running peak jobs are cancelled and the cached peaks dropped.
  void sync(const quorvel_core::Store& store, const std::vector<std::size_t>& visible, bool keep);
  // Stops the peak jobs started so far: their results are dropped. Called before the state is
  // replaced, as when another project opens.
  void cancel_jobs();
};

// The cache key of a take's peaks: its file and its edit pieces, so two lines' takes that share
// an id never share peaks and an edited take is drawn afresh.
std::string peaks_key(const quorvel_core::Take& take);

// The visible-list position of the line that list row `n` shows: none for the editor's own row;
// the row after a new-line editor shows the line one position up. The row commands map their
// row number through this too, so a command never lands on the wrong line.
std::optional<std::size_t> row_line(const RowEditor& editor, std::size_t n);
// The list row that shows visible position `position` (the inverse of `row_line`).
std::size_t line_row(const RowEditor& editor, std::size_t position);
// Rows of the list: the visible lines, and the new line being written.
std::size_t row_count(const RowEditor& editor, std::size_t visible);

// Whether the line's reading check fails, computed on the first ask and cached until `sync`
// drops the caches: a check that exists, is not partial and lists missing or unexpected words.
bool cached_read_check(std::map<std::string, bool>& entry, const quorvel_core::Line& line);

// The largest active-take duration in milliseconds over `visible` from position `start`.
uint64_t longest_active_take(const quorvel_core::Project& project,
                             const std::vector<std::size_t>& visible, std::size_t start = 0);

// Milliseconds recorded in the running segment; 0 without a rate or before the segment start.
uint64_t recording_ms(const LiveLevels& live);

// The ring's values, oldest first: from `head` to the end, then from the start up to `head`.
std::vector<float> ring_in_order(const std::vector<float>& ring, std::size_t head);

// 512 peaks of an in-memory clip: each the largest absolute sample of its chunk of
// max(1, ceil(frames / 512)) frames.
std::vector<float> clip_peaks(const quorvel_audio::Clip& clip);

// "Take 3" for take t003: the id without its leading "t" and then its leading zeros.
std::string take_label(std::string_view id);

}  // namespace quorvel_gui::tracks

namespace quorvel_gui::waveform {

// Frame positions in the edited take where one piece ends and the next begins: the running sums
// of (end - start) over the pieces, one per piece. Muted pieces still take their room.
std::vector<uint64_t> piece_boundaries(const std::vector<quorvel_core::Piece>& pieces);

// The part of a take of `frames` frames that a zoom and an offset show.
struct VisibleRange {
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t visible = 0;
};
VisibleRange visible_range(uint64_t frames, double zoom, uint64_t offset);

}  // namespace quorvel_gui::waveform
