#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "support/project_with_takes.hpp"

namespace quorvel_audio::device::recovery::testing {

namespace fs = std::filesystem;

using test_support::read_samples;

// A fresh project with the ordinary lines "L1" and "L2" and the episode "ep_001" (track lines
// "ep_001_a" and "ep_001_b"), removed afterwards.
class RecoveryProject : public test_support::ProjectFolder {
 public:
  RecoveryProject() : ProjectFolder("quorvel-recovery", book()) {}

 private:
  static quorvel_core::Project book() {
    auto project =
        test_support::project_with_lines("Book", {{"L1", "Words of L1"}, {"L2", "Words of L2"}});
    auto episode = project.create_episode("Pilot", {"Ann", "Ben"}, "", "");
    if (!episode) ADD_FAILURE() << episode.error().joined();
    return project;
  }
};

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sample `i` of a recording: a ramp that stays well inside full scale.
inline float ramp(uint64_t i) {
  return static_cast<float>(i % 200) / 400.0f - 0.25f;
}

// The bytes of a finished WAV file from our writer: `frames` frames of the ramp.
inline std::string wav_bytes(const fs::path& scratch, uint32_t rate, uint16_t channels,
                             uint16_t bits, uint64_t frames) {
  std::error_code ignored;
  fs::remove(scratch, ignored);
  auto writer = WavWriter::create(scratch, rate, channels, bits);
  EXPECT_TRUE(writer) << writer.error().joined();
  if (!writer) return {};
  std::vector<float> samples(frames * channels);
  for (uint64_t i = 0; i < samples.size(); ++i) samples[i] = ramp(i);
  EXPECT_TRUE(write_samples(*writer, bits, samples));
  EXPECT_TRUE(writer->finalize());
  std::string bytes = read_bytes(scratch);
  fs::remove(scratch, ignored);
  return bytes;
}

inline uint32_t get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return value;
}

inline void put32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

inline void put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// Sizes as a crash before the first flush leaves them.
inline std::string zero_sizes(std::string bytes, size_t header) {
  put32(bytes, 4, 0);
  put32(bytes, header - 4, 0);
  return bytes;
}

// Another open file description holding the exclusive lock, as a running recording does.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// True when nobody holds the file's lock.
inline bool unlocked(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace quorvel_audio::device::recovery::testing
