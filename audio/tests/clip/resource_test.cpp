// What clip operations take from the process: they run on the caller's thread (neither FFmpeg's
// decoders nor the sample-rate converter may start a thread of their own), and what they
// allocate follows the file, not the sizes a file states. Every thread this test binary starts
// goes through the pthread_create below and every C++ allocation through the operator new below;
// both count and hand on to the C library.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "test_support.hpp"

namespace {

std::atomic<int> threads_started{0};
std::atomic<size_t> largest_allocation{0};

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  static const auto real = reinterpret_cast<CreateThread>(dlsym(RTLD_NEXT, "pthread_create"));
  if (!real) return EAGAIN;
  threads_started.fetch_add(1);
  return real(thread, attributes, start, argument);
}

namespace {

void* counted_allocation(size_t size) noexcept {
  size_t seen = largest_allocation.load();
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
  return std::malloc(size ? size : 1);
}

}  // namespace

// Every plain form is replaced, the array and non-throwing ones included: a form left out would
// come from the C++ library (or a sanitizer's allocator) and be freed by the `free` below.
void* operator new(size_t size) {
  if (void* memory = counted_allocation(size)) return memory;
  throw std::bad_alloc();
}

void* operator new[](size_t size) {
  if (void* memory = counted_allocation(size)) return memory;
  throw std::bad_alloc();
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}

// The compiler takes these frees for frees of memory from the operator new it knows, but they
// pair with the ones above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, size_t) noexcept {
  std::free(memory);
}

void operator delete[](void* memory) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, size_t) noexcept {
  std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
#pragma GCC diagnostic pop

namespace quorvel_audio {
namespace {

using testing::run_tool;
using testing::TempDir;

TEST(ClipThreads, TheCounterSeesThreadsStarted) {
  // Without this, a counter that never runs would pass the test below.
  const int before = threads_started.load();
  std::thread([] {}).join();
  EXPECT_EQ(threads_started.load(), before + 1);
}

TEST(ClipThreads, DecodingAndConvertingStartNoThread) {
  TempDir dir;
  // Long enough that a decoder would hand frames to worker threads if it were allowed any.
  const Clip source = testing::sine_clip(48000, 16, 48000 * 4, {440.0, 660.0}, 0.5);
  const auto wav = dir / "s.wav";
  testing::write_clip(wav, source);
  const auto flac = dir / "s.flac";
  const auto opus = dir / "s.opus";
  const auto m4a = dir / "s.m4a";
  ASSERT_TRUE(run_tool({"sox", wav.string(), flac.string()}, dir));
  ASSERT_TRUE(run_tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.string(),
                        "-c:a", "libopus", opus.string()},
                       dir));
  ASSERT_TRUE(run_tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.string(),
                        "-c:a", "alac", m4a.string()},
                       dir));

  const int before = threads_started.load();
  for (const auto& path : {wav, flac, opus, m4a}) {
    auto clip = Clip::read(path);
    ASSERT_TRUE(clip) << path << ": " << clip.error().joined();
    // Stereo too: a converter may give each channel a thread of its own.
    for (auto [rate, channels] : {std::pair{44100u, uint16_t{2}}, std::pair{96000u, uint16_t{1}}}) {
      auto converted = Clip::convert(*clip, rate, channels, 24);
      ASSERT_TRUE(converted) << converted.error().joined();
    }
  }
  EXPECT_EQ(threads_started.load(), before);
}

TEST(ClipMemory, AFileStatingMoreAudioThanItHoldsReservesLittle) {
  // 1000 frames of FLAC whose stream information promises 2^36 - 1: the decoder reads what is
  // there, and the room it reserves up front follows the file's length, not the stated size.
  TempDir dir;
  const auto wav = dir / "s.wav";
  testing::write_clip(wav, testing::sine_clip(48000, 16, 1000, {440.0}, 0.5));
  const auto path = dir / "claims.flac";
  ASSERT_TRUE(run_tool({"sox", wav.string(), path.string()}, dir));
  auto bytes = testing::read_bytes(path);
  ASSERT_GT(bytes.size(), 42u);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "fLaC");
  ASSERT_EQ(bytes[4] & 0x7F, 0);  // the stream information block comes first
  bytes[21] |= 0x0F;              // the 36-bit total sample count, all ones
  for (size_t i = 22; i < 26; ++i) bytes[i] = 0xFF;
  testing::write_bytes(path, bytes);

  largest_allocation = 0;
  auto read = Clip::read(path);
  ASSERT_TRUE(read) << read.error().joined();
  EXPECT_EQ(read->frames(), 1000u);
  EXPECT_LT(largest_allocation.load(), size_t{1} << 20);
}

}  // namespace
}  // namespace quorvel_audio
