// The writer thread, the cuts between segments and closing, fed through the device callback by a
// thread of the test that stands for the device: every frame carries its own number, so a lost or
// doubled frame shows.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "capture_fixtures.hpp"
#include "quorvel/audio/capture.hpp"
#include "quorvel/audio/recovery.hpp"
#include "quorvel/core/hash.hpp"

namespace quorvel_audio::device {
namespace {

using namespace testing;

// With one channel of 32-bit samples, a frame is one sample and exactly 4 bytes, so the tests can
// turn frame counts into byte sizes directly.
const quorvel_core::Format kFloatMono{48000, 1, 32};

// Frame number `i` as an exactly representable sample.
float numbered(uint64_t i) {
  // Dividing by 2^24 is exact because a float carries 24 significant bits, so numbers_of can get
  // each number back by multiplying. This holds for frame numbers up to 16777216; past that,
  // neighbouring numbers would fall on the same float.
  return static_cast<float>(i) / 16777216.0f;
}

// Feeds numbered mono frames through the device callback in buffers of `buffer` frames, as a
// device thread would, until `total` frames went in (or it is stopped).
class FakeDevice {
 public:
  FakeDevice(std::shared_ptr<Meter> meter, RingProducer ring, uint64_t total, bool paused)
      : total_(total), paused_(paused) {
    state_.meter = std::move(meter);
    state_.ring = std::move(ring);
    state_.rate = 48000;
    state_.device_channels = 1;
    state_.routed = 1;
    state_.route = {1, 0};
    // The thread starts last because run() reads state_ without a lock: the state has to be
    // complete by now and belongs to that thread from here on.
    thread_ = std::thread([this] { run(480); });
  }
  // Destroying a std::thread that is still joinable ends the program, so the join must happen even
  // when a test returns early.
  ~FakeDevice() { stop(); }

