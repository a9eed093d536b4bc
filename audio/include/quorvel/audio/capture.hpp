#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/message_channel.hpp"
#include "quorvel/audio/meter.hpp"
#include "quorvel/audio/ring.hpp"
#include "quorvel/audio/segment.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// Live recording: a device callback routes the input into a two-second ring, a writer thread
// writes it into the line's hidden segment file, and the caller's thread reads the meter, cuts the
// recording into the next line's segment and closes it.
namespace quorvel_audio::device {

inline constexpr const char* kChannelNumberMessage = "Unsupported channel number";
inline constexpr const char* kTwoChannelsMessage = "Choose two different input channels";
inline constexpr const char* kInputFormatMessage =
    "Unsupported input format. Check sample rate and channel in Audio Setup.";
inline constexpr const char* kFinalizingMessage = "Finalizing the full WAV file";
inline constexpr const char* kNoBufferYetMessage = "Wait for the first audio buffer";
inline constexpr const char* kWriterUnavailableMessage = "Recording writer unavailable";
inline constexpr const char* kWriterStoppedMessage =
    "The recording writer stopped. Check available disk space.";
inline constexpr const char* kWriterFailedMessage = "Writer failed";
inline constexpr const char* kNoSignalMessage = "No signal received. Check microphone permission.";

// -- the device callback --

// Where the callback routes each device frame: channel numbers count from 1; a mono recording uses
// `route[0]`, where 0 means the mean of all the device's channels.
struct InputState {
  std::shared_ptr<Meter> meter;
  RingProducer ring;
  uint32_t rate = 0;
  uint16_t device_channels = 0;
  uint16_t routed = 1;  // channels of the recording: 1 or 2
  std::array<uint32_t, 2> route{};
  std::optional<Instant> previous;  // capture time of the previous buffer
  uint64_t clock_ns = 0;
};

// The samples of one device channel as the sound library hands them: the first sample, and the
// bytes from one frame's sample to the next.
struct ChannelArea {
  const char* ptr = nullptr;
  int step = 0;
};

// What one device buffer gathers before it is published to the meter in one step per field.
struct BufferLevels {
  std::array<float, 2> peaks{};
  double squares = 0.0;
  uint64_t frames = 0;
  uint64_t pushed = 0;
};

// The start of a device buffer captured at `captured`: false when the recording is halted, and the
// buffer is to be dropped. Otherwise notes the first instant and advances the device clock.
bool input_begin(InputState& state, Instant captured, uint64_t frames);
// Routes `frames` device frames (`areas` has one entry per device channel; null for a gap, read as
// silence) into the ring.
void input_frames(InputState& state, BufferLevels& levels, const ChannelArea* areas, size_t frames);
// Publishes the buffer's levels and counts.
void input_end(InputState& state, const BufferLevels& levels);
// One whole device buffer: the three steps above. Never allocates, locks, blocks or throws.
void capture_input_callback(InputState& state, const ChannelArea* areas, size_t frames,
                            Instant captured);

// -- segments --

// The writer's instruction to end the current segment at frame `at` (counted like
// `Meter::frames`) and go on in `file`; the finished file comes back through `reply`.
struct Switch {
  RecordingFile file;
  OneShot<RecordingFile>::Sender reply;
  uint64_t at = 0;
};

// A finished stretch of a recording waiting to be saved; its WAV header is not final yet.
struct ClosedSegment {
  RecordingFile file;
  std::string line;
  Format format;
  uint64_t xruns = 0;

  // Makes the segment the line's new active take and commits; returns the line id. On failure the
  // file stays, finished, under its hidden name for recovery.
  Result<std::string> save(quorvel_core::Store& store, const std::string& text_hash) &&;
  // Finishes the file and reads all of it into memory; the file stays where it is.
  Result<Clip> into_clip() &&;
};

// -- the recording --

class InputStream;

// The writer thread and what it ends with.
struct WriterThread {
  struct Outcome {
    bool completed = false;  // false when the body threw
    std::optional<RecordingFile> file;
    std::optional<quorvel_core::Error> error;
  };
  std::thread thread;
  std::shared_ptr<Outcome> outcome;
};

struct Capture {
  Channel<Switch>::Sender switches;
  std::string name;  // project-relative path of the current segment
  std::string line;  // line of the current segment
  std::filesystem::path path;
  std::shared_ptr<Meter> meter;
  std::unique_ptr<InputStream> stream;
  std::optional<WriterThread> writer;
  Format format;
  uint64_t segment_start = 0;

  // Opens `device` (empty: the default input), records `format` routed by `route` into the line's
  // new segment under `root`, and starts.
  static Result<Capture> routed(const std::filesystem::path& root, std::string_view line,
                                Format format, std::string_view device,
                                std::array<uint32_t, 2> route);
  // Starts the writer over `file`, taking frames from `ring`; no stream yet.
  static Capture with_writer(RecordingFile file, RingConsumer ring, std::shared_ptr<Meter> meter,
                             std::string line);

  // Ends the current segment at the frames captured so far and goes on, without a gap, in a new
  // segment of `next_line`. Returns the ended segment.
  Result<ClosedSegment> advance(const std::filesystem::path& root, std::string_view next_line);
  // Ends the recording: the last segment, or nothing when discarded (its file is deleted).
  Result<std::optional<ClosedSegment>> close(bool discard);
  // `close`, then the segment read into memory.
  Result<std::optional<Clip>> stop(bool discard);
  // Stops the device calling and tells the writer to drain; `close` does this too.
  void end_stream();

  Capture();
  Capture(Capture&&) noexcept;
  Capture& operator=(Capture&&) noexcept;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // An unclosed recording ends safely: its segment is finished and left, unlocked, for recovery.
  ~Capture();

 private:
  Result<std::optional<RecordingFile>> join_writer();
  void abandon() noexcept;
};

// The writer thread's body: moves frames from the ring into the current file until the stream is
// done and the ring drained, switching files when told; returns the last file, not finished.
Result<RecordingFile> recording_writer(RecordingFile file, RingConsumer ring,
                                       std::shared_ptr<Meter> meter,
                                       Channel<Switch>::Receiver switches);

}  // namespace quorvel_audio::device
