#include <pthread.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "quorvel/audio/device.hpp"
#include "quorvel/audio/recognition.hpp"
#include "quorvel/audio/recovery.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// Two hosts into two takes: whether the remembered inputs can record, the save of a stopped
// recording or a stereo file on the "save-hosts" thread, its commit on the main thread, markers
// in the notes while recording, and both tracks played together.
namespace quorvel_gui {

namespace fs = std::filesystem;
namespace split = quorvel_audio::split;
using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::Status;
using quorvel_core::json::Value;

namespace {

// What the worker starts from: a stopped recording, or a stereo file still to be opened.
using SaveSource = std::variant<split::HostPair, fs::path>;

Result<split::HostFiles> prepare_hosts(const fs::path& root, SaveSource& source,
                                       const std::string& episode, split::Progress& progress) {
  auto store = quorvel_core::Store::open(root);
  if (!store) return fail(std::move(store.error()));
  if (auto* file = std::get_if<fs::path>(&source)) {
    auto pair = split::HostPair::open(*file);
    if (!pair) return fail(std::move(pair.error()));
    return split::HostPair::prepare(std::move(*pair), *store, episode, &progress);
  }
  return split::HostPair::prepare(std::move(std::get<split::HostPair>(source)), *store, episode,
                                  &progress);
}

// The worker's body. Nothing unwinds out of it: whatever escapes leaves the shared result at
// its "couldn't prepare" error, and `done` is raised last, after the result is in place.
void run_save(const fs::path& root, SaveSource& source, const std::string& episode,
              podcast::SaveShared& shared) noexcept {
  try {
    ::pthread_setname_np(::pthread_self(), "save-hosts");
    shared.result = prepare_hosts(root, source, episode, shared.progress);
  } catch (...) {
    shared.result = fail(podcast::kPrepareFailed);
  }
  shared.done.store(true, std::memory_order_release);
}

Status start_save(Studio& studio, SaveSource source, std::string episode) {
  if (studio.podcast.save) return fail(podcast::kWaitForSave);
  podcast::SaveJob job;
  job.root = studio.store.root;
  job.episode = episode;
  try {
    job.shared = std::make_shared<podcast::SaveShared>();
    job.thread =
        std::thread([root = job.root, source = std::move(source), episode = std::move(episode),
                     shared = job.shared]() mutable { run_save(root, source, episode, *shared); });
  } catch (const std::system_error& e) {
    return fail(std::string("Couldn’t start saving the two tracks: ") + e.what());
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  studio.podcast.save = std::move(job);
  return {};
}

// The same folder as far as the user can tell: the same text, or the same components.
bool same_folder(const fs::path& a, const fs::path& b) {
  return a == b || a.lexically_normal() == b.lexically_normal();
}

// A save whose audio never became takes leaves the recording's segments where recovery finds
// them; they are offered at once so that nothing recorded is lost from view.
void offer_segments(Studio& studio, const fs::path& root) {
  if (!same_folder(root, studio.store.root)) return;
  studio.recoveries.clear();
  for (auto& found : quorvel_audio::device::recovery::find_unfinished(studio.store)) {
    studio.recoveries.push_back({std::move(found.line), std::move(found.path)});
  }
  if (!studio.recoveries.empty() && studio.sheet.empty()) studio.sheet = kRecoverSheet;
}

Status finish_save(Studio& studio, bool interactive) {
  if (!studio.podcast.save) return {};
  podcast::SaveJob job = std::move(*studio.podcast.save);
  studio.podcast.save.reset();
  if (job.thread.joinable()) job.thread.join();

  Result<split::HostFiles> prepared = fail(podcast::kPrepareFailed);
  if (job.shared) std::swap(prepared, job.shared->result);
  if (!prepared) {
    if (interactive) offer_segments(studio, job.root);
    return fail(std::move(prepared.error()));
  }
  const std::array<uint64_t, 2> dropped = prepared->dropped;

  auto store = quorvel_core::Store::open(job.root);
  if (!store) {
    if (interactive) offer_segments(studio, job.root);
    return fail(std::move(store.error()));
  }
  auto committed = split::HostFiles::commit(std::move(*prepared), *store);
  if (!committed) {
    if (interactive) offer_segments(studio, job.root);
    return fail(std::move(committed.error()));
  }
  if (!interactive) return {};
  // The user went on to another project meanwhile: the takes are in the first one, quietly.
  if (!same_folder(job.root, studio.store.root)) return {};

  if (studio.prefs.transcribe) {
    for (const std::string& track : *committed) {
      auto recognition = quorvel_audio::speech::RecognitionJob::create(*store, track, false);
      if (!recognition) return fail(std::move(recognition.error()));
      if (auto queued = studio.queue_recognition(std::move(*recognition)); !queued) return queued;
    }
  }

  const bool busy = studio.recording || studio.recovering || studio.takes.handoff ||
                    studio.export_run || !studio.sheet.empty();
  if (!busy) {
    studio.stop_playback();
    studio.store = std::move(*store);
    studio.refresh_lines(false);
  }
  studio.show_status(dropped[0] > 0 || dropped[1] > 0 ? podcast::kSavedWithDrops
                                                      : podcast::kBothSaved);
  return {};
}

// The host rows only read the overview peaks; the tick asks for those of both tracks.
void request_host_peaks(Studio& studio) {
  if (studio.prefs.mode != modes::Workspace::Podcast || studio.weak_from_this().expired()) return;
  for (std::size_t n = 0; n < std::min<std::size_t>(2, studio.visible.size()); ++n) {
    (void)studio.track_peaks(studio.visible[n]);
  }
}

uint64_t frames_to_ms(uint64_t frames, uint32_t rate) {
  if (rate == 0) return 0;
  const unsigned __int128 ms = static_cast<unsigned __int128>(frames) * 1000 / rate;
  return ms > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ms);
}

}  // namespace

namespace podcast {

uint64_t clock_ms(const Studio& studio) {
  if (studio.pod_capture) {
    const auto& first = studio.pod_capture->hosts.first;
    const uint64_t frames = first.meter ? first.meter->frames.load() : 0;
    return frames_to_ms(frames > first.segment_start ? frames - first.segment_start : 0,
                        first.format.sample_rate);
  }
  // The tick keeps the playhead on the played frame, at the project's rate for an episode.
  if (studio.playback) {
    return frames_to_ms(studio.take_view.playhead, studio.store.project.audio.sample_rate);
  }
  return 0;
}

}  // namespace podcast

Result<bool> host_inputs_ready(const Studio& studio) {
  auto listed = quorvel_audio::device::devices();
  if (!listed) return fail(std::move(listed.error()));
  const Value* devices = podcast::member(*listed, "devices");
  if (!devices || !devices->is_array()) return fail(podcast::kCheckDevices);

  std::array<const Value*, 2> found{};
  for (std::size_t host = 0; host < 2; ++host) {
    const std::string& wanted = studio.prefs.host_inputs[host];
    for (const Value& entry : *devices) {
      const Value* direction = podcast::member(entry, "direction");
      if (!direction || *direction != "input") continue;
      if (wanted.empty()) {
        const Value* is_default = podcast::member(entry, "default_input");
        if (!is_default || *is_default != true) continue;
      } else {
        const Value* name = podcast::member(entry, "name");
        if (!name || *name != wanted) continue;
      }
      found[host] = &entry;
      break;
    }
    if (!found[host]) return false;
    const auto channels = podcast::whole_number_of(podcast::member(*found[host], "channels"));
    const std::size_t channel = studio.prefs.host_channels[host];
    if (!channels || channel < 1 || channel > *channels) return false;
  }
  // The default input and the same device chosen by name are one input.
  const Value* first = podcast::member(*found[0], "name");
  const Value* second = podcast::member(*found[1], "name");
  const bool same_entry = (first && second) ? *first == *second : first == second;
  return !(same_entry && studio.prefs.host_channels[0] == studio.prefs.host_channels[1]);
}

Status start_host_save(Studio& studio, split::HostPair pair, std::string episode) {
  return start_save(studio, SaveSource(std::move(pair)), std::move(episode));
}

Status start_stereo_import(Studio& studio, const fs::path& file) {
  studio.stop_playback();
  if (studio.podcast.save || !studio.recorder.host_pairs.empty()) {
    return fail(podcast::kWaitForSave);
  }
  return start_save(studio, SaveSource(file), studio.prefs.episode);
}

Status start_waiting_host_save(Studio& studio) {
  auto& waiting = studio.recorder.host_pairs;
  if (studio.podcast.save || waiting.empty()) return {};
  StoppedHosts next = std::move(waiting.front());
  waiting.pop_front();
  auto started = start_host_save(studio, std::move(next.pair), next.episode);
  // The segments stay on disk for recovery when even the thread cannot start.
  if (!started) offer_segments(studio, studio.store.root);
  return started;
}

Status import_stereo(Studio& studio) {
  // The file would have no tracks to go to.
  if (auto episode = studio.store.project.episode(studio.prefs.episode); !episode) {
    return fail(std::move(episode.error()));
  }
  Chooser chooser;
  chooser.kind = Chooser::Kind::File;
  chooser.title = podcast::kStereoTitle;
  chooser.filters = {{"Stereo audio", {"*.wav", "*.aiff", "*.m4a", "*.flac", "*.mp3"}}};
  chooser.purpose = "stereo";
  studio.start_chooser(std::move(chooser));
  return {};
}

Status commit_host_tracks(Studio& studio, bool interactive) {
  if (interactive) return finish_save(studio, true);
  // Closing or quitting: every recording still waiting is saved now, in the order it stopped.
  while (studio.podcast.save || !studio.recorder.host_pairs.empty()) {
    if (!studio.podcast.save) {
      if (auto started = start_waiting_host_save(studio); !started) return started;
    }
    if (auto finished = finish_save(studio, false); !finished) return finished;
  }
  return {};
}

Status follow_host_save(Studio& studio, bool& redraw) {
  request_host_peaks(studio);
  if (studio.podcast.save) {
    redraw = true;
    if (!studio.podcast.save->finished()) return {};
    if (auto committed = commit_host_tracks(studio, true); !committed) return committed;
  }
  return start_waiting_host_save(studio);
}

Status add_episode_marker(Studio& studio) {
  if (!studio.pod_capture) return fail(podcast::kStartRecordingFirst);
  auto found = studio.store.project.episode(studio.prefs.episode);
  if (!found) return fail(std::move(found.error()));
  quorvel_core::episode::Episode episode = **found;
  if (!episode.notes.empty()) episode.notes += '\n';
  episode.notes += duration_text(podcast::clock_ms(studio)) + "\t   Marker";
  const auto before = studio.store.project;
  if (auto updated = studio.store.project.update_episode(episode); !updated) {
    studio.store.project = before;
    return updated;
  }
  if (auto saved = studio.commit(); !saved) {
    studio.store.project = before;
    return saved;
  }
  studio.podcast.notes_tab = true;
  return {};
}

Status toggle_episode_playback(Studio& studio) {
  if (studio.playback) {
    studio.stop_playback();
    return {};
  }
  auto episode = studio.store.project.episode(studio.prefs.episode);
  if (!episode) return fail(std::move(episode.error()));
  auto timeline = quorvel_audio::timeline::Timeline::episode(studio.store, **episode);
  if (!timeline) return fail(std::move(timeline.error()));
  const uint64_t playhead = studio.take_view.playhead;
  const uint64_t start = playhead < timeline->frames ? playhead : 0;
  auto opened = quorvel_audio::device::Playback::track(*timeline, studio.prefs.output, start,
                                                       timeline->frames, 1.0f);
  if (!opened) return fail(std::move(opened.error()));
  studio.playback.reset();
  studio.playback = Playback{std::move(*opened), {}, std::nullopt};
  return {};
}

}  // namespace quorvel_gui
