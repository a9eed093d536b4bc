/*
 * Polls the meters that the audio side writes and turns them into screen levels, a stop or an
 * error. follow_recording checks the size limit first, then a lost device, and last the length of
 * a sound check. Its stops go through stop_recording without a discard, so the audio recorded so
 * far is kept. The meters belong to the capture and must not be touched once it has stopped.
 */
#include <algorithm>
#include <deque>

#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// What the tick follows of a running recording: the size limit, the meter, a lost device and the
// end of the sound check; and a microphone grant made outside the window.
namespace quorvel_gui {

namespace device = quorvel_audio::device;
using quorvel_core::fail;
using quorvel_core::Status;

namespace {

// Drops from the front, so the newest `most` levels remain, oldest first.
void keep_last(std::deque<float>& history, float level, std::size_t most) {
  history.push_back(level);
  while (history.size() > most) history.pop_front();
}

// The meters of the running capture: one, or each host's when both hosts record apart.
std::vector<device::Meter*> capture_meters(Studio& studio) {
  // The pointers are borrowed and stay good only while the recording is in Studio, so they are
  // gathered anew on each tick.
  std::vector<device::Meter*> meters;
  if (studio.pod_capture) {
    meters.push_back(studio.pod_capture->hosts.first.meter.get());
    if (studio.pod_capture->hosts.second) {
      meters.push_back(studio.pod_capture->hosts.second->meter.get());
    }
  } else if (studio.recording && studio.recording->capture) {
    meters.push_back(studio.recording->capture->meter.get());
  }
  return meters;
}

}  // namespace

// Returns true while an answer is pending. A grant made in the system's settings is looked for
// only after a refusal and with one of the two sheets open.
bool follow_microphone(Studio& studio, bool& redraw) {
  if (studio.microphone == kMicrophonePending) return true;
  if (studio.microphone == kMicrophoneRefused &&
      (studio.sheet == kMicrophoneSheet || studio.sheet == kAudioSetupSheet) &&
      studio.services.microphone.status() == 3) {
    studio.microphone = kMicrophoneGranted;
    redraw = true;
  }
  return false;
}

Status follow_recording(Studio& studio, bool& redraw, bool& done) {
  RecordingScreen& screen = studio.recorder;
  const std::vector<device::Meter*> meters = capture_meters(studio);
  if (meters.empty()) {
    // Nothing records; the playback screen reads its own meter.
    if (screen.level != 0.0f) redraw = true;
    // With the level at zero, the test above asks for no further redraws while idle.
    screen.level = 0.0f;
    screen.rms = 0.0f;
    return {};
  }

  // One host reaching the limit ends the recording for both.
  if (std::any_of(meters.begin(), meters.end(),
                  [](const device::Meter* meter) { return meter->finalizing.load(); })) {
    done = true;
    redraw = true;
    if (auto stopped = stop_recording(studio, false); !stopped) return stopped;
    // Shown after the stop so that it replaces any status the save has set.
    studio.show_status(kSizeLimitReached);
    return {};
  }

  const bool lost = std::any_of(meters.begin(), meters.end(),
                                [](const device::Meter* meter) { return meter->failed.load(); });
  if (studio.pod_capture) {
    if (lost) {
      done = true;
      if (auto stopped = stop_recording(studio, false); !stopped) return stopped;
      // Reported only once the audio has been stopped and saved; a failed save returns its own
      // error instead.
      return fail(kHostDisconnected);
    }
    const auto peaks = studio.pod_capture->hosts.peaks();
    for (std::size_t host = 0; host < 2; ++host) {
      keep_last(screen.host_history[host], peaks[host], kHostHistory);
    }
  }

  // With two hosts the main level follows the first one; host_history carries both.
  device::Meter& meter = *meters.front();
  screen.level = device::Meter::take(meter.peak);
  screen.rms = meter.rms.load();
  // Only rises here; the "reset" command brings it back to zero.
  screen.peak_hold = std::max(screen.peak_hold, screen.level);
  if (!meter.finalizing.load()) keep_last(screen.history, screen.level, kInputHistory);
  // Reads and clears the flag in one step, so clipping that happens in between is not lost. The
  // mark on screen stays until it is reset.
  if (meter.clipped.exchange(false)) screen.clipped = true;
  redraw = true;

  if (lost) {
    done = true;
    studio.playback.reset();
    if (auto stopped = stop_recording(studio, false); !stopped) return stopped;
    return fail(kDeviceDisconnected);
  }

  if (studio.test_recording && studio.recording && studio.recording->capture) {
    const device::Capture& capture = *studio.recording->capture;
    // Counted from the start of the segment and in frames, so channels play no part: 100000 frames
    // with a start at 4000 make 96000, two seconds at 48000 Hz.
    const uint64_t recorded = meter.frames.load() - capture.segment_start;
    if (recorded >= kSoundCheckSeconds * capture.format.sample_rate) {
      return stop_recording(studio, false);
    }
  }
  return {};
}

}  // namespace quorvel_gui
