/*
 * Prepares, runs and applies the job that has one take transcribed on the device. Creation copies
 * the take, the locale and the name hints out of the store, so the run on a worker thread needs no
 * access to the store. A take with edits is rendered to a temporary WAV first, an unedited one is
 * read from its own file, and both end in the same bridge call. Applying compares the copied take
 * with the store as it is by then, and refuses the transcript if the audio or the earlier
 * transcript has changed.
 */
#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "quorvel/audio/history.hpp"
#include "quorvel/audio/recognition.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/speech/models.hpp"

namespace quorvel_audio::speech {
namespace {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::transcript::Transcript;

// A rendered copy of an edited take, removed when the job's run ends.
struct TemporaryWav {
  // Stays empty until the file exists, which tells the destructor whether there is anything to
  // remove.
  fs::path path;
  quorvel_core::UniqueFd fd;
  TemporaryWav() = default;
  TemporaryWav(const TemporaryWav&) = delete;
  TemporaryWav& operator=(const TemporaryWav&) = delete;
  ~TemporaryWav() {
    if (path.empty()) return;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

Status create_temporary(TemporaryWav& file) {
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error);
  if (error) return fail_os("Could not find the temporary folder", error.value());
  std::string pattern = (folder / ".tmpXXXXXX.wav").string();
  // The 4 is the length of ".wav", which has to stay behind the six X characters. The call
  // replaces those in place, so the pattern holds the real name afterwards.
  const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (fd < 0) return fail_os("Could not create a temporary audio file", errno);
  file.fd = quorvel_core::UniqueFd(fd);
  file.path = pattern;
  return {};
}

// Names that are empty, too long, repeated or over the limit are skipped without an error, and the
// first occurrence keeps its place.
void add_hint(std::vector<std::string>& hints, const std::string& name) {
  if (hints.size() >= kMaxHints || name.empty() || name.size() > kMaxHintBytes) return;
  if (std::find(hints.begin(), hints.end(), name) == hints.end()) hints.push_back(name);
}

bool same_audio(const quorvel_core::Take& now, const quorvel_core::Take& then) {
  return now.file == then.file && now.edits == then.edits && now.duration_ms == then.duration_ms &&
         now.format.sample_rate == then.format.sample_rate &&
         now.format.channels == then.format.channels &&
         now.format.bit_depth == then.format.bit_depth;
}

// A trashed take counts as not found, so apply() answers kTakeMoved for it.
quorvel_core::Take* find_live_take(quorvel_core::Line& line, const std::string& id) {
  for (quorvel_core::Take& take : line.takes)
    if (take.id == id && !take.trashed) return &take;
  return nullptr;
}

Result<Outcome> run_job(const RecognitionJob& job, const std::atomic<bool>* stop) {
  const uint32_t rate = job.take.format.sample_rate;
  if (!job.take.edits.empty()) {
    auto timeline = timeline::Timeline::take(job.root, job.take);
    if (!timeline) return fail(std::move(timeline.error()));
    TemporaryWav file;
    if (auto made = create_temporary(file); !made) return fail(std::move(made.error()));
    if (auto written = timeline->write_wav(file.fd.get()); !written)
      return fail(std::move(written.error()));
    // The temporary file belongs to this block, so it is removed only after the bridge call has
    // returned its result.
    return transcribe_with_bridge(file.path, job.locale, job.hints, job.install, rate,
                                  timeline->frames, stop);
  }
  auto path = quorvel_core::local(job.root, job.take.file);
  if (!path) return fail(std::move(path.error()));
  auto reader = WavReader::open(*path);
  if (!reader) return fail(std::move(reader.error()));
  // samples() counts every channel's samples: 96000 samples in stereo are 48000 frames. The zero
  // check below keeps that division defined.
  const uint16_t channels = reader->channels();
  if (channels == 0) return fail("The take's audio file has no channels");
  return transcribe_with_bridge(*path, job.locale, job.hints, job.install, rate,
                                reader->samples() / channels, stop);
}

}  // namespace

// Characters come before lines, so when the limit is reached the project's own character list has
// had first claim on the places.
std::vector<std::string> collect_hints(const quorvel_core::Project& project) {
  std::vector<std::string> hints;
  for (const auto& character : project.characters) {
    if (hints.size() >= kMaxHints) return hints;
    if (!character.is_object()) continue;
    const auto name = character.find("name");
    if (name != character.end() && name->is_string()) add_hint(hints, name->get<std::string>());
  }
  for (const auto& line : project.lines) {
    if (hints.size() >= kMaxHints) return hints;
    if (line.character) add_hint(hints, *line.character);
  }
  return hints;
}

Result<RecognitionJob> RecognitionJob::create(const quorvel_core::Store& store,
                                              std::string_view line_id, bool install) {
  auto line = store.project.line(line_id);
  if (!line) return fail(std::move(line.error()));
  const quorvel_core::Take* take = (*line)->active();
  if (!take) return fail(kNoActiveTake);
  RecognitionJob job;
  job.root = store.root;
  job.line = (*line)->id;
  job.take = *take;
  // The line's own locale wins over the project's.
  job.locale = (*line)->locale ? *(*line)->locale : store.project.locale;
  job.hints = collect_hints(store.project);
  job.install = install;
  return job;
}

Result<Outcome> RecognitionJob::run(const std::atomic<bool>* stop) const {
  // Runs on worker threads: nothing may leave as an exception.
  try {
    return run_job(*this, stop);
  } catch (const std::exception& error) {
    return fail(std::string("On-device speech failed: ") + error.what());
  } catch (...) {
    return fail("On-device speech failed");
  }
}

// Every check comes before the first change to the transcript, so a refusal leaves the take's
// transcript as it was.
Status RecognitionJob::apply(quorvel_core::Store& store, const Transcript& transcript) const {
  if (store.root.native() != root.native() && store.root != root) return fail(kProjectClosed);
  auto line = store.project.edit(this->line);
  if (!line) return fail(std::move(line.error()));
  quorvel_core::Take* current = find_live_take(**line, take.id);
  if (!current) return fail(kTakeMoved);
  if (!same_audio(*current, take)) return fail(kAudioEdited);
  // A transcript that changed since the job was created is not overwritten by this later result.
  if (current->transcript != take.transcript) return fail(kTranscriptCorrected);
  if (auto checked = transcript.check(); !checked) return fail(std::move(checked.error()));

  if ((*line)->active_take_id == take.id) {
    const history::Change change{history::Change::Transcript{transcript}};
    return change.save(store, this->line);
  }
  // A take that is not the active one has no edit history to go through.
  std::optional<Transcript> previous = std::exchange(current->transcript, transcript);
  // The new transcript is already in memory when the commit fails, so the old one is put back. The
  // take is looked up again by id instead of through the earlier pointer, and if it is no longer
  // found nothing is restored.
  if (auto saved = store.commit(); !saved) {
    auto again = store.project.edit(this->line);
    if (again) {
      if (quorvel_core::Take* restored = find_live_take(**again, take.id))
        restored->transcript = std::move(previous);
    }
    return fail(std::move(saved.error()));
  }
  return {};
}

std::optional<std::string> model_package(std::string_view locale) {
  auto canonical = QuorvelSpeech::canonical_locale(locale);
  // A locale without a canonical form is looked up exactly as given.
  return QuorvelSpeech::model_package(canonical ? *canonical : std::string(locale));
}

}  // namespace quorvel_audio::speech
