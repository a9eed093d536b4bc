/*
 * Makes known signals, captures what a sink plays and measures the capture, so that a test can
 * hold the heard sound against its source. Clips are synthesised in memory or written as takes
 * below a project root, while a background thread gathers monitor frames until the recorder is
 * stopped. The interleaved result can be split with channel_of and searched with loud_runs, and
 * the start of a run can serve as the onset that align needs. The recorder alone keeps state
 * between calls, and joining its thread is what makes the gathered samples ready to read.
 */
#include "playback_support.hpp"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <soundio/soundio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quorvel/audio/device.hpp"
#include "quorvel/audio/wav.hpp"
#include "support/wav_files.hpp"

namespace quorvel_audio::playback_testing {

Clip tone(uint32_t rate, uint64_t frames, double hertz, float amplitude, uint16_t channels) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = channels;
  clip.bits = 24;
  clip.samples.resize(frames * channels);
  for (uint64_t f = 0; f < frames; ++f) {
    // The phase comes from the frame index, not from a running sum, so rounding does not build up
    // over a long clip. At rate 48000 and 1000 hertz, frame 12 has t = 0.00025, a quarter period,
    // and the value is the amplitude itself.
    const double t = static_cast<double>(f) / rate;
    const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hertz * t));
    for (uint16_t c = 0; c < channels; ++c) clip.samples[f * channels + c] = value;
  }
  return clip;
}

Clip noise(uint32_t rate, uint64_t frames, float amplitude, uint16_t channels) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = channels;
  clip.bits = 24;
  clip.samples.resize(frames * channels);
  // The fixed start makes equal arguments give equal samples. One generator runs through the
  // interleaved samples, so neighbouring channels take successive draws.
  uint64_t state = 0x9e3779b97f4a7c15ull;
  for (float& sample : clip.samples) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits fit a double exactly, so unit lies in [0, 1). A unit of 0.75 at amplitude
    // 0.5 becomes (1.5 - 1.0) * 0.5 = 0.25.
    const double unit = static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
    sample = static_cast<float>((unit * 2.0 - 1.0) * amplitude);
  }
  return clip;
}

void write_wav(const fs::path& path, const Clip& clip) {
  test_support::write_wav(path, clip, clip.bits == 32 ? 32 : 24);
}

quorvel_core::Store project_with(const fs::path& root,
                                 const std::vector<std::pair<std::string, Clip>>& takes) {
  quorvel_core::Store store;
  store.root = root;
  store.project = quorvel_core::Project::create("Review");
  for (const auto& [id, clip] : takes) {
    quorvel_core::Take take;
    take.id = "t001";
    // The path depends on the id alone, so ids must differ or a later clip lands on the file of an
    // earlier one.
    take.file = "takes/" + id + "/t001.wav";
    take.format = {clip.sample_rate, clip.channels, 24};
    write_wav(root / take.file, clip);
    quorvel_core::Line line;
    line.id = id;
    line.text = "Words of " + id;
    line.takes.push_back(take);
    // The take is added first, so the id given to select names one the line already holds.
    line.select(take.id);
    store.project.lines.push_back(std::move(line));
  }
  return store;
}

std::pair<uint32_t, uint16_t> default_output() {
  auto handle = device::find_device("", false);
  EXPECT_TRUE(handle) << handle.error().joined();
  // EXPECT_TRUE records the failure but does not leave the function, hence this return. The zeros
  // make a MonitorRecorder built from them report an error without opening a stream.
  if (!handle) return {0, 0};
  return {static_cast<uint32_t>(handle->device->sample_rate_current),
          static_cast<uint16_t>(handle->device->current_layout.channel_count)};
}

// Failures here do not throw: they fill error_ and leave thread_ unstarted, so ok() must be
// checked before the recording is relied on. Calling stop is still fine then and gives an empty
// vector.
MonitorRecorder::MonitorRecorder(uint32_t rate, uint16_t channels)
    : rate_(rate), channels_(channels) {
  if (rate == 0 || channels == 0) {
    error_ = "no output device to record";
    return;
  }
  pa_sample_spec format{PA_SAMPLE_FLOAT32LE, rate, static_cast<uint8_t>(channels)};
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  // Asks for fragments of about 10 ms, in bytes: 48000 / 100 * 2 channels * 4 = 3840. The
  // maxlength of -1 above leaves the buffer limit to the server.
  attributes.fragsize = static_cast<uint32_t>(rate / 100 * channels * sizeof(float));
  int code = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, "quorvel-test", PA_STREAM_RECORD, "quorvel_test_sink.monitor",
                    "monitor", &format, nullptr, &attributes, &code);
  if (!stream) {
    error_ = std::string("cannot record the sink's monitor: ") + pa_strerror(code);
    return;
  }
  // The thread owns the stream and frees it on both ways out of the loop. Each read blocks until a
  // whole chunk has arrived, so the stop flag is noticed between chunks and not within one.
  thread_ = std::thread([this, stream] {
    std::vector<float> chunk(static_cast<size_t>(rate_ / 100) * channels_);
    while (!stopping_.load()) {
      int failure = 0;
      if (pa_simple_read(stream, chunk.data(), chunk.size() * sizeof(float), &failure) < 0) {
        // Kept apart from error_, which ok() and error() may be reading on another thread. A
        // failed read therefore shows there only after stop has joined and copied it.
        thread_error_ = std::string("monitor read failed: ") + pa_strerror(failure);
        break;
      }
      heard_.insert(heard_.end(), chunk.begin(), chunk.end());
    }
    pa_simple_free(stream);
  });
}

