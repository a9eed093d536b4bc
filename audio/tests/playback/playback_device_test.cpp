// Playback through a real sound server: a private PulseAudio daemon whose null sink is recorded
// through its monitor source, so the tests hear what was played.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../device/pulse_server.hpp"
#include "playback_support.hpp"
#include "quorvel/audio/playback.hpp"
#include "quorvel/audio/timeline.hpp"

namespace quorvel_audio::device {
namespace {

using namespace std::chrono_literals;
using playback_testing::align;
using playback_testing::channel_of;
using playback_testing::loud_runs;
using playback_testing::MonitorRecorder;
using playback_testing::noise;
using playback_testing::project_with;
using playback_testing::TempDir;
using playback_testing::tone;
using timeline::Timeline;

// The sound server drops up to this many milliseconds at the start of a new stream from what its
// monitor records; everything after must arrive whole.
constexpr uint32_t kLostStartMs = 50;

// Waits until the playback reports its end or a failure; false when neither came in time.
bool wait_for_end(const Playback& playback, std::chrono::milliseconds limit) {
  // Returns true for a failure as well as for a normal end, so callers must check the meter's
  // `failed` or `done` to learn which it was. The flags are read before the clock, so an end that
  // arrives just at the limit still counts.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!playback.meter->done.load() && !playback.meter->failed.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// One server serves the whole suite, while each test gets its own folder. Tests build their clips
// at the sink's own rate, so at speed 1 a clip frame equals a played frame and lengths can be
// compared directly.
class PlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testing::PulseServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_->running());
    // The rate and channel count come from the running server, so this has to follow the check
    // above. The tests derive clip lengths and tolerances from `rate_`, and a rate of 0 would make
    // them all zero.
    std::tie(rate_, channels_) = playback_testing::default_output();
    ASSERT_GT(rate_, 0u);
    ASSERT_EQ(channels_, 2);
  }

  // Plays until the end and returns the first channel of what the sink played meanwhile.
  std::vector<float> heard_while(const std::function<Result<Playback>()>& start,
                                 Playback* kept = nullptr) {
    // The recorder must be running before the playback starts, or the beginning of the sound would
    // be missing; the pause after it gives the capture time to get going.
    MonitorRecorder recorder(rate_, channels_);
    EXPECT_TRUE(recorder.ok()) << recorder.error();
    std::this_thread::sleep_for(100ms);
    auto playback = start();
    EXPECT_TRUE(playback) << playback.error().joined();
    // A gtest ASSERT cannot be used in a function that returns a value, so the failed result is
    // caught here before it is dereferenced.
    if (!playback) return {};
    EXPECT_TRUE(wait_for_end(*playback, 20s));
    EXPECT_FALSE(playback->meter->failed.load());
    // What the server still holds in its buffers reaches the monitor shortly after.
    std::this_thread::sleep_for(500ms);
    auto heard = recorder.stop();
    EXPECT_TRUE(recorder.ok()) << recorder.error();
    // Without `kept` the playback is destroyed on return. Callers that want the final playhead or
    // the sequence error pass a place to move it to.
    if (kept) *kept = std::move(*playback);
    return channel_of(heard, channels_, 0);
  }

  static std::unique_ptr<testing::PulseServer> server_;
  uint32_t rate_ = 0;
  uint16_t channels_ = 0;
  TempDir dir_;
};

std::unique_ptr<testing::PulseServer> PlaybackTest::server_;

