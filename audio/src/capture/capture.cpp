/*
 * Records audio into segment files: a device stream pushes frames into a ring, and a writer thread
 * holds the ring's other end together with the open file. Both sides and the owner share a meter
 * that carries frame counts, levels and flags. A running recording is cut by sending the writer
 * the next file and waiting for the old one to come back. Closing destroys the stream, marks the
 * meter done and then joins the writer, in that order. A closed segment is afterwards saved to a
 * store or read back as a clip.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "input_stream.hpp"
#include "quorvel/audio/capture.hpp"
#include "quorvel/audio/timeline.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

// Deletes a segment that holds no audio worth keeping; the file is finished first so that its
// handles close.
Status remove_segment(RecordingFile file) {
  const std::filesystem::path path = file.path;
  if (auto finished = finish_segment_file(std::move(file)); !finished) return finished;
  if (::unlink(path.c_str()) != 0) return fail_os("Cannot remove " + path.string(), errno);
  return {};
}

}  // namespace

Capture::Capture() = default;
Capture::Capture(Capture&& other) noexcept {
  *this = std::move(other);
}
Capture& Capture::operator=(Capture&& other) noexcept {
  if (this != &other) {
    // The running recording is joined first, since assigning over a std::thread that is still
    // joinable terminates the program.
    abandon();
    switches = std::move(other.switches);
    name = std::move(other.name);
    line = std::move(other.line);
    path = std::move(other.path);
    meter = std::move(other.meter);
    stream = std::move(other.stream);
    writer = std::move(other.writer);
    // A moved-from optional stays engaged, so without this the source would still seem to have a
    // writer, and its destructor would follow the emptied outcome pointer.
    other.writer.reset();
    format = other.format;
    segment_start = other.segment_start;
  }
  return *this;
}

Capture::~Capture() {
  abandon();
}

void Capture::abandon() noexcept {
  if (!writer) return;
  // Errors cannot be reported from here; the segment stays on disk for recovery.
  auto file = join_writer();
  if (file && *file) (void)finish_segment_file(std::move(**file));
}

Result<Capture> Capture::routed(const std::filesystem::path& root, std::string_view line,
                                Format format, std::string_view device,
                                std::array<uint32_t, 2> route) {
  if (auto checked = format.check(); !checked) return fail(std::move(checked.error()));
  if (std::max(route[0], route[1]) > 65535) return fail(kChannelNumberMessage);
  // Two-channel recording needs two different one-based channel numbers: {1, 2} and {2, 1} pass,
  // {1, 1} and {0, 2} do not. Mono may use 0, which input_frames() takes as the mean of all
  // channels.
  if (format.channels == 2 && (route[0] == 0 || route[1] == 0 || route[0] == route[1])) {
    return fail(kTwoChannelsMessage);
  }
  auto handle = find_device(device, true);
  if (!handle) return fail(std::move(handle.error()));

  auto meter = std::make_shared<Meter>();
  auto [producer, consumer] = make_ring(size_t{format.sample_rate} * 2);
  auto stream = InputStream::open(std::move(*handle), format, route, meter, std::move(producer));
  if (!stream) return fail(std::move(stream.error()));

  // Opened after the stream, so a device that cannot be opened leaves no empty segment behind.
  auto file = open_segment_file(root, line, format);
  if (!file) return fail(std::move(file.error()));
  if (auto started = (*stream)->start(); !started) {
    stream->reset();
    if (auto removed = remove_segment(std::move(*file)); !removed) return fail(removed.error());
    return fail(std::move(started.error()));
  }
  // The device is already running here; frames it delivers before the writer thread starts wait in
  // the ring.
  Capture capture = with_writer(std::move(*file), std::move(consumer), meter, std::string(line));
  capture.stream = std::move(*stream);
  return capture;
}

Capture Capture::with_writer(RecordingFile file, RingConsumer ring, std::shared_ptr<Meter> meter,
                             std::string line) {
  Capture capture;
  auto [sender, receiver] = Channel<Switch>::make();
  capture.switches = std::move(sender);
  capture.name = file.name;
  capture.line = std::move(line);
  capture.path = file.path;
  capture.meter = meter;
  capture.format = file.format;
  capture.segment_start = 0;

  auto outcome = std::make_shared<WriterThread::Outcome>();
  // The thread owns what it works on and holds no reference to the Capture, which can therefore be
  // moved while recording goes on.
  std::thread thread([outcome, meter, file = std::move(file), ring = std::move(ring),
                      receiver = std::move(receiver)]() mutable {
    // Nothing may escape the thread; whatever the body throws ends it as a failed writer.
    try {
      auto written = recording_writer(std::move(file), std::move(ring), meter, std::move(receiver));
      if (written) {
        outcome->file.emplace(std::move(*written));
      } else {
        outcome->error.emplace(std::move(written.error()));
      }
      // Set last, so an exception leaves it false and join_writer() reports a failed writer. The
      // outcome needs no lock because it is read only after the join.
      outcome->completed = true;
    } catch (...) {
      meter->failed.store(true, std::memory_order_release);
    }
  });
  capture.writer = WriterThread{std::move(thread), std::move(outcome)};
  return capture;
}

void Capture::end_stream() {
  // Destroying the stream ends the callbacks, so once done is visible no further frame can enter
  // the ring.
  stream.reset();
  if (meter) meter->done.store(true, std::memory_order_release);
}

Result<std::optional<RecordingFile>> Capture::join_writer() {
  end_stream();
  if (!writer) return fail(kWriterUnavailableMessage);
  WriterThread thread = std::move(*writer);
  // Cleared before the join, so a second call reports an unavailable writer instead of joining
  // twice.
  writer.reset();
  switches = {};
  if (thread.thread.joinable()) thread.thread.join();
  WriterThread::Outcome& outcome = *thread.outcome;
  if (!outcome.completed) return fail(kWriterFailedMessage);
  if (outcome.error) return fail(std::move(*outcome.error));
  return std::move(outcome.file);
}

Result<ClosedSegment> Capture::advance(const std::filesystem::path& root,
                                       std::string_view next_line) {
  if (!writer || !meter) return fail(kWriterUnavailableMessage);  // closed already
  if (meter->finalizing.load(std::memory_order_acquire)) return fail(kFinalizingMessage);
  // Both numbers count from the start of the capture, not of the segment. If the first segment
  // comes back with 96000 frames, segment_start becomes 96000 and the next cut needs at least
  // 96001.
  if (meter->frames.load(std::memory_order_acquire) <= segment_start) {
    return fail(kNoBufferYetMessage);
  }
  const uint64_t cut = meter->frames.load(std::memory_order_acquire);

  auto next = open_segment_file(root, next_line, format);
  if (!next) return fail(std::move(next.error()));
  // Copied because the file moves into the message. The members change only after the reply, so a
  // failed switch leaves them describing the old segment.
  const std::filesystem::path next_path = next->path;
  const std::string next_name = next->name;
  auto [reply, answer] = OneShot<RecordingFile>::make();
  if (switches.send(Switch{std::move(*next), std::move(reply), cut})) {
    // The refused message, and the new file with it, is gone by now; it never held audio.
    ::unlink(next_path.c_str());
    return fail(kWriterUnavailableMessage);
  }
  auto old = answer.wait();
  if (!old) {
    ::unlink(next_path.c_str());
    return fail(kWriterStoppedMessage);
  }

  segment_start += old->frames;
  name = next_name;
  path = next_path;
  const std::string old_line = std::exchange(line, std::string(next_line));
  // Reading and zeroing in one atomic step keeps a drop that the callback adds at this moment from
  // being lost between two segments.
  const uint64_t xruns = meter->dropped.exchange(0);
  // input_begin() refuses buffers while this is set, so clearing it lets the new segment receive
  // audio.
  meter->halted.store(false, std::memory_order_release);
  meter->clipped.store(false, std::memory_order_release);
  meter->peak.store(0, std::memory_order_release);
  return ClosedSegment{std::move(*old), old_line, format, xruns};
}

// Discarded and empty segments are both deleted but answer differently: discard gives an empty
// optional, while a recording meant to be kept that has 0 frames gives the no-signal error.
Result<std::optional<ClosedSegment>> Capture::close(bool discard) {
  auto file = join_writer();
  if (!file) return fail(std::move(file.error()));
  if (!*file) return std::optional<ClosedSegment>();
  if (!discard && (*file)->frames > 0) {
    return std::optional<ClosedSegment>(
        ClosedSegment{std::move(**file), line, format, meter->dropped.load()});
  }
  if (auto removed = remove_segment(std::move(**file)); !removed) return fail(removed.error());
  if (discard) return std::optional<ClosedSegment>();
  return fail(kNoSignalMessage);
}

Result<std::optional<Clip>> Capture::stop(bool discard) {
  auto closed = close(discard);
  if (!closed) return fail(std::move(closed.error()));
  if (!*closed) return std::optional<Clip>();
  auto clip = std::move(**closed).into_clip();
  if (!clip) return fail(std::move(clip.error()));
  return std::optional<Clip>(std::move(*clip));
}

Result<std::string> ClosedSegment::save(quorvel_core::Store& store,
                                        const std::string& text_hash) && {
  const uint32_t rate = format.sample_rate;
  // 128 bits keep frames * 1000 from overflowing. The division rounds down, so 72001 frames at
  // 48000 Hz give 1500 ms.
  const unsigned __int128 ms = rate ? static_cast<unsigned __int128>(file.frames) * 1000 / rate : 0;
  const float peak = file.peak;
  const std::string name = file.name;
  if (auto finished = finish_segment_file(std::move(file)); !finished) {
    return fail(std::move(finished.error()));
  }
  quorvel_core::Take take;
  take.duration_ms = ms > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ms);
  take.format = format;
  take.peak_dbfs = peak_dbfs(peak);
  take.clipped = is_clipped(peak);
  take.text_sha256 = text_hash;
  take.xruns = xruns;
  if (auto saved = save_segment_take(store, line, name, std::move(take)); !saved) {
    return fail(std::move(saved.error()));
  }
  return line;
}

Result<Clip> ClosedSegment::into_clip() && {
  const std::filesystem::path path = file.path;
  // The file moves away here, which is why its path was copied first; it is finished before the
  // timeline opens it for reading.
  if (auto finished = finish_segment_file(std::move(file)); !finished) {
    return fail(std::move(finished.error()));
  }
  auto timeline = timeline::Timeline::file(path);
  if (!timeline) return fail(std::move(timeline.error()));
  return timeline->read(0, timeline->frames);
}

}  // namespace quorvel_audio::device