MonitorRecorder::~MonitorRecorder() {
  // Destroying a std::thread that is still joinable terminates the program, so a test that returns
  // early depends on this.
  stop();
}

std::vector<float> MonitorRecorder::stop() {
  stopping_.store(true);
  // heard_ and thread_error_ have no lock; the join is what allows them to be read below. On a
  // second call there is nothing to join, and the samples have already been moved out.
  if (thread_.joinable()) thread_.join();
  if (!thread_error_.empty() && error_.empty()) error_ = thread_error_;
  return std::move(heard_);
}

std::vector<float> channel_of(const std::vector<float>& interleaved, uint16_t channels,
                              uint16_t channel) {
  std::vector<float> out;
  // Needs channels above zero, or i would not advance. With two channels, channel 1 picks the
  // samples at 1, 3, 5 and so on.
  for (size_t i = channel; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

std::vector<std::pair<uint64_t, uint64_t>> loud_runs(const std::vector<float>& mono,
                                                     float threshold, uint64_t bridge) {
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  for (uint64_t i = 0; i < mono.size(); ++i) {
    if (std::fabs(mono[i]) <= threshold) continue;
    // The second value is one past the last loud frame, so the difference is the number of quiet
    // frames between. With a bridge of 2, loud frames 0, 3 and 7 give [0, 4) and [7, 8): the gap
    // of 2 is joined, the gap of 3 is not.
    if (!runs.empty() && i - runs.back().second <= bridge) {
      runs.back().second = i + 1;
    } else {
      runs.push_back({i, i + 1});
    }
  }
  return runs;
}

namespace {

// Normalised correlation of heard[at, at + length) with reference[from, from + length).
double correlation(const std::vector<float>& heard, int64_t at, const std::vector<float>& reference,
                   uint64_t from, uint64_t length) {
  // A window outside either vector scores 0, which lets align try places beyond the edges. The
  // sign is tested first because a negative value would turn into a huge unsigned one.
  if (at < 0 || static_cast<uint64_t>(at) + length > heard.size() ||
      from + length > reference.size())
    return 0.0;
  double cross = 0.0, a = 0.0, b = 0.0;
  for (uint64_t i = 0; i < length; ++i) {
    const double h = heard[static_cast<uint64_t>(at) + i];
    const double r = reference[from + i];
    cross += h * r;
    a += h * h;
    b += r * r;
  }
  // Dividing by both energies takes the level out, so a copy at half volume still scores 1.
  // Silence on either side gives 0 instead of a division by zero.
  return a > 0 && b > 0 ? cross / std::sqrt(a * b) : 0.0;
}

}  // namespace

std::pair<int64_t, double> align(const std::vector<float>& heard,
                                 const std::vector<float>& reference, uint64_t onset, uint64_t skip,
                                 uint64_t lost) {
  // A short window finds the place; the whole rest of the reference is then held against it.
  const uint64_t window = 2048;
  const auto expected = static_cast<int64_t>(onset + skip);
  int64_t best_at = 0;
  double best = -1.0;
  // With onset 1000, skip 500 and lost 300 the places tried are 1192 to 1508. If 100 frames were
  // lost, reference frame 500 is found at 1400 and the result is 900. Skip has to cover the lost
  // frames, and 2048 reference frames must follow it, or each place scores 0 and the first is
  // kept.
  for (int64_t at = expected - static_cast<int64_t>(lost) - 8; at <= expected + 8; ++at) {
    const double score = correlation(heard, at, reference, skip, window);
    if (score > best) {
      best = score;
      best_at = at;
    }
  }
  const uint64_t rest = reference.size() - skip;
  // The long comparison exposes a gap or a slip after the window. A recording that ends before the
  // reference does gives 0 here.
  return {best_at - static_cast<int64_t>(skip), correlation(heard, best_at, reference, skip, rest)};
}

double tone_frequency(const std::vector<float>& mono, uint64_t first, uint64_t last,
                      uint32_t rate) {
  uint64_t changes = 0;
  // Zero counts as positive, so a wave that touches zero and returns above it adds no change. 2000
  // changes in one second come out as 1000 hertz.
  for (uint64_t i = first + 1; i < last && i < mono.size(); ++i)
    if ((mono[i - 1] < 0) != (mono[i] < 0)) ++changes;
  const double seconds = static_cast<double>(last - first) / rate;
  return seconds > 0 ? changes / 2.0 / seconds : 0.0;
}

int thread_count() {
  int count = 0;
  // Linux lists one directory per thread here, the calling one included.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

}  // namespace quorvel_audio::playback_testing

// Under ThreadSanitizer: libpulse and libsoundio are not instrumented, and hand memory between
// their own threads through atomics and pools the sanitizer cannot see. What that looks like is
// left out: libpulse's socket reads into its shared packet pool, and libsoundio filling in its
// device list while our device search reads it. Our own callbacks, the ring and the feeder are
// still checked.
extern "C" const char* __tsan_default_suppressions() {
  // The sanitizer's runtime looks this function up by its plain C name, hence extern "C". Each
  // line drops the race reports whose stacks match that function or source file.
  return "race:pa_iochannel_read_with_ancil_data\n"
         "race:pa_packet_new_data\n"
         "race:soundio_devices.cpp\n";
}
