#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/core/store.hpp"

namespace quorvel_gui::tracks {

// The shortest width of a track row, in milliseconds.
inline constexpr uint64_t kMinimumScaleMs = 5000;

// The track rows' shared state: how much time a row's full width stands for, so that takes of
// different lengths compare at a glance, and the waveform peaks drawn so far.
struct TrackState {
  // Visible lines that have an active take.
  std::size_t with_takes = 0;
  // The longest active take among the visible lines, in whole seconds, at least 5 s.
  uint64_t scale_ms = kMinimumScaleMs;
  // Raised to stop the peak jobs that draw the rows; replaced by a fresh flag for the next ones.
  std::shared_ptr<std::atomic<bool>> peaks_cancel = std::make_shared<std::atomic<bool>>(false);
  // Peaks already drawn, by take file.
  std::map<std::string, std::vector<float>> peaks;
  // A track edit not yet saved.
  bool edit_pending = false;

  // Recomputes the count and the scale over `visible` (indices into the project's lines).
  // Unless `keep`, running peak jobs are cancelled and the cached peaks dropped.
  void sync(const quorvel_core::Store& store, const std::vector<std::size_t>& visible, bool keep);
};

}  // namespace quorvel_gui::tracks