  // Takes effect between buffers. One that is already begun still reaches the callback, so a
  // caller that needs the input quiet has to wait a moment after pausing.
  void pause(bool paused) { paused_.store(paused); }
  // Once this returns, no more buffers come and sent() is final. The destructor may call it a
  // second time, since a joined thread is no longer joinable.
  void stop() {
    stopped_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  uint64_t sent() const { return sent_.load(); }

 private:
  void run(size_t buffer) {
    std::vector<float> samples(buffer);
    int64_t ns = 0;
    while (!stopped_.load() && next_ < total_) {
      if (paused_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      // The last buffer is cut to what is left: with 5000 frames in total, ten buffers of 480 make
      // 4800 and the eleventh carries 200.
      const size_t count = std::min<uint64_t>(buffer, total_ - next_);
      for (size_t i = 0; i < count; ++i) samples[i] = numbered(next_ + i);
      const ChannelArea area{reinterpret_cast<const char*>(samples.data()), sizeof(float)};
      capture_input_callback(state_, &area, count, Instant::from_ns(ns));
      // 480 frames at 48 kHz last 10 ms, so the timestamps advance as for real audio although the
      // loop sleeps about 0.5 ms and delivers far faster.
      ns += 10000000;
      next_ += count;
      // Published after the callback returned, so a test that sees this count knows those frames
      // were handed over. It does not tell whether the writer has stored them yet.
      sent_.store(next_);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  InputState state_;
  uint64_t total_;
  uint64_t next_ = 0;
  std::atomic<uint64_t> sent_{0};
  std::atomic<bool> paused_;
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

// A capture over the fake device, with no sound system involved.
struct Rig {
  // Members are destroyed in reverse order: the device thread is joined first, then the capture
  // goes, and the meter and the project outlive both.
  CaptureProject project{kFloatMono};
  std::shared_ptr<Meter> meter = std::make_shared<Meter>();
  Capture capture;
  std::unique_ptr<FakeDevice> device;

  explicit Rig(uint64_t total, const std::function<void(RecordingFile&)>& adjust = {},
               bool paused = false) {
    auto [producer, consumer] = make_ring(96000);
    auto file = open_segment_file(project.root(), "L1", kFloatMono);
    EXPECT_TRUE(file) << file.error().joined();
    // The hook gets the file before the writer takes it over, so a test can change the limit or
    // the handle without racing the writer thread.
    if (adjust) adjust(*file);
    capture = Capture::with_writer(std::move(*file), std::move(consumer), meter, "L1");
    device = std::make_unique<FakeDevice>(meter, std::move(producer), total, paused);
  }
  // Waits until the device has handed `frames` frames to the callback.
  void wait_sent(uint64_t frames) {
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // still runs on.
    ASSERT_TRUE(eventually([&] { return device->sent() >= frames; }));
  }
};

// A capture of L1 that the device hands `samples` (mono float) in one buffer, then closed;
// `before_close` runs in between.
Result<std::optional<ClosedSegment>> record_buffer(CaptureProject& project,
                                                   const std::shared_ptr<Meter>& meter,
                                                   const std::vector<float>& samples,
                                                   const std::function<void()>& before_close = {}) {
  auto [producer, consumer] = make_ring(96000);
  auto file = open_segment_file(project.root(), "L1", kFloatMono);
  if (!file) return quorvel_core::fail(std::move(file.error()));
  Capture capture = Capture::with_writer(std::move(*file), std::move(consumer), meter, "L1");
  InputState state{meter, std::move(producer), 48000, 1, 1, {1, 0}, {}, 0};
  const ChannelArea area{reinterpret_cast<const char*>(samples.data()), sizeof(float)};
  // The callback runs on the calling thread here, so all the samples have been handed over before
  // the next line and no waiting is needed.
  capture_input_callback(state, &area, samples.size(), {});
  // Running the hook before close() lets a test set meter values that end up in the finished
  // segment, such as the count of dropped frames.
  if (before_close) before_close();
  return capture.close(false);
}

// The numbers of a finished segment's frames.
std::vector<uint64_t> numbers_of(const std::filesystem::path& path) {
  // Undoes numbered(): multiplying by 2^24 is exact, so the cast to an integer cuts nothing off.
  std::vector<uint64_t> out;
  for (const float sample : read_samples(path))
    out.push_back(static_cast<uint64_t>(sample * 16777216.0f));
  return out;
}

TEST(Writer, SwitchCutsAtTheExactFrameWithNothingLostOrDoubled) {
  // The total is far more than the test consumes, so the device is still delivering at each cut
  // and the test ends the feed itself with stop().
  Rig rig(100000000);
  std::vector<std::pair<uint64_t, std::filesystem::path>> segments;  // (length, path)
  const char* lines[] = {"L2", "L1", "L2"};
  for (const char* next : lines) {
    // advance() refuses while the current segment has no audio, so each round first waits until
    // the meter has passed the segment's start.
    ASSERT_TRUE(eventually([&] { return rig.meter->frames.load() > rig.capture.segment_start; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // advance() moves segment_start to the new cut, so the old value must be read before the call.
    const uint64_t start = rig.capture.segment_start;
    auto closed = rig.capture.advance(rig.project.root(), next);
    ASSERT_TRUE(closed) << closed.error().joined();
    // The old segment ends exactly where the next begins.
    EXPECT_EQ(rig.capture.segment_start, start + closed->file.frames);
    EXPECT_GT(closed->file.frames, 0u);
    // Length and path are noted before into_clip() consumes the closed segment; the file is read
    // back by that path at the end.
    segments.push_back({closed->file.frames, closed->file.path});
    auto clip = std::move(*closed).into_clip();
    ASSERT_TRUE(clip) << clip.error().joined();
  }
  ASSERT_TRUE(eventually([&] { return rig.meter->frames.load() > rig.capture.segment_start; }));
  // The device stops before its count is read, so the total is final and close() has exactly those
  // frames to account for.
  rig.device->stop();
  const uint64_t total = rig.device->sent();
  auto last = rig.capture.close(false);
  ASSERT_TRUE(last) << last.error().joined();
  ASSERT_TRUE(*last);
  EXPECT_EQ((*last)->line, "L2");
  segments.push_back({(*last)->file.frames, (*last)->file.path});
  ASSERT_TRUE(std::move(**last).into_clip());

  // A full ring would lose frames for reasons that have nothing to do with the cuts, so this is
  // ruled out before the frames are compared.
  EXPECT_EQ(rig.meter->dropped.load(), 0u);
  std::vector<uint64_t> all;
  for (const auto& [length, path] : segments) {
    const auto numbers = numbers_of(path);
    EXPECT_EQ(numbers.size(), length);
    all.insert(all.end(), numbers.begin(), numbers.end());
  }
  ASSERT_EQ(all.size(), total);
  // Joined in order, the four files must count 0, 1, 2 and so on. One frame lost or doubled at a
  // cut would shift everything after it, and the first mismatch names the place.
  for (uint64_t i = 0; i < total; ++i) ASSERT_EQ(all[i], i) << "frame " << i;
}

TEST(Writer, AdvanceWaitsForAudioOfTheNewSegment) {
  Rig rig(1000000, {}, true);
  // The device starts paused, so not a single frame exists and the very first segment cannot be
  // cut either.
  auto early = rig.capture.advance(rig.project.root(), "L2");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().text(), kNoBufferYetMessage);
  rig.device->pause(false);
  ASSERT_TRUE(eventually([&] { return rig.meter->frames.load() > 0; }));
  rig.device->pause(true);
  // Gives a buffer that was under way during pause() time to arrive and be written. If it landed
  // after the next cut, the second advance would find audio and succeed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto first = rig.capture.advance(rig.project.root(), "L2");
  ASSERT_TRUE(first) << first.error().joined();
  auto second = rig.capture.advance(rig.project.root(), "L1");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), kNoBufferYetMessage);
  rig.device->stop();
  // Only the segment being written is left: the refused advance made none.
  EXPECT_EQ(rig.project.segments("L1").size(), 1u);
  EXPECT_EQ(rig.project.segments("L2").size(), 1u);
}

TEST(Writer, FullSegmentHaltsInputAndRefusesToAdvance) {
  // The limit falls inside the third buffer: two buffers of 480 give 960 frames, and 40 of the
  // next one fill the segment. The cut therefore has to be made by frames, not by buffers.
  Rig rig(5000, [](RecordingFile& file) { file.limit = 1000; });
  rig.wait_sent(5000);
  ASSERT_TRUE(eventually([&] { return rig.meter->finalizing.load(); }));
  EXPECT_TRUE(rig.meter->halted.load());
  auto advanced = rig.capture.advance(rig.project.root(), "L2");
  ASSERT_FALSE(advanced);
  EXPECT_EQ(advanced.error().text(), kFinalizingMessage);
  auto closed = rig.capture.close(false);
  ASSERT_TRUE(closed && *closed);
  // The frames beyond the limit are left out without an error: closing still yields the full
  // segment, holding frames 0 to 999.
  EXPECT_EQ((*closed)->file.frames, 1000u);
  const auto path = (*closed)->file.path;
  ASSERT_TRUE(std::move(**closed).into_clip());
  const auto numbers = numbers_of(path);
  ASSERT_EQ(numbers.size(), 1000u);
  EXPECT_EQ(numbers.back(), 999u);
}

TEST(Writer, SegmentsHoldWhatOneWavFileHoldsUnderNamesOfTheirOwn) {
  CaptureProject project;
  auto file = open_segment_file(project.root(), "L1", {48000, 2, 24});
  ASSERT_TRUE(file) << file.error().joined();
  // A stereo 24-bit frame takes 6 bytes, so the limit is 4294967166 bytes of audio. That stays 129
  // below 4294967295, the largest size a 32-bit field of a WAV header can state, which leaves room
  // for the header.
  EXPECT_EQ(file->limit, 715827861u);
  EXPECT_EQ(file->name.substr(0, 10), "takes/L1/.");
  EXPECT_TRUE(file->name.ends_with(".wav.tmp"));
  // Segments of one line begun within the same millisecond still get names of their own.
  std::vector<RecordingFile> more;
  for (int i = 0; i < 3; ++i) {
    auto next = open_segment_file(project.root(), "L1", {48000, 2, 24});
    ASSERT_TRUE(next) << next.error().joined();
    more.push_back(std::move(*next));
  }
  EXPECT_EQ(project.segments("L1").size(), 4u);
}

TEST(Writer, FlushesEveryHalfSecondUnderTheLock) {
  // The 100 frames beyond half a second must not show in the header: it has to say 96000 bytes,
  // not 96400.
  Rig rig(24000 + 100);
  rig.wait_sent(24100);
  const auto path = rig.capture.path;
  // The header holds the sizes of the last flush, after exactly half a second of frames.
  ASSERT_TRUE(eventually([&] {
    std::ifstream in(path, std::ios::binary);
    std::string head(std::istreambuf_iterator<char>(in), {});
    // The data size sits in bytes 64 to 67, so a shorter read cannot hold it yet and the file is
    // read again on the next try.
    if (head.size() < 68) return false;
    // Going through uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
    // be sign-extended and spoil the higher bytes.
    const auto data = static_cast<uint32_t>(static_cast<uint8_t>(head[64])) |
                      static_cast<uint32_t>(static_cast<uint8_t>(head[65])) << 8 |
                      static_cast<uint32_t>(static_cast<uint8_t>(head[66])) << 16 |
                      static_cast<uint32_t>(static_cast<uint8_t>(head[67])) << 24;
    return data == 24000u * 4;
  }));
  // Recovery keeps away from a segment being written.
  auto refused = recovery::recover_take(rig.project.store, "L1", rig.capture.name);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), recovery::kInProgressMessage);
}

TEST(Writer, ClosingWithoutAudioDeletesTheSegment) {
  for (const bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "discarded" : "kept");
    // With a total of 0 the device thread ends without calling the callback once. The file goes
    // away either way, but keeping an empty recording is an error, while discarding it succeeds
    // with no segment.
    Rig rig(0);
    auto closed = rig.capture.close(discard);
    if (discard) {
      ASSERT_TRUE(closed) << closed.error().joined();
      EXPECT_FALSE(*closed);
    } else {
      ASSERT_FALSE(closed);
      EXPECT_EQ(closed.error().text(), kNoSignalMessage);
    }
    EXPECT_TRUE(rig.project.segments("L1").empty());
  }
}

TEST(Writer, DiscardDeletesARecordingWithAudio) {
  Rig rig(4800);
  rig.wait_sent(4800);
  auto closed = rig.capture.close(true);
  ASSERT_TRUE(closed) << closed.error().joined();
  // Success with an empty optional means that nothing was kept, even though audio had arrived.
  EXPECT_FALSE(*closed);
  EXPECT_TRUE(rig.project.segments("L1").empty());
}

TEST(Writer, DroppedCaptureLeavesItsSegmentFinishedAndUnlocked) {
  std::filesystem::path path;
  auto rig = std::make_unique<Rig>(4800);
  rig->wait_sent(4800);
  path = rig->capture.path;
  // The file is read right afterwards, so the assignment itself has to drain the ring, finish the
  // header and end the writer before it returns.
  rig->capture = Capture();  // drops the running recording
  const auto numbers = numbers_of(path);
  ASSERT_EQ(numbers.size(), 4800u);
  EXPECT_EQ(numbers.back(), 4799u);
  // flock locks belong to the open file description, so a second open conflicts with a lock still
  // held even within one process. LOCK_NB turns such a conflict into a failure instead of a hang.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST(Writer, WriteErrorEndsTheWriterAndReachesClose) {
  // The file's writing handle leads to a device that is always full once the header is written.
  Rig rig(48000 * 4, [](RecordingFile& file) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // dup2 puts the full device behind the same descriptor number, so the file object notices
    // nothing and its next write fails with ENOSPC.
    ASSERT_GE(::dup2(full, file.data.get()), 0);
    ::close(full);
  });
  ASSERT_TRUE(eventually([&] { return rig.meter->failed.load(); }));
  rig.device->stop();
  // An advance after the writer ended says so, and leaves no new segment behind.
  auto advanced = rig.capture.advance(rig.project.root(), "L2");
  ASSERT_FALSE(advanced);
  const std::string text = advanced.error().text();
  // Either message is accepted for an advance that meets a writer which has ended.
  EXPECT_TRUE(text == kWriterUnavailableMessage || text == kWriterStoppedMessage) << text;
  EXPECT_TRUE(rig.project.segments("L2").empty());

  auto closed = rig.capture.close(false);
  ASSERT_FALSE(closed);
  // The joined text is searched because the write error may sit below other messages in the chain.
  EXPECT_NE(closed.error().joined().find("Cannot write WAV file"), std::string::npos)
      << closed.error().joined();
}

// One saved recording in which every sample has the same level, with the peak and clipping flag
// its take must state.
struct Saved {
  const char* name;
  float level;
  double peak_dbfs;
  bool clipped;
};

TEST(Writer, SavedSegmentBecomesTheActiveTake) {
  const Saved cases[] = {{"full scale", 1.0f, 0.0, true}, {"silence", 0.0f, -120.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureProject project(kFloatMono);
    auto meter = std::make_shared<Meter>();
    auto closed = record_buffer(project, meter, std::vector<float>(4800, c.level), [&] {
      // Set after the audio went in and before closing; the value must come out as the take's
      // xruns.
      meter->dropped.store(3);  // as if three frames had been lost
    });
    ASSERT_TRUE(closed && *closed) << (closed ? "" : closed.error().joined());
    auto line = std::move(**closed).save(project.store, "hash-of-text");
    ASSERT_TRUE(line) << line.error().joined();
    EXPECT_EQ(*line, "L1");

    const auto& saved = **project.store.project.line("L1");
    ASSERT_EQ(saved.takes.size(), 1u);
    const auto& take = saved.takes[0];
    EXPECT_EQ(saved.active_take_id, take.id);
    EXPECT_EQ(saved.status, "recorded");
    EXPECT_EQ(take.id, "t001");
    EXPECT_TRUE(take.file.starts_with("takes/L1/t001_"));
    // 4800 frames at 48000 Hz are 100 ms.
    EXPECT_EQ(take.duration_ms, 100u);
    EXPECT_EQ(take.format, kFloatMono);
    EXPECT_DOUBLE_EQ(take.peak_dbfs, c.peak_dbfs);
    EXPECT_EQ(take.clipped, c.clipped);
    EXPECT_EQ(take.text_sha256, "hash-of-text");
    EXPECT_EQ(take.xruns, 3u);
    EXPECT_EQ(read_samples(project / take.file).size(), 4800u);
    // The take's file replaces the hidden segment, so nothing is left over for recovery to pick
    // up.
    EXPECT_TRUE(project.segments("L1").empty());
    // What was committed is on disk.
    auto reopened = quorvel_core::Store::open(project.root());
    ASSERT_TRUE(reopened);
    EXPECT_EQ((*reopened->project.line("L1"))->takes.at(0), take);
  }
}

TEST(Writer, RefusedCommitKeepsTheSegmentAndTheLine) {
  CaptureProject project(kFloatMono);
  auto closed = record_buffer(project, std::make_shared<Meter>(), std::vector<float>(480, 0.5f));
  ASSERT_TRUE(closed && *closed);

  // Another program saved the project meanwhile.
  { std::ofstream(project / "project.json", std::ios::app) << "\n"; }
  // A copy, not a reference: otherwise a change made by the refused save would show on both sides
  // of the comparison. The newline added above alters project.json but leaves it valid JSON, so it
  // can be opened again below.
  const auto before = **project.store.project.line("L1");
  auto saved = std::move(**closed).save(project.store, "hash");
  ASSERT_FALSE(saved);
  EXPECT_EQ(**project.store.project.line("L1"), before);
  ASSERT_EQ(project.segments("L1").size(), 1u);
  // The segment is finished and free for recovery.
  auto reopened = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(reopened);
  // Recovery takes the name relative to the project root, in the form open_segment_file gives it.
  const auto name = "takes/L1/" + project.segments("L1")[0].filename().string();
  auto recovered = recovery::recover_take(*reopened, "L1", name);
  ASSERT_TRUE(recovered) << recovered.error().joined();
  EXPECT_EQ((*reopened->project.line("L1"))->takes.at(0).duration_ms, 10u);
}

}  // namespace
}  // namespace quorvel_audio::device
