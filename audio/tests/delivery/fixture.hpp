/*
 * Supplies the delivery tests with temporary folders, small files and Line records. line builds
 * records that name a take file without creating it, write_wav can put real audio at such a path,
 * and pointers turns the records into the pointer list that the tests hand to Layout::create.
 */
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "quorvel/core/records.hpp"

namespace delivery_test {

namespace fs = std::filesystem;

// A fresh folder under the system temporary folder, removed afterwards.
struct TempDir {
  fs::path path;
  TempDir() {
    // The process id and a random number keep tests that run at the same time apart.
    std::random_device seed;
    path = fs::temp_directory_path() /
           ("quorvel-delivery-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    fs::create_directories(path);
    // Resolves symbolic links so that expected paths compare equal to resolved ones. canonical
    // needs an existing path, so the folder is created first.
    path = fs::canonical(path);
  }
  ~TempDir() {
    // The overload with an error code does not throw on a failed removal, which matters inside a
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // Replaces earlier content. The temporary stream closes at the end of the statement, so the
  // bytes can be read right after.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A 16-bit mono PCM WAV file of `frames` silent frames.
inline void write_wav(const fs::path& path, uint32_t rate, uint32_t frames) {
  auto u32 = [](uint32_t v) {
    return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                       char((v >> 24) & 0xff)};
  };
  auto u16 = [](uint16_t v) { return std::string{char(v & 0xff), char((v >> 8) & 0xff)}; };
  // Two bytes per frame; 36 + data must fit in 32 bits.
  const uint32_t data = frames * 2;
  std::string out = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                    u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data);
  out.append(data, '\0');
  write_file(path, out);
}

inline quorvel_core::Line line(std::string id, std::optional<std::string> chapter = {},
                               std::optional<std::string> scene = {}, bool recorded = true) {
  quorvel_core::Line l;
  l.id = std::move(id);
  l.chapter = std::move(chapter);
  l.scene = std::move(scene);
  if (recorded) {
    quorvel_core::Take take;
    take.id = "t1";
    // Reads l.id, because the parameter id has been moved from.
    take.file = "takes/" + l.id + "/t1.wav";
    take.format = quorvel_core::Format{48000, 1, 16};
    l.takes.push_back(take);
    l.active_take_id = "t1";
  }
  return l;
}

// The pointers refer to the elements of ls, so that vector must outlive them and must not grow
// meanwhile.
inline std::vector<const quorvel_core::Line*> pointers(const std::vector<quorvel_core::Line>& ls) {
  std::vector<const quorvel_core::Line*> out;
  for (const auto& l : ls) out.push_back(&l);
  return out;
}

}  // namespace delivery_test
