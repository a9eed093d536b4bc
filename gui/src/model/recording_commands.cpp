/*
 * Carries out the recording commands by moving one recording through Studio's state.
 * recording_command sends everything to while_recording when studio.recording is set; otherwise
 * the command passes microphone_gate and reaches start_recording, retry_recording or
 * record_both_hosts. A single capture lives in studio.recording, while a recording of both hosts
 * keeps its streams in studio.pod_capture and leaves the capture empty. stop_recording takes both
 * out of Studio before it closes anything, then picks one ending: host pair, pickup, sound check
 * or saved take. Single takes are saved with a hash of the line's text read when recording of that
 * line began.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "quorvel/audio/recovery.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/audio_setup.hpp"
#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The recording commands: the microphone gate, starting a take, a sound check or both hosts,
// cutting the take from line to line, and stopping with a save or a discard.
namespace quorvel_gui {

namespace device = quorvel_audio::device;
using quorvel_core::fail;
using quorvel_core::Status;

namespace {

// Clamps instead of casting straight away: 4294967297 becomes 4294967295, where a plain cast would
// wrap it round to channel 1.
uint32_t channel_number(std::size_t channel) {
  return static_cast<uint32_t>(
      std::min<std::size_t>(channel, std::numeric_limits<uint32_t>::max()));
}

// Puts the recordings that never became a take in front of the user again.
void offer_recoveries(Studio& studio) {
  // The list is rebuilt from what is found on disk, so calling this twice does not double the
  // entries.
  studio.recoveries.clear();
  for (auto& found : device::recovery::find_unfinished(studio.store)) {
    studio.recoveries.push_back({std::move(found.line), std::move(found.path)});
  }
  // Replaces whatever sheet is open, but only when there is something to recover.
  if (!studio.recoveries.empty()) studio.sheet = kRecoverSheet;
}

// A take saved moves the tour on when it waits for the first recording.
void complete_first_recording(Studio& studio) {
  // Only a tour standing at step 1 moves; a later save leaves the step alone.
  if (studio.tour && studio.tour->step == 1) studio.tour->step = 2;
}

// A discarded take is kept in the line's trash rather than deleted, so that a slip of Escape or
// Delete can be undone by hand.
Status trash_segment(Studio& studio, device::ClosedSegment segment) {
  // Copied first, because segment.file is moved away on the next line and the name is still needed
  // for the trash.
  const std::string name = segment.file.name;
  if (auto finished = device::finish_segment_file(std::move(segment.file)); !finished) {
    return finished;
  }
  return device::recovery::discard_capture(studio.store.root, name);
}

// Closes a single capture. A discard keeps the take's audio in the trash; a sound check has
// nothing worth keeping and is deleted.
quorvel_core::Result<std::optional<device::ClosedSegment>> close_capture(Studio& studio,
                                                                         device::Capture& capture,
                                                                         bool discard, bool test) {
  // A save and any sound check close directly with the caller's flag. Only the discard of a real
  // recording goes on below.
  if (!discard || test) return capture.close(discard);
  // Closed as if it were to be kept, so that a segment comes back which can be moved to the trash.
  auto closed = capture.close(false);
  if (!closed) {
    // Nothing arrived: there is nothing to keep.
    if (closed.error().text() == device::kNoSignalMessage) return std::nullopt;
    return fail(std::move(closed.error()));
  }
  if (*closed) {
    if (auto trashed = trash_segment(studio, std::move(**closed)); !trashed) {
      return fail(std::move(trashed.error()));
    }
  }
  // An empty optional in a successful result tells stop_recording that nothing is left to save or
  // review.
  return std::nullopt;
}

// Ends a recording of both hosts. The stop gets false whatever `discard` says, and a discard then
// moves the resulting sources to the trash one by one. If one of them fails, the earlier ones are
// already in the trash and the later ones have not been touched.
Status stop_hosts(Studio& studio, PodCapture pod, bool discard) {
  // Read before pod.hosts is moved into stop.
  const std::string episode = pod.hosts.episode.id;
  auto stopped = device::HostRecording::stop(std::move(pod.hosts), false);
  if (!stopped) return fail(std::move(stopped.error()));
  if (!*stopped) {
    studio.show_status(kRecordingDiscarded);
    return {};
  }
  if (discard) {
    for (const auto& source : (*stopped)->sources) {
      if (auto trashed = device::recovery::discard_capture(studio.store.root, source); !trashed) {
        return trashed;
      }
    }
    studio.show_status(kRecordingDiscarded);
    return {};
  }
  // The save itself belongs to the podcast screen (`commit_host_tracks`), which takes the pairs
  // in order; a pair stopped while an earlier one still saves waits its turn.
  studio.recorder.host_pairs.push_back({std::move(**stopped), episode});
  return start_waiting_host_save(studio);
}

// Saves a stopped take into a store opened afresh from disk, then refreshes the list and moves the
// selection on if the user wants that. Both failures offer the unfinished recordings for recovery
// before the error is returned.
Status save_take(Studio& studio, device::ClosedSegment segment, const std::string& text_hash) {
  // The line and the dropped count are copied here because save consumes the segment.
  const std::string line = segment.line;
  const uint64_t dropped = segment.xruns;
  auto reopened = quorvel_core::Store::open(studio.store.root);
  if (!reopened) {
    // The segment stays, finished, under its hidden name and is offered for recovery at once.
    (void)device::finish_segment_file(std::move(segment.file));
    offer_recoveries(studio);
    return fail(std::move(reopened.error()));
  }
  // Pointers into the old project, such as a Line from selected_line, end with this assignment.
  studio.store = std::move(*reopened);
  if (auto saved = std::move(segment).save(studio.store, text_hash); !saved) {
    offer_recoveries(studio);
    return fail(std::move(saved.error()));
  }
  studio.refresh_lines(false);
  complete_first_recording(studio);
  // The selection advances only if it still rests on the recorded line, since the refresh above
  // can move it. A review waiting to resume holds it back as well.
  if (studio.prefs.auto_advance && !studio.takes.review_resume && studio.prefs.line == line) {
    studio.select_visible_line(studio.selected_visible_index() + 1);
  }
  if (dropped > 0) studio.show_status("Saved with " + std::to_string(dropped) + " dropped frames");
  return {};
}

// Turns the segment into a clip in memory, deletes its file, measures the peak and plays the clip
// back.
Status finish_sound_check(Studio& studio, device::ClosedSegment segment) {
  // Copied because into_clip consumes the segment.
  const std::filesystem::path path = segment.file.path;
  auto clip = std::move(segment).into_clip();
  std::error_code ignored;
  // The file goes before the clip is checked, so a failed conversion leaves none behind. The
  // error_code overload keeps a failed removal from throwing.
  std::filesystem::remove(path, ignored);
  if (!clip) return fail(std::move(clip.error()));
  // The device may hand over more than was asked for in its last buffer; the check is as long
  // as it says.
  const uint64_t most = kSoundCheckSeconds * clip->sample_rate * clip->channels;
  if (clip->samples.size() > most) clip->samples.resize(most);
  float peak = 0.0f;
  // Uses the absolute value, so a trough of -0.8 counts as much as a crest of 0.8. An empty clip
  // gives 0.
  for (const float sample : clip->samples) peak = std::max(peak, std::fabs(sample));
  // Result and clip are stored before playback starts, so a failing output still leaves the
  // measured peak to show.
  studio.recorder.sound_check_result = SoundCheckResult{peak, true};
  studio.recorder.sound_check_clip = std::move(*clip);
  return audio_setup::play_sound_check(studio);
}

// Saves no take yet. The clip and the name of its segment wait on the recorder while the review
// sheet is open, and the file is not removed here as a sound check's is.
Status finish_pickup(Studio& studio, device::ClosedSegment segment) {
  std::string name = segment.file.name;
  auto clip = std::move(segment).into_clip();
  if (!clip) return fail(std::move(clip.error()));
  studio.recorder.pickup_clip = std::move(*clip);
  studio.recorder.pickup_segment = std::move(name);
  studio.sheet = kReviewPickupSheet;
  studio.clear_status();
  return {};
}

// The commands that start a recording pass the microphone first. Gives whether the command goes
// on to record.
quorvel_core::Result<bool> microphone_gate(Studio& studio, std::string_view name,
                                           std::string_view id) {
  // A sound check needs no line. The others need a selected line that is not archived, and a retry
  // also needs an active take to replace. A missing line or take ends the command quietly with
  // false; an archived line gives an error.
  if (name != "test") {
    const quorvel_core::Line* line = studio.selected_line();
    if (!line) return false;
    if (line->archived) return fail(kUnarchiveFirst);
    if (name == "retry" && !line->active()) return false;
  }
  // True means the system has just been asked, and the answer will run `id` again, so this pass
  // must not record. Asking after the line checks avoids a prompt for a command that could not
  // record anyway.
  if (request_microphone_access(studio, id)) return false;
  if (studio.microphone == kMicrophoneGranted) {
    // "enable" only asks for access: with the grant in place it shows the microphone sheet and
    // records nothing.
    if (name != "enable") return true;
    studio.stop_playback();
    (void)studio.open_sheet(kMicrophoneSheet);
    return false;
  }
  // Reached when access is refused or still pending. A sound check leaves the current sheet as it
  // is.
  studio.stop_playback();
  if (name != "test") (void)studio.open_sheet(kMicrophoneSheet);
  return false;
}

// Starts the new recording before trashing the old take, so a device that will not open leaves the
// old take in place. If the trashing fails, the new recording is discarded again.
Status retry_recording(Studio& studio) {
  const std::string line = studio.prefs.line;
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  // The id is copied because `take` points into the project, which manage is about to change.
  const std::string take_id = (*take)->id;
  if (auto started = start_recording(studio, false); !started) return started;
  if (auto trashed = studio.store.manage(line, take_id, "trash"); !trashed) {
    (void)stop_recording(studio, true);
    return trashed;
  }
  studio.refresh_lines(false);
  // Without its take the line may no longer match a status filter, and the refresh then selects
  // another. The filter is dropped and the line selected again, so the selection agrees with the
  // line being recorded.
  if (studio.prefs.line != line) {
    studio.filters.erase("status");
    studio.prefs.line = line;
    studio.refresh_lines(false);
  }
  studio.clear_status();
  return {};
}

// The recording commands while a capture runs.
Status while_recording(Studio& studio, std::string_view name, std::string_view argument) {
  // Refers into studio.recording, which stop_recording resets, so the stops below return at once
  // and do not touch it again.
  Recording& recording = *studio.recording;
  if (name == "abort" || name == "escape") return stop_recording(studio, true);
  if (name == "space" || name == "record" || name == "test") return stop_recording(studio, false);
  if (name == "pause") {
    // Computes the new state as the opposite of the present one. A single capture keeps it in its
    // meter's halted flag; for hosts it is PodCapture::paused, copied to both meters so that they
    // cannot drift apart.
    const bool paused = recording.capture ? !recording.capture->meter->halted.load()
                                          : studio.pod_capture && !studio.pod_capture->paused;
    if (recording.capture) recording.capture->meter->halted.store(paused);
    if (studio.pod_capture) {
      studio.pod_capture->paused = paused;
      studio.pod_capture->hosts.first.meter->halted.store(paused);
      if (studio.pod_capture->hosts.second) {
        studio.pod_capture->hosts.second->meter->halted.store(paused);
      }
    }
    return {};
  }
  // Clears the held peak and the clipping mark on screen; the audio is not affected.
  if (name == "reset") {
    studio.recorder.peak_hold = 0.0f;
    studio.recorder.clipped = false;
    return {};
  }
  // Only a plain take can be cut with "next"; sound checks, pickups and host recordings ignore it.
  const bool ordinary = !studio.test_recording && !recording.pickup && !studio.pod_capture;
  const auto& lines = studio.store.project.lines;
  if (name == "next") {
    if (!ordinary) return {};
    const std::size_t next = studio.selected_visible_index() + 1;
    // With 5 visible lines and row 4 selected, next is 5, so the take is stopped and saved.
    if (next >= studio.visible.size()) return stop_recording(studio, false);
    return advance_recording(studio, lines[studio.visible[next]].id);
  }
  if (name == "track") {
    if (studio.test_recording) return {};
    // The argument is a row in the visible list, not a line id, so it is checked against the list
    // as it is now.
    const auto row = decimal_argument(split_command(argument).name);
    if (!row || *row >= studio.visible.size()) return fail(kLineGone);
    const std::string& line = lines[studio.visible[*row]].id;
    // Choosing the line being recorded works as a stop button. A pickup has no next line, so
    // choosing any row ends it.
    if (line == studio.prefs.line || recording.pickup) return stop_recording(studio, false);
    return advance_recording(studio, line);
  }
  return {};
}

}  // namespace

// Takes over the system's status: 3 counts as granted, 0 changes nothing, and any other value
// counts as refused. A pending request is left for its answer to settle.
void refresh_microphone(Studio& studio) {
  const int status = studio.services.microphone.status();
  if (studio.microphone == kMicrophonePending || status == 0) return;
  studio.microphone = status == 3 ? kMicrophoneGranted : kMicrophoneRefused;
}

// Returns true only when a request has just been sent. False does not mean access is granted: it
// also covers pending and refused, so the caller must look at studio.microphone afterwards.
bool request_microphone_access(Studio& studio, std::string_view command) {
  const int status = studio.services.microphone.status();
  if (studio.microphone == kMicrophonePending) return false;
  if (status != 0) {
    refresh_microphone(studio);
    return false;
  }
  if (studio.microphone != kMicrophoneUnknown) return false;
  studio.microphone = kMicrophonePending;
  // Numbers the request so that a stale answer can be told apart: once request 2 is out, an answer
  // carrying 1 is dropped.
  const uint64_t request = ++studio.recorder.permission_request;
  // The callback holds the executor by reference, so the executor must outlive an unanswered
  // request. Studio is held weakly and may be gone by then, and the command is copied because the
  // view's text may not last.
  Executor& executor = studio.services.executor;
  // The system may answer on a thread of its own: the answer only crosses to the main thread.
  studio.services.microphone.request([&executor, weak = studio.weak_from_this(),
                                      id = std::string(command), request](bool granted) {
    executor.post_main([weak, id, request, granted] {
      auto studio = weak.lock();
      // Checked on the main thread, after the wait: the window may have closed, or the state may
      // have moved on.
      if (!studio || studio->recorder.permission_request != request ||
          studio->microphone != kMicrophonePending) {
        return;
      }
      const std::string_view name = split_command(id).name;
      if (granted) {
        studio->microphone = kMicrophoneGranted;
        // Runs the whole command again with its argument; this time the gate finds the grant and
        // lets it through.
        if (name != "enable") return studio->run_command(id);
      } else {
        studio->microphone = kMicrophoneRefused;
        // A refused sound check opens no sheet.
        if (name == "test") return studio->stop_playback();
      }
      // Reached by a granted "enable" and by every refused command other than a sound check.
      studio->stop_playback();
      (void)studio->open_sheet(kMicrophoneSheet);
    });
  });
  return true;
}

// Opens one capture for a sound check, a single host in the podcast workspace or the selected
// line. studio.recording is set only after the device has opened, so a failure on the way leaves
// no recording running.
Status start_recording(Studio& studio, bool test) {
  studio.stop_playback();
  if (studio.microphone != kMicrophoneGranted) return fail(kMicrophoneRequired);
  studio.test_recording = test;
  auto& project = studio.store.project;

  std::filesystem::path root = studio.store.root;
  std::string line_id;
  std::string text_hash;
  // A copy, so that changing the channel count below does not alter the project's own format.
  quorvel_core::Format format = project.audio;
  std::string input;
  uint32_t channel = 1;
  if (test) {
    // Sound checks get their own folder and a fixed line id, which keeps them apart from the
    // recordings of real lines.
    root /= kSoundCheckFolder;
    line_id = kSoundCheckLine;
    // The check hears what Audio Setup is choosing; elsewhere, what is in use.
    if (studio.sheet == kAudioSetupSheet) {
      // The draft's channel count is kept here, while a check made elsewhere is forced to mono.
      const AudioSetupDraft& draft = studio.sheet_state.audio_setup;
      input = draft.input;
      channel = channel_number(draft.channel);
      format = draft.format;
    } else {
      input = studio.prefs.input;
      channel = channel_number(studio.prefs.channel);
      format.channels = 1;
    }
    // Cleared before the capture opens, so an old result cannot pass for the new one.
    studio.recorder.sound_check_result.reset();
    studio.recorder.sound_check_clip.reset();
  } else {
    auto line = project.line(studio.prefs.line);
    if (!line) return fail(std::move(line.error()));
    if ((*line)->archived) return fail(kUnarchiveFirst);
    line_id = (*line)->id;
    // Hashed now, so that the take is saved against the words on screen when it began, even if the
    // text is edited during the recording.
    text_hash = quorvel_core::hash((*line)->text);
    if (studio.prefs.mode == modes::Workspace::Podcast) {
      auto episode = project.episode(studio.prefs.episode);
      if (!episode) return fail(std::move(episode.error()));
      const auto& tracks = (*episode)->tracks;
      const auto host = std::find(tracks.begin(), tracks.end(), line_id);
      if (host == tracks.end()) return fail(kChooseHost);
      // The line's place among the episode's tracks picks the host's device: a line at tracks[1]
      // records from host_inputs[1] and host_channels[1].
      const auto index = static_cast<std::size_t>(host - tracks.begin());
      input = studio.prefs.host_inputs[index];
      channel = channel_number(studio.prefs.host_channels[index]);
      format.channels = 1;
    } else {
      input = studio.prefs.input;
      channel = channel_number(studio.prefs.channel);
    }
  }

  // A stereo take records the device's first two channels.
  const std::array<uint32_t, 2> route =
      format.channels == 1 ? std::array<uint32_t, 2>{channel, 0} : std::array<uint32_t, 2>{1, 2};
  // In mono, channel 3 gives the route {3, 0}. In stereo the route is {1, 2} and the chosen
  // channel has no effect.
  auto capture = device::Capture::routed(root, line_id, format, input, route);
  if (!capture) {
    // The input is the likely cause, so the user is taken to the place where it can be changed.
    studio.sheet = kAudioSetupSheet;
    return fail(std::move(capture.error()));
  }
  studio.recorder.clear_levels();
  studio.recorder.level = 0.0f;
  // The stop and the meters look at pod_capture first, so a leftover one would hide this capture.
  studio.pod_capture.reset();
  studio.recording = Recording{line_id, std::move(*capture), text_hash};
  studio.clear_status();
  return {};
}

// Starts both hosts of the selected episode. It is refused while an earlier pair is being saved or
// waits for its save.
Status record_both_hosts(Studio& studio) {
  if (studio.podcast.save || !studio.recorder.host_pairs.empty()) {
    return fail(podcast::kWaitForSave);
  }
  studio.stop_playback();
  if (studio.microphone != kMicrophoneGranted) return fail(kMicrophoneRequired);
  auto episode = studio.store.project.episode(studio.prefs.episode);
  if (!episode) return fail(std::move(episode.error()));
  device::HostInputs inputs;
  inputs.devices = studio.prefs.host_inputs;
  for (std::size_t host = 0; host < 2; ++host) {
    inputs.channels[host] = channel_number(studio.prefs.host_channels[host]);
  }
  auto hosts = inputs.start(studio.store, **episode);
  if (!hosts) return fail(std::move(hosts.error()));
  // The recording as a whole goes under the first host's line.
  const std::string first = (*episode)->tracks[0];
  studio.recorder.clear_levels();
  studio.recorder.level = 0.0f;
  studio.test_recording = false;
  // The capture stays empty: the streams are in pod_capture, and the pause and stop commands tell
  // the two kinds apart by that.
  studio.recording = Recording{first, std::nullopt, {}};
  studio.pod_capture = PodCapture{std::move(*hosts), false};
  studio.clear_status();
  return {};
}

// Cuts the running take and lets the same capture go on with the next line. The checks on that
// line come before the cut, so a refusal leaves the current recording as it was. A failed save
// comes after the cut, when the recording already belongs to the next line.
Status advance_recording(Studio& studio, std::string_view next_line) {
  auto next = studio.store.project.line(next_line);
  if (!next) return fail("Unknown line " + std::string(next_line));
  if ((*next)->archived) return fail(kRestoreFirst);
  const std::string next_hash = quorvel_core::hash((*next)->text);

  if (studio.store.changed()) {
    auto reopened = quorvel_core::Store::open(studio.store.root);
    if (!reopened) return fail(std::move(reopened.error()));
    auto there = reopened->project.line(next_line);
    // The changed project is taken over only if the next line is still there, not archived and
    // worded the same. Otherwise the store in use stays and the recording goes on.
    if (!there || (*there)->archived || quorvel_core::hash((*there)->text) != next_hash) {
      return fail(kNextLineChanged);
    }
    studio.store = std::move(*reopened);
  }

  // A recording of both hosts has no single capture and is turned away here too.
  if (!studio.recording || !studio.recording->capture) return fail(kRecordFirst);
  Recording& recording = *studio.recording;
  auto closed = recording.capture->advance(studio.store.root, next_line);
  if (!closed) return fail(std::move(closed.error()));

  // Going from A to B, previous_hash receives A's hash for the closed segment, while the recording
  // now carries B's.
  const std::string previous_hash = std::exchange(recording.text_hash, next_hash);
  recording.line = std::string(next_line);
  studio.prefs.line = recording.line;
  studio.recorder.clear_levels();
  studio.clear_status();

  auto saved = std::move(*closed).save(studio.store, previous_hash);
  if (!saved) return fail(std::move(saved.error()));
  studio.refresh_lines(false);
  // Looked up after the refresh, which may have changed the row.
  studio.window.scroll_to = studio.selected_visible_index();
  complete_first_recording(studio);
  return {};
}

// Ends whatever is running; with nothing running it succeeds and does nothing. The state leaves
// Studio first, so an error while closing or saving cannot leave a recording that looks active.
Status stop_recording(Studio& studio, bool discard) {
  if (!studio.recording) return {};
  Recording recording = std::move(*studio.recording);
  // Moving out of an optional leaves it set, so it has to be reset by hand; the same goes for
  // pod_capture below.
  studio.recording.reset();
  std::optional<PodCapture> pod = std::move(studio.pod_capture);
  studio.pod_capture.reset();
  const bool test = std::exchange(studio.test_recording, false);

  // Must come before the capture check, since a host recording has no capture and would otherwise
  // end unsaved.
  if (pod) return stop_hosts(studio, std::move(*pod), discard);
  if (!recording.capture) return {};

  std::optional<PickupTarget> pickup = std::move(recording.pickup);
  auto closed = close_capture(studio, *recording.capture, discard, test);
  if (!closed) return fail(std::move(closed.error()));
  // Nothing was kept, either through a discard or because the capture closed without a segment.
  if (!*closed) {
    studio.show_hint(kRecordingDiscarded);
    return {};
  }
  if (pickup) return finish_pickup(studio, std::move(**closed));
  if (test) return finish_sound_check(studio, std::move(**closed));
  return save_take(studio, std::move(**closed), recording.text_hash);
}

Status recording_command(Studio& studio, std::string_view name, std::string_view argument) {
  if (studio.recording) return while_recording(studio, name, argument);
  // These make sense only during a recording, so without one they succeed and do nothing.
  if (name == "abort" || name == "pause" || name == "reset" || name == "next" || name == "track") {
    return {};
  }
  // Space silences a playback first; it takes a second press to record.
  if (name == "space" && studio.playback) {
    studio.stop_playback();
    return {};
  }

  // Rebuilds the full command, such as "pickup:a" from "pickup" and "a", so that it can be run
  // again once access is granted.
  const std::string id =
      argument.empty() ? std::string(name) : std::string(name) + ":" + std::string(argument);
  auto gate = microphone_gate(studio, name, id);
  if (!gate) return fail(std::move(gate.error()));
  if (!*gate) return {};

  const bool podcast = studio.prefs.mode == modes::Workspace::Podcast;
  // Retry and test are not in this list: even in the podcast workspace they record through a
  // single capture.
  if (podcast && (name == "record" || name == "pickup" || name == "space")) {
    return record_both_hosts(studio);
  }
  // Looks at the queue before start_recording stops the playback, and marks the interrupted review
  // to be taken up again.
  if (name == "pickup" && !studio.review_queue.empty()) studio.takes.review_resume = true;
  if (name == "retry") return retry_recording(studio);
  return start_recording(studio, name == "test");
}

}  // namespace quorvel_gui