TEST_F(PlaybackTest, ATakePlaysCompletelyAndInOrder) {
  // Noise correlates only with itself in the same order: a lost, repeated or reordered block
  // would pull the match well below 1.
  const Clip take = noise(rate_, rate_ * 3 / 2, 0.5f);
  const auto store = project_with(dir_.path(), {{"L1", take}});
  auto file = Timeline::take(dir_.path(), *store.project.lines[0].active());
  ASSERT_TRUE(file) << file.error().joined();
  const std::vector<float> reference = take.samples;

  struct Kind {
    std::string name;
    std::function<Result<Playback>()> start;
  };
  // The first kind reads the take from its file through a timeline, the second plays the clip from
  // memory. Both must sound the same.
  const std::vector<Kind> kinds = {
      {"queued", [&] { return Playback::track(*file, "", 0, file->frames, 1.0f); }},
      {"range", [&] { return Playback::create(take, "", 0, 1.0f); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const auto heard = heard_while(kind.start);
    const auto runs = loud_runs(heard, 0.05f, rate_ / 100);
    ASSERT_EQ(runs.size(), 1u);
    // This is 50 ms in frames, for example 2400 at 48000 Hz.
    const uint64_t lost = rate_ * kLostStartMs / 1000;
    // `at` is where the take's first frame would fall in the recording. It can lie before the
    // first loud frame, since the server may have dropped the start.
    const auto [at, score] = align(heard, reference, runs[0].first, lost * 2, lost);
    EXPECT_GT(score, 0.999);
    // Nothing after the start is missing: the sound ends exactly where the take does.
    EXPECT_NEAR(static_cast<double>(runs[0].second),
                static_cast<double>(at + static_cast<int64_t>(reference.size())), 8.0);
  }
}

TEST_F(PlaybackTest, ASequenceLandsEachLineAtItsPlayhead) {
  // The lengths are 0.3, 0.2 and 0.4 s, all different, so a swapped line shows up in its length as
  // well as in its pitch.
  const uint64_t lengths[] = {rate_ * 3 / 10, rate_ * 2 / 10, rate_ * 4 / 10};
  const auto store = project_with(dir_.path(), {{"L1", tone(rate_, lengths[0], 300.0, 0.5f)},
                                                {"L2", tone(rate_, lengths[1], 500.0, 0.5f)},
                                                {"L3", tone(rate_, lengths[2], 700.0, 0.5f)}});
  MonitorRecorder recorder(rate_, channels_);
  ASSERT_TRUE(recorder.ok()) << recorder.error();
  std::this_thread::sleep_for(100ms);
  auto playback = Playback::sequence_of(store, {"L1", "L2", "L3"}, "", 1.0f, 500);
  ASSERT_TRUE(playback) << playback.error().joined();
  std::vector<Playhead> seen;
  // Samples the playhead about once a millisecond until the end or a failure; the size cap keeps
  // the list from growing without bound.
  while (!playback->meter->done.load() && !playback->meter->failed.load() && seen.size() < 20000) {
    const auto now = playback->playhead();
    // Only changes are stored, which lets the check below demand a strict step forward between
    // neighbours.
    if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
    std::this_thread::sleep_for(1ms);
  }
  // The playhead may move between the last sample and the moment the loop sees the end, so the
  // final position is read once more.
  if (!(seen.back() == playback->playhead())) seen.push_back(playback->playhead());
  std::this_thread::sleep_for(500ms);
  const auto heard = channel_of(recorder.stop(), channels_, 0);
  ASSERT_TRUE(playback->meter->done.load());
  EXPECT_FALSE(playback->sequence->error());

  // The playhead only moves forward, through each line to its end, and ends on the last frame.
  for (size_t i = 1; i < seen.size(); ++i) {
    // A higher item may start again at a low frame, but within one item the frame must grow.
    ASSERT_TRUE(seen[i].item > seen[i - 1].item ||
                (seen[i].item == seen[i - 1].item && seen[i].frame > seen[i - 1].frame))
        << i << ": " << seen[i - 1].item << "/" << seen[i - 1].frame << " then " << seen[i].item
        << "/" << seen[i].frame;
  }
  for (uint32_t item = 0; item < 3; ++item) {
    // The exact end of each line can be seen because the playhead rests there: through the 500 ms
    // gap for the first two lines, and after the end for the last.
    const bool reached_end = std::any_of(seen.begin(), seen.end(), [&](const Playhead& p) {
      return p.item == item && p.frame == lengths[item];
    });
    EXPECT_TRUE(reached_end) << "line " << item;
  }
  EXPECT_EQ(seen.back(), (Playhead{2, lengths[2]}));

  // What was heard: each take at its length, half a second apart, in its own pitch. Only the
  // first take's start may be cut short by the server.
  const auto runs = loud_runs(heard, 0.05f, rate_ / 100);
  ASSERT_EQ(runs.size(), 3u);
  // The 500 ms gap in frames: 24000 at 48000 Hz.
  const double gap = rate_ / 2.0;
  const double tolerance = rate_ / 1000.0;  // 1 ms
  const double lost = rate_ * kLostStartMs / 1000.0;
  for (size_t i = 0; i < 3; ++i) {
    const double length = static_cast<double>(runs[i].second - runs[i].first);
    // At 48000 Hz the first line has 14400 frames and may be heard as 12000 to 14448. The later
    // lines must be within 48 frames of their length.
    if (i == 0) {
      EXPECT_LE(length, lengths[0] + tolerance);
      EXPECT_GE(length, lengths[0] - lost);
    } else {
      EXPECT_NEAR(length, static_cast<double>(lengths[i]), tolerance);
    }
    // The expected pitches are 300, 500 and 700 Hz, in the order the lines were asked for.
    EXPECT_NEAR(playback_testing::tone_frequency(heard, runs[i].first, runs[i].second, rate_),
                300.0 + 200.0 * i, 10.0);
  }
  // Gaps run from the end of one sound to the start of the next, so the loss at the start of the
  // first line does not affect them.
  EXPECT_NEAR(static_cast<double>(runs[1].first - runs[0].second), gap, tolerance);
  EXPECT_NEAR(static_cast<double>(runs[2].first - runs[1].second), gap, tolerance);
}

TEST_F(PlaybackTest, SpeedChangesDurationPitchAndPlayheadSteps) {
  const Clip take = tone(rate_, rate_, 440.0, 0.5f);
  const auto store = project_with(dir_.path(), {{"L1", take}});
  auto file = Timeline::take(dir_.path(), *store.project.lines[0].active());
  ASSERT_TRUE(file) << file.error().joined();
  // For one second of 440 Hz, speed 2 gives half a second at 880 Hz and speed 0.5 gives two
  // seconds at 220 Hz.
  for (const float speed : {2.0f, 0.5f}) {
    for (const bool queued : {true, false}) {
      SCOPED_TRACE(std::to_string(speed) + (queued ? " queued" : " range"));
      Playback played;
      const auto heard = heard_while(
          [&] {
            return queued ? Playback::track(*file, "", 0, file->frames, speed)
                          : Playback::create(take, "", 0, speed);
          },
          &played);
      const auto runs = loud_runs(heard, 0.05f, rate_ / 100);
      ASSERT_EQ(runs.size(), 1u);
      const double length = static_cast<double>(runs[0].second - runs[0].first);
      EXPECT_LE(length, rate_ / speed + rate_ / 1000.0);
      EXPECT_GE(length, rate_ / speed - rate_ * kLostStartMs / 1000.0);
      EXPECT_NEAR(playback_testing::tone_frequency(heard, runs[0].first, runs[0].second, rate_),
                  440.0 * speed, 10.0);
      // The playhead ends on the clip's last frame, however many frames were played.
      EXPECT_DOUBLE_EQ(played.scale, queued ? 1.0 : static_cast<double>(speed));
      // Queued playback already counts source frames, so its scale stays 1. A range at speed 2
      // plays only half as many frames as the clip has, and its scale of 2 brings the playhead
      // back to the clip's full length.
      EXPECT_NEAR(static_cast<double>(played.playhead().frame), static_cast<double>(rate_), 2.0);
    }
  }
}

TEST_F(PlaybackTest, AMissingTakePlaysWhatCameBeforeAndEndsNamingTheLine) {
  const auto store = project_with(dir_.path(), {{"L1", tone(rate_, rate_ / 5, 300.0, 0.5f)},
                                                {"L2", tone(rate_, rate_ / 5, 500.0, 0.5f)}});
  // The project in memory still lists the take, so the sequence starts normally and meets the
  // missing file only when it reaches the second line.
  std::filesystem::remove(dir_.path() / "takes/L2/t001.wav");
  Playback played;
  const auto heard = heard_while(
      [&] {
        return Playback::sequence_of(store, {"L1", "L2"}, "", 1.0f, 200);
      },
      &played);
  ASSERT_TRUE(played.sequence);
  // The missing take is reported through the sequence and not through the meter: `heard_while` has
  // already checked that `failed` is not set, and `done` must be set as after a normal end.
  const auto error = played.sequence->error();
  ASSERT_TRUE(error);
  // `rfind` with position 0 tests for a prefix; the cause after the colon is left open.
  EXPECT_EQ(error->rfind("Cannot play line L2: ", 0), 0u) << *error;
  EXPECT_TRUE(played.meter->done.load());
  const auto runs = loud_runs(heard, 0.05f, rate_ / 100);
  // Only the first line is heard, at its full length apart from what the server may drop at the
  // start.
  ASSERT_EQ(runs.size(), 1u);
  const double length = static_cast<double>(runs[0].second - runs[0].first);
  EXPECT_LE(length, rate_ / 5.0 + rate_ / 1000.0);
  EXPECT_GE(length, rate_ / 5.0 - rate_ * kLostStartMs / 1000.0);
}

TEST_F(PlaybackTest, RefusesWhatItCannotPlayAndAcceptsTheLimits) {
  const Clip take = tone(rate_, rate_ / 10, 440.0, 0.5f);
  auto store = project_with(dir_.path(), {{"L1", take}, {"L2", take}});
  // The second line's only take is now in the trash, so the line exists but has nothing to play.
  store.project.lines[1].takes[0].trashed = true;
  auto file = Timeline::take(dir_.path(), *store.project.lines[0].active());
  ASSERT_TRUE(file) << file.error().joined();
  const auto shared = std::make_shared<const Clip>(take);
  const uint64_t frames = take.frames();

  struct Case {
    std::string name;
    std::function<Result<Playback>()> start;
    std::string message;  // empty: accepted
  };
  // Speeds from 0.25 to 4 and gaps up to 10000 ms are accepted, limits included. A start equal to
  // the frame count is refused, since no frame is left there. A timeline made from a clip in
  // memory reports a bad speed in the words of `create`, one read from a file in its own. The name
  // "l1" fails because line ids are case-sensitive.
  const std::vector<Case> cases = {
      {"new at 0.2", [&] { return Playback::create(take, "", 0, 0.2f); }, "Invalid playback speed"},
      {"new at 4.5", [&] { return Playback::create(take, "", 0, 4.5f); }, "Invalid playback speed"},
      {"new at nan", [&] { return Playback::create(take, "", 0, std::nanf("")); },
       "Invalid playback speed"},
      {"new at 0.25", [&] { return Playback::create(take, "", 0, 0.25f); }, ""},
      {"new at 4", [&] { return Playback::create(take, "", 0, 4.0f); }, ""},
      {"new from the end", [&] { return Playback::create(take, "", frames, 1.0f); },
       "Move the playhead inside the recording"},
      {"range past the end", [&] { return Playback::range(shared, "", 0, frames + 1, 1.0f); },
       "Move the playhead inside the recording"},
      {"range inside", [&] { return Playback::range(shared, "", 10, 20, 1.0f); }, ""},
      {"track in memory at 0.2",
       [&] { return Playback::track(Timeline::from(take), "", 0, frames, 0.2f); },
       "Invalid playback speed"},
      {"track at 0.2", [&] { return Playback::track(*file, "", 0, frames, 0.2f); },
       "Choose a playback speed"},
      {"track at 4.5", [&] { return Playback::track(*file, "", 0, frames, 4.5f); },
       "Choose a playback speed"},
      {"track empty", [&] { return Playback::track(*file, "", 5, 5, 1.0f); },
       "Move the playhead inside the recording"},
      {"track at 4", [&] { return Playback::track(*file, "", 0, frames, 4.0f); }, ""},
      {"no lines", [&] { return Playback::sequence_of(store, {}, "", 1.0f, 0); },
       "Choose recordings to play"},
      {"gap 10001", [&] { return Playback::sequence_of(store, {"L1"}, "", 1.0f, 10001); },
       "Choose a playback speed and gap"},
      {"sequence at 4.5", [&] { return Playback::sequence_of(store, {"L1"}, "", 4.5f, 0); },
       "Choose a playback speed and gap"},
      {"gap 10000", [&] { return Playback::sequence_of(store, {"L1"}, "", 1.0f, 10000); }, ""},
      {"only trashed takes",
       [&] {
         // One line without a usable take refuses the whole sequence before anything plays, even
         // though L1 could be played.
         return Playback::sequence_of(store, {"L1", "L2"}, "", 1.0f, 0);
       },
       "Record L2 first"},
      {"unknown line", [&] { return Playback::sequence_of(store, {"l1"}, "", 1.0f, 0); },
       "Record l1 first"},
      {"unknown device", [&] { return Playback::create(take, "Headset", 0, 1.0f); },
       "Selected device unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto playback = c.start();
    // An accepted playback really starts on the server and is dropped at the end of its pass
    // through the loop.
    if (c.message.empty()) {
      EXPECT_TRUE(playback) << playback.error().joined();
    } else {
      ASSERT_FALSE(playback);
      EXPECT_EQ(playback.error().joined(), c.message);
    }
  }
}

TEST_F(PlaybackTest, DroppingAFullQueuedPlaybackEndsItsFeederAtOnce) {
  // Twenty seconds is far more than the ring holds, so the feeder is still waiting for room when
  // the playback is dropped.
  const Clip take = tone(rate_, rate_ * 20, 440.0, 0.5f);
  const auto store = project_with(dir_.path(), {{"L1", take}});
  // Counted before the playback exists, so that an equal count after the drop means that every
  // thread it started has ended by then.
  const int before = playback_testing::thread_count();
  auto playback = Playback::sequence_of(store, {"L1"}, "", 1.0f, 0);
  ASSERT_TRUE(playback) << playback.error().joined();
  std::this_thread::sleep_for(300ms);  // the ring is full by now
  const auto dropped = std::chrono::steady_clock::now();
  *playback = Playback();
  // Far less than the audio still to come, so the drop cannot be waiting for the take to play out.
  EXPECT_LT(std::chrono::steady_clock::now() - dropped, 200ms);
  EXPECT_EQ(playback_testing::thread_count(), before);
}

// Its own server each time: the sink, or the whole server, goes away for good.
TEST(PlaybackDeviceGone, FailsThePlaybackWithoutHangingOrLeakingThreads) {
  // The first loss removes just the sink and leaves the server running; the second ends the server
  // and with it the connection.
  const std::vector<std::vector<std::string>> losses = {{"unload-module", "module-null-sink"},
                                                        {"exit"}};
  for (const auto& loss : losses) {
    for (const bool queued : {true, false}) {
      SCOPED_TRACE(loss[0] + (queued ? ", queued" : ", range"));
      // A new server for each of the four combinations, since the last one is left without its
      // sink or has exited.
      testing::PulseServer server;
      ASSERT_TRUE(server.running());
      const auto [rate, channels] = playback_testing::default_output();
      ASSERT_GT(rate, 0u);
      TempDir dir;
      // Ten seconds outlast the 300 ms pause and the 5 s wait together, so an end seen in that
      // time cannot be the take finishing.
      const Clip take = tone(rate, rate * 10, 440.0, 0.5f);
      const auto store = project_with(dir.path(), {{"L1", take}});
      const int before = playback_testing::thread_count();
      auto playback = queued ? Playback::sequence_of(store, {"L1"}, "", 1.0f, 0)
                             : Playback::create(take, "", 0, 1.0f);
      ASSERT_TRUE(playback) << playback.error().joined();
      std::this_thread::sleep_for(300ms);
      server.pactl(loss);  // the server may close the connection before it answers "exit"
      EXPECT_TRUE(wait_for_end(*playback, 5s));
      // A lost device must set `failed` and leave `done` clear, so a caller can tell it from a
      // take that played to its end.
      EXPECT_TRUE(playback->meter->failed.load());
      EXPECT_FALSE(playback->meter->done.load());
      const auto dropped = std::chrono::steady_clock::now();
      *playback = Playback();
      EXPECT_LT(std::chrono::steady_clock::now() - dropped, 500ms);
      // Both kinds of playback must give back their threads even though the device they were
      // playing to no longer exists.
      EXPECT_EQ(playback_testing::thread_count(), before);
    }
  }
}

}  // namespace
}  // namespace quorvel_audio::device
