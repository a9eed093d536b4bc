#include "quorvel/gui/model/tracks.hpp"

#include <algorithm>
#include <limits>

namespace quorvel_gui::tracks {

void TrackState::sync(const quorvel_core::Store& store, const std::vector<std::size_t>& visible,
                      bool keep) {
  const auto& lines = store.project.lines;
  with_takes = 0;
  uint64_t longest = 0;
  for (const std::size_t index : visible) {
    if (index >= lines.size()) continue;
    const quorvel_core::Take* take = lines[index].active();
    if (!take) continue;
    ++with_takes;
    longest = std::max(longest, take->duration());
  }
  // Whole seconds, rounded up, without overflowing near the top of the range.
  constexpr uint64_t kSecond = 1000;
  uint64_t seconds = longest / kSecond + (longest % kSecond != 0 ? 1 : 0);
  seconds = std::min(seconds, std::numeric_limits<uint64_t>::max() / kSecond);
  scale_ms = std::max(kMinimumScaleMs, seconds * kSecond);

  if (!keep) {
    peaks_cancel->store(true);
    peaks_cancel = std::make_shared<std::atomic<bool>>(false);
    peaks.clear();
  }
}

}  // namespace quorvel_gui::tracks
